// sources:
// Plain search in UTF-16 text against ICU's u_strFindFirst, on random texts
// of letters and surrogates (paired and lone) with random starts.
#include "pattern/cursor.h"

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <random>
#include <vector>

namespace {

TEST(find_plain, equals_u_strFindFirst) {
    std::mt19937 rng(55);
    const UChar units[] = {u'a', u'b', 0xD83D, 0xDE00, 0xDE01, 0xD800, 0xDC00, 0};
    int differences = 0;
    for (int round = 0; round < 200000; ++round) {
        std::vector<UChar> s(rng() % (round % 10 == 0 ? 700 : 12)), p(rng() % 4);
        for (UChar& c : s) c = units[rng() % (sizeof units / sizeof units[0])];
        for (UChar& c : p) c = units[rng() % (sizeof units / sizeof units[0])];
        if (rng() % 3 == 0 && s.size() >= p.size() && !p.empty()) {  // plant a copy of p
            size_t at = rng() % (s.size() - p.size() + 1);
            for (size_t k = 0; k < p.size(); ++k) s[at + k] = p[k];
        }
        int32_t sn = static_cast<int32_t>(s.size()), pn = static_cast<int32_t>(p.size());
        s.reserve(s.size() + 1);  // texts of ustrings have a block even when empty
        p.reserve(p.size() + 1);
        int32_t from = sn ? static_cast<int32_t>(rng() % (s.size() + 1)) : 0;
        const UChar* hit = u_strFindFirst(s.data() + from, sn - from, p.data(), pn);
        int32_t want = hit ? static_cast<int32_t>(hit - s.data()) : -1;
        int32_t got = uw::pattern::find_plain(s.data(), from, sn, p.data(), pn);
        if (got != want && ++differences <= 10)
            ADD_FAILURE() << "text of " << sn << " units from " << from << ", pattern of " << pn << ": " << got
                          << " instead of " << want;
    }
    EXPECT_EQ(differences, 0);
}

}  // namespace
