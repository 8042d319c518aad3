// sources:
// Counting UTF-16 units of UTF-8 against ICU's UTF-8 character iterator, on
// generated texts of every kind of sequence (ill-formed ones, supplementary
// characters, runs that cross the 64-byte blocks), and the marks the position
// index is built from.
#include "pattern/utf8_units.h"

#include <gtest/gtest.h>
#include <unicode/uiter.h>
#include <unicode/ustring.h>

#include <random>
#include <string>
#include <vector>

using namespace uw::pattern;

namespace {

// Character boundaries and the UTF-16 index at each, as ICU's iterator walks.
struct walk_result {
    std::vector<int32_t> byte;  // boundaries, 0 and n included
    std::vector<int32_t> index;
};

walk_result icu_walk(const std::string& t) {
    UCharIterator it;
    uiter_setUTF8(&it, t.data(), static_cast<int32_t>(t.size()));
    walk_result w;
    int32_t idx = 0;
    w.byte.push_back(0);
    w.index.push_back(0);
    for (;;) {
        UChar32 c = uiter_next32(&it);
        if (c < 0) break;
        idx += c > 0xFFFF ? 2 : 1;
        w.byte.push_back(static_cast<int32_t>(uiter_getState(&it) >> 1));
        w.index.push_back(idx);
    }
    return w;
}

// Pieces texts are made of: every class of well-formed sequence and the
// ill-formed ones ICU reads as one U+FFFD or several.
const std::vector<std::string> pieces = {
    "a", "Z", " ", "\x7f", "\xc3\xa9", "\xdf\xbf", "\xe2\x82\xac", "\xe0\xa0\x80", "\xed\x9f\xbf",
    "\xee\x80\x80", "\xef\xbf\xbd", "\xf0\x9f\x98\x80", "\xf4\x8f\xbf\xbf", "\xf0\x90\x80\x80",
    // ill-formed
    "\x80", "\xbf", "\xc0\x80", "\xc1\xbf", "\xc3", "\xe2\x82", "\xe0\x80\x80", "\xed\xa0\x80",
    "\xf0\x80\x80\x80", "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xff", "\xf0\x9f\x98", "\xf0\x9f",
    "\xf8\x88\x80\x80\x80", "\xc3\xa9\xa9",
};

std::string random_text(std::mt19937& rng, size_t target) {
    std::string t;
    std::uniform_int_distribution<int> kind(0, 9);
    while (t.size() < target) {
        int k = kind(rng);
        if (k < 4) {
            // runs of one well-formed class, long enough to fill whole blocks
            const std::string& p = pieces[rng() % 14];
            for (int r = static_cast<int>(rng() % 40); r > 0; --r) t += p;
        } else if (k < 8) {
            t += pieces[rng() % 14];
        } else {
            t += pieces[14 + rng() % (pieces.size() - 14)];
        }
    }
    return t;
}

TEST(utf8_units, counts_and_marks_match_icus_iterator) {
    std::mt19937 rng(1414);
    for (int round = 0; round < 12000; ++round) {
        size_t size = round < 8000 ? rng() % 400 : rng() % 5000;
        std::string t = random_text(rng, size);
        const uint8_t* s = reinterpret_cast<const uint8_t*>(t.data());
        int32_t n = static_cast<int32_t>(t.size());
        walk_result w = icu_walk(t);
        ASSERT_EQ(utf8_count_units(s, 0, n), w.index.back()) << "text of " << n << " bytes, round " << round;
        // Boundaries: utf8_boundary_at_or_after agrees with the walk.
        size_t j = 0;
        for (int32_t x = 0; x <= n; ++x) {
            while (w.byte[j] < x) ++j;
            ASSERT_EQ(utf8_boundary_at_or_after(s, n, x), w.byte[j]) << "offset " << x << ", round " << round;
        }
        // Spans between boundaries.
        for (int k = 0; k < 20 && w.byte.size() > 1; ++k) {
            size_t a = rng() % w.byte.size(), b = rng() % w.byte.size();
            if (a > b) std::swap(a, b);
            ASSERT_EQ(utf8_count_units(s, w.byte[a], w.byte[b]), w.index[b] - w.index[a])
                << "span " << w.byte[a] << ".." << w.byte[b] << ", round " << round;
            ASSERT_EQ(utf8_walk(s, w.byte[a], w.byte[b], 7, nullptr), 7 + w.index[b] - w.index[a]);
        }
        // Marks: the index at the first boundary at or after each multiple of
        // 64, by table lookups (where the processor has them) and by comparisons.
        for (bool lookups : {true, false}) {
            std::vector<int32_t> marks(static_cast<size_t>(n / 64 + 2), -1);
            ASSERT_EQ(utf8_walk(s, 0, n, 0, marks.data(), lookups), w.index.back());
            j = 0;
            for (int32_t k = 1; 64 * k < n; ++k) {
                while (w.byte[j] < 64 * k) ++j;
                ASSERT_EQ(marks[static_cast<size_t>(k)], w.index[j]) << "mark " << k << ", round " << round;
            }
            if (w.byte.size() > 1) {
                size_t a = rng() % w.byte.size(), b = rng() % w.byte.size();
                if (a > b) std::swap(a, b);
                ASSERT_EQ(utf8_walk(s, w.byte[a], w.byte[b], 3, nullptr, lookups), 3 + w.index[b] - w.index[a]);
            }
        }
    }
}

}  // namespace

