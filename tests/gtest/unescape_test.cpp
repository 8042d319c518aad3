// sources:
// The one-pass unescape against ICU's u_unescape on generated texts made of
// escape fragments (complete, cut short, out of range, surrogates joined or
// left alone), and on the texts of the module's tests.
#include "ustring/unescape.h"

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<UChar> icu_unescape(const std::string& s) {
    // The first call only measures. u_unescape returns 0 for a malformed escape as well as for an
    // empty text, and both give an empty vector here.
    int32_t n = u_unescape(s.c_str(), nullptr, 0);
    std::vector<UChar> out(static_cast<size_t>(n > 0 ? n : 0) + 1);
    if (n > 0) u_unescape(s.c_str(), out.data(), n + 1);
    out.resize(static_cast<size_t>(n > 0 ? n : 0));
    return out;
}

std::vector<UChar> ours(const std::string& s) {
    // The length stops at the first zero byte, as it does for u_unescape, which takes a terminated
    // string.
    int32_t len = static_cast<int32_t>(std::strlen(s.c_str()));
    // Enough room, since neither an escape nor a UTF-8 sequence yields more units than it has
    // bytes.
    std::vector<UChar> out(static_cast<size_t>(len) + 1);
    int32_t n = uw::unescape_units(s.c_str(), len, out.data());
    out.resize(static_cast<size_t>(n));
    return out;
}

const std::vector<std::string> fragments = {
    "\\", "\\\\", "u", "U", "x", "x{", "{", "}", "c", "0", "7", "8", "9", "a", "f", "F", "g", "D", "E",
    "D800", "DBFF", "DC00", "DFFF", "d83d", "de00", "00e9", "0041", "10FFFF", "110000", "0010FFFF",
    "FFFFFFFF", "0001F600", "\\uD83D", "\\uDE00", "\\uD800", "\\uDC00", "\\U0000DC00", "\\x{DC00}",
    "\\x{0000DC00}", "\\x{00DC00}", "\\x{41}", "\\x{10FFFF}", "\\x{110000}", "\\x{}", "\\x4", "\\x41",
    "\\101", "\\7", "\\777", "\\0", "\\a", "\\b", "\\e", "\\f", "\\n", "\\r", "\\t", "\\v", "\\q",
    "\\\"", "\\'", "\\?", "\\cA", "\\c", "\\c\\", "\\\xc3\xa9", "\xc3\xa9", "\xff", "plain", " ", "\\u12",
    "\\U0001F60", "\\U0001F600",
};

TEST(unescape, matches_u_unescape) {
    std::mt19937 rng(1405);
    for (int round = 0; round < 200000; ++round) {
        std::string s;
        int parts = 1 + static_cast<int>(rng() % 8);
        for (int k = 0; k < parts; ++k) s += fragments[rng() % fragments.size()];
        ASSERT_EQ(ours(s), icu_unescape(s)) << "input: " << s;
    }
}

TEST(unescape, long_texts_and_the_first_zero_byte) {
    std::string many;
    for (int i = 0; i < 5000; ++i) many += i % 3 ? "\\u00e9x" : "\\U0001F600\\uD83D\\uDE00";
    EXPECT_EQ(ours(many), icu_unescape(many));
    // One incomplete escape at the very end must empty the whole result, however much was
    // converted before it.
    std::string cut = many + "\\u12";
    EXPECT_EQ(ours(cut), icu_unescape(cut));
    EXPECT_TRUE(ours(cut).empty());
    // The explicit length keeps the text after the embedded zero. Reading on to the incomplete
    // escape there would empty the result; the two units "aA" show that conversion stopped at the
    // zero.
    std::string zero("a\\u0041\0\\u00", 13);
    EXPECT_EQ(ours(zero), icu_unescape(zero));
    EXPECT_EQ(ours(zero).size(), 2u);
}

}  // namespace
