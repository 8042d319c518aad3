// sources:
// The ordering of UTF-8 texts (which skips the common prefix of the bytes)
// against a reading character by character from the start, on random texts
// of well-formed and ill-formed pieces that share prefixes of every length.
#include "utf8/compare.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Decodes one code point from each side per step, an ill-formed sequence giving U+FFFD, so
// different bytes can compare equal: "\x80" against "\xff" gives 0.
int reference(const std::string& as, const std::string& bs) {
    const uint8_t* a = reinterpret_cast<const uint8_t*>(as.data());
    const uint8_t* b = reinterpret_cast<const uint8_t*>(bs.data());
    int32_t an = static_cast<int32_t>(as.size()), bn = static_cast<int32_t>(bs.size());
    int32_t i = 0, j = 0;
    for (;;) {
        // The two offsets can differ here, since equal characters may have taken different numbers
        // of bytes.
        if (i >= an) return j >= bn ? 0 : -1;
        if (j >= bn) return 1;
        UChar32 ca, cb;
        U8_NEXT_OR_FFFD(a, i, an, ca);
        U8_NEXT_OR_FFFD(b, j, bn, cb);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
}

int ordered(const std::string& a, const std::string& b) {
    return uw::utf8::compare(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()));
}

// Neighbouring pieces can join into a new character: "\xf0\x9f\x98" followed by "\x80" reads as
// U+1F600, so a shared prefix may end inside a sequence.
const char* const pieces[] = {"a", "z", "\x7f", "\xc3\xa9", "\xc3\xa8", "\xe2\x82\xac", "\xe2\x82\xad",
                              "\xef\xbf\xbd", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x81", "\xf4\x8f\xbf\xbf",
                              "\x80", "\xbf", "\xc3", "\xe2\x82", "\xf0\x9f\x98", "\xc0\xaf", "\xed\xa0\x80",
                              "\xf5", "\xff", "\xe0\x80\x80", "\xf0\x80\x80\x80", "\0"};

std::string random_text(std::mt19937& rng, int most) {
    std::string s;
    int n = static_cast<int>(rng() % static_cast<unsigned>(most + 1));
    for (int i = 0; i < n; ++i) {
        const char* p = pieces[rng() % (sizeof pieces / sizeof pieces[0])];
        // The "\0" piece looks empty as a C string, so its one zero byte is appended by count.
        s += *p ? std::string(p) : std::string(1, '\0');
    }
    return s;
}

TEST(utf8_compare, equals_a_reading_from_the_start) {
    std::mt19937 rng(14);
    int differences = 0;
    for (int round = 0; round < 300000; ++round) {
        std::string prefix = random_text(rng, round % 3 == 0 ? 40 : 6);
        std::string a = prefix + random_text(rng, 4), b = prefix + random_text(rng, 4);
        if (rng() % 4 == 0) b = a.substr(0, rng() % (a.size() + 1));  // a prefix of a, cut anywhere
        int want = reference(a, b);
        // Swapping the arguments must negate the result, and the exact values -1, 0 and 1 are
        // required, not just the sign.
        if (ordered(a, b) != want || ordered(b, a) != -want) {
            // Only the first ten mismatches are reported, but counting goes on for the final
            // check.
            if (++differences <= 10) ADD_FAILURE() << "texts of " << a.size() << " and " << b.size() << " bytes";
        }
    }
    EXPECT_EQ(differences, 0);
}

TEST(utf8_compare, decides_at_the_first_different_character) {
    std::string common(4000, 'x');
    EXPECT_EQ(ordered(common + "a", common + "b"), -1);
    // Order is by code point; UTF-16 units would reverse it, as 0xD800 is below 0xFFFF.
    EXPECT_EQ(ordered(common + "\xef\xbf\xbf", common + "\xf0\x90\x80\x80"), -1);  // U+FFFF before U+10000
    EXPECT_EQ(ordered(common + "\xc3\xa9", common + "\xc3\xa9"), 0);
    // Plain byte order would give -1 here, the left text being a prefix of the right.
    EXPECT_EQ(ordered(common + "\xe2\x82", common + "\xe2\x82\xac"), 1);  // U+FFFD after the euro sign
    EXPECT_EQ(ordered(common, common + "\x80"), -1);
}

}  // namespace
