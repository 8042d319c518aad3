// sources: frame/unescape.cpp
// unescape_bytes gives u_unescape's results, lengths, terminators and
// refusals, on fixed cases and on random texts full of escapes.
#include "frame/unescape.h"

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <random>
#include <string>
#include <vector>

namespace {

void expect_like_icu(const std::string& s) {
    for (int32_t cap : {0, 1, 3, 8, 64, 4096}) {
        std::vector<UChar> a(static_cast<size_t>(cap) + 1, 0x7777), b(static_cast<size_t>(cap) + 1, 0x7777);
        int32_t na = u_unescape(s.c_str(), cap ? a.data() : nullptr, cap);
        int32_t nb = uw::unescape_bytes(s.c_str(), cap ? b.data() : nullptr, cap);
        ASSERT_EQ(na, nb) << s;
        ASSERT_EQ(a, b) << s;
    }
}

TEST(Unescape, GivesICUsResults) {
    for (const char* s : {"", "abc", "caf\\u00e9", "\\U0001F600", "\\x41\\x{1F600}", "\\101\\7\\0", "\\n\\t\\a\\e",
                          "\\cA", "\\uD83D\\uDE00", "\\uD83D\\U0000DE00", "\\uD83D", "\\", "a\\", "\\u12", "\\x{",
                          "\\x{110000}", "\\\\", "caf\xc3\xa9", "\\q", "\\x{00000041}", "\\x{000000041}"}) {
        expect_like_icu(s);
    }
    const char* pieces[] = {"\\u00e9", "\\U0001F600", "\\x41", "\\x{1F6}", "\\101", "\\n", "\\uD83D", "\\uDE00",
                            "\\", "x", "\xc3\xa9", "\\\\", "\\c", "0", "}", "{", "\\x{"};
    std::mt19937 rng(42);
    for (int it = 0; it < 3000; ++it) {
        std::string s;
        int k = static_cast<int>(rng() % 12);
        for (int i = 0; i < k; ++i) s += pieces[rng() % (sizeof pieces / sizeof *pieces)];
        expect_like_icu(s);
    }
}

}  // namespace