namespace {

TEST(utf8_units, well_formed_is_what_icu_accepts) {
    std::mt19937 rng(7);
    for (int round = 0; round < 30000; ++round) {
        std::string t;
        size_t size = rng() % 200;
        while (t.size() < size) {
            size_t k = rng() % 10 ? rng() % 14 : rng() % pieces.size();  // mostly well-formed
            t += pieces[k];
        }
        UErrorCode st = U_ZERO_ERROR;
        int32_t len = 0;
        u_strFromUTF8(nullptr, 0, &len, t.data(), static_cast<int32_t>(t.size()), &st);
        bool icu_ok = st == U_BUFFER_OVERFLOW_ERROR || st == U_STRING_NOT_TERMINATED_WARNING || U_SUCCESS(st);
        ASSERT_EQ(utf8_well_formed(reinterpret_cast<const uint8_t*>(t.data()), static_cast<int32_t>(t.size())), icu_ok)
            << "round " << round << " status " << u_errorName(st);
    }
}

}  // namespace

namespace {

// Every implementation the processor can run agrees with ICU.
TEST(utf8_units, well_formed_variants_agree) {
    std::mt19937 rng(8);
    bool avx2 = __builtin_cpu_supports("avx2"), ssse3 = __builtin_cpu_supports("ssse3");
    for (int round = 0; round < 60000; ++round) {
        std::string t;
        size_t size = rng() % 100;
        while (t.size() < size) t += pieces[rng() % 8 ? rng() % 14 : rng() % pieces.size()];
        const uint8_t* s = reinterpret_cast<const uint8_t*>(t.data());
        int32_t n = static_cast<int32_t>(t.size());
        UErrorCode st = U_ZERO_ERROR;
        int32_t len = 0;
        u_strFromUTF8(nullptr, 0, &len, t.data(), n, &st);
        bool icu_ok = st == U_BUFFER_OVERFLOW_ERROR || st == U_STRING_NOT_TERMINATED_WARNING || U_SUCCESS(st);
        ASSERT_EQ(utf8_well_formed_sse2(s, n), icu_ok) << "round " << round;
        if (ssse3) ASSERT_EQ(utf8_well_formed_ssse3(s, n), icu_ok) << "ssse3, round " << round;
        if (avx2) ASSERT_EQ(utf8_well_formed_avx2(s, n), icu_ok) << "avx2, round " << round;
    }
}

}  // namespace
