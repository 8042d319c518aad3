// sources: frame/locale_name.cpp
// The locale-name helper: what is well formed, the canonical form, the
// resolution to names ICU has data for, and that the resolved names form a
// small set.
#include "frame/locale_name.h"

#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <cstring>
#include <set>
#include <string>

namespace {

// A negative length means the name was refused. It is mapped to a marker because an empty string
// is a valid result: "root" and "und" both give "".
std::string canonical(const std::string& s) {
    char out[uw::locale_capacity];
    int32_t n = uw::canonical_locale(s.data(), s.size(), out);
    return n < 0 ? "<refused>" : std::string(out, static_cast<size_t>(n));
}

// Besides returning the name, this checks on each call that the returned length matches the
// terminated text in the buffer. After a refusal the buffer must hold an empty string.
std::string resolved(const std::string& s, uint32_t keywords) {
    char out[uw::locale_capacity];
    int32_t n = uw::resolve_locale(s.data(), s.size(), keywords, out);
    EXPECT_EQ(n < 0 ? 0u : static_cast<size_t>(n), std::strlen(out)) << s;
    return n < 0 ? "<refused>" : std::string(out, static_cast<size_t>(n));
}

TEST(LocaleName, RefusesWhatIsNotWellFormed) {
    for (const char* s :
         {"aaaaaaaaaaaa", "@=", "@a=", "en@=", "en@", "@", "en@calendar", "en@calendar=x;", "en@a=b;;c=d",
          "en_US.UTF-8", "C", "x", "de-", "-de", "de--CH", "de_CH_", "de__", "_", "__", "en-a-bb-a-cc", "en-x",
          "en-u", "aaaaaaaaa", "de ch", "8xA44310b412x", "A x730a36876 38 ", "i-klingon", "de-Latn-Latn"}) {
        EXPECT_FALSE(uw::locale_well_formed(s, std::strlen(s))) << s;
        EXPECT_EQ("<refused>", canonical(s)) << s;
        EXPECT_EQ("<refused>", resolved(s, uw::lk_for_dates)) << s;
    }
    // Both names are 157 characters long, the second as 3 + 154.
    std::string underscores(157, '_'), long_name = "de_" + std::string(154, 'X');
    EXPECT_EQ("<refused>", resolved(underscores, 0));
    EXPECT_EQ("<refused>", resolved(long_name, 0));
    // The explicit length 5 keeps the NUL inside the string. Without it the literal would end at
    // "de", which is accepted.
    EXPECT_EQ("<refused>", resolved(std::string("de\0CH", 5), 0));
}

TEST(LocaleName, CanonicalForm) {
    const char* cases[][2] = {
        {"de", "de"},
        {"DE-ch", "de_CH"},
        {"de_ch", "de_CH"},
        {"iw", "he"},
        {"sh", "sr_Latn"},
        {"root", ""},
        {"und", ""},
        {"", ""},
        {"und-US", "_US"},
        {"_CH", "_CH"},
        {"en-u-ca-buddhist", "en@calendar=buddhist"},
        {"ja-JP-u-ca-japanese", "ja_JP@calendar=japanese"},
        {"en-US-u-va-posix", "en_US_POSIX"},
        {"de@numbers=arab;calendar=gregorian", "de@calendar=gregorian;numbers=arab"},
        {"xx_YY", "xx_YY"},
        {"zh-yue-HK", "yue_HK"},
    };
    for (auto& c : cases) EXPECT_EQ(c[1], canonical(c[0])) << c[0];
}

TEST(LocaleName, Resolution) {
    // Unlike the canonical form, resolution falls back: "xx_YY" stays as it is there but becomes
    // "" here. For "fr_US" the region moves into a keyword, giving "fr@rg=uszzzz", while an rg
    // already in the name wins over the region. Keywords outside the requested set, such as
    // collation, and bad values, such as calendar=bogus, are dropped.
    const char* dates[][2] = {
        {"de_CH", "de_CH"},
        {"de-CH", "de_CH"},
        {"de_AT_X1", "de_AT"},
        {"zh_TW", "zh_Hant_TW"},
        {"zh_XX", "zh_Hans"},
        {"sr_RS", "sr_Cyrl_RS"},
        {"sr_Latn_XX", "sr_Latn"},
        {"en_Latn_US", "en_US"},
        {"en_US_POSIX", "en_US_POSIX"},
        {"fr_US", "fr@rg=uszzzz"},
        {"fr_US@rg=gbzzzz", "fr@rg=gbzzzz"},
        {"xx_YY", ""},
        {"en@calendar=bogus", "en"},
        {"en@ca=buddhist", "en@calendar=buddhist"},
        {"en-u-nu-thai-hc-h23", "en@hours=h23;numbers=thai"},
        {"de@numbers=arab;collation=phonebook;foo=bar", "de@numbers=arab"},
        {"ja@lb=strict", "ja"},
    };
    for (auto& c : dates) EXPECT_EQ(c[1], resolved(c[0], uw::lk_for_dates)) << c[0];
    // The keyword set decides what survives: lb=strict is kept for breaks, though the dates table
    // above drops it. For text, "fr_US" gives plain "fr", with no rg added.
    EXPECT_EQ("ja@lb=strict", resolved("ja-u-lb-strict", uw::lk_for_breaks));
    EXPECT_EQ("ja_JP", resolved("ja-JP-u-ca-japanese-x-a", uw::lk_for_breaks));
    EXPECT_EQ("fr", resolved("fr_US", uw::lk_for_text));
    EXPECT_EQ("de@currency=usd;numbers=arab", resolved("de@numbers=arab;currency=USD;calendar=japanese", uw::lk_for_numbers));
}

TEST(LocaleName, AvailableLocalesResolveToThemselves) {
    // Also checks the order the binary search over uloc_getAvailable() relies on.
    for (int32_t i = 0; i < uloc_countAvailable(); ++i) {
        const char* name = uloc_getAvailable(i);
        EXPECT_EQ(name, resolved(name, uw::lk_for_dates)) << name;
        // The strict comparison also rules out duplicate names.
        if (i > 0) EXPECT_LT(std::strcmp(uloc_getAvailable(i - 1), name), 0) << name;
    }
}

TEST(LocaleName, ResolvedNamesAreAFixedSetAndStayResolved) {
    std::set<std::string> seen;
    const char* regions[] = {"US", "BR", "JP", "IN", "FR", "GB", "ZZ", "419"};
    for (int i = 0; i < 20000; ++i) {
        std::string name;
        // The loop counter makes every input distinct, through a variant, a private-use part or an
        // unknown keyword, so a small result set shows that these parts are discarded.
        switch (i % 4) {
            case 0: name = "de_DE_X" + std::to_string(i); break;
            case 1: name = "en-GB-x-n" + std::to_string(i); break;
            case 2: name = "fr@calendar=gregorian;foo=x" + std::to_string(i); break;
            default: name = std::string("es_") + regions[i % 8] + "_V" + std::to_string(i); break;
        }
        std::string r = resolved(name, uw::lk_for_dates);
        // This stops the test at once, since refusals would otherwise all collapse into one entry
        // and keep the set small.
        ASSERT_NE("<refused>", r) << name;
        seen.insert(r);
        EXPECT_EQ(r, resolved(r, uw::lk_for_dates)) << name;
    }
    EXPECT_LT(seen.size(), 16u);
}

TEST(LocaleName, MemoGivesTheSameResults) {
    uw::locale_memo memo{};
    for (int round = 0; round < 3; ++round) {
        // "de-CH" occurs twice in a round and every name returns in later rounds, so repeated
        // lookups, refused names included, must agree with the call that takes no memo.
        for (const char* s : {"de-CH", "@=", "fr_US", "de-CH", "zh_TW", "", "aaaaaaaaaaaa"}) {
            char a[uw::locale_capacity], b[uw::locale_capacity];
            int32_t n = uw::resolve_locale(&memo, s, std::strlen(s), uw::lk_for_dates, a);
            int32_t m = uw::resolve_locale(s, std::strlen(s), uw::lk_for_dates, b);
            EXPECT_EQ(m, n) << s;
            EXPECT_STREQ(b, a) << s;
        }
    }
}

}  // namespace
