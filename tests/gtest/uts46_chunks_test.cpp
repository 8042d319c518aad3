// sources: services/uts46.cpp
// A name converted in chunks of whole labels (services/uts46.h) gets exactly
// ICU's result and error bits for the whole name, for both name conversions,
// with and without the bidi check, on random names of labels that mix
// right-to-left and left-to-right letters, digits, hyphens, marks, characters
// mapped away or to full stops, punycode, disallowed characters and empty
// labels; the chunks are made small, so that they end everywhere.
#include "services/uts46.h"

#include <gtest/gtest.h>
#include <unicode/unistr.h>

#include <random>
#include <string>
#include <vector>

using icu::UnicodeString;

namespace {

const char* const pieces[] = {
    "a", "b", "1", "7", "-", "\xc3\xbc", "\xc3\x9f", "\xd7\x90", "\xd7\x91", "\xd8\xa7", "\xd9\xa1", "\xcc\x81",
    "\xc2\xad", "\xe3\x80\x82", "\xef\xbc\x8e", "xn--bcher-kva", "xn--4db", "xn--zz", "_", "\xe2\x80\x8d",
    "\xe0\xa5\x8d", "A", "\xef\xbf\xbd", ".", ".", ".", ".", "\xce\xb1", "\xd0\xb4",
};

UnicodeString random_name(std::mt19937& rng) {
    std::string s;
    int n = 1 + rng() % 60;
    for (int i = 0; i < n; ++i) s += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
    if (rng() % 4 == 0) s += ".";
    return UnicodeString::fromUTF8(s);
}

struct handle {
    UIDNA* h = nullptr;
    explicit handle(uint32_t options) {
        UErrorCode st = U_ZERO_ERROR;
        h = uidna_openUTS46(options, &st);
    }
    ~handle() { uidna_close(h); }
};

void expect_same(const UIDNA* h, uw::svc::uts46::convert_units convert, bool to_ascii, bool bidi,
                 const UnicodeString& name, int32_t chunk) {
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode st = U_ZERO_ERROR;
    UChar want[4096];
    int32_t wn = convert(h, name.getBuffer(), name.length(), want, 4096, &info, &st);
    ASSERT_TRUE(U_SUCCESS(st));
    std::vector<UChar> probe(static_cast<size_t>(name.length()) + 4);
    UChar got[4096];
    uint32_t errors;
    st = U_ZERO_ERROR;
    int32_t gn = uw::svc::uts46::convert_name(h, convert, to_ascii, bidi, name.getBuffer(), name.length(),
                                              probe.data(), got, 4096, &errors, &st, chunk);
    std::string text;
    name.toUTF8String(text);
    ASSERT_TRUE(U_SUCCESS(st)) << text;
    EXPECT_EQ(UnicodeString(want, wn), UnicodeString(got, gn)) << text << " in chunks of " << chunk;
    EXPECT_EQ(info.errors, errors) << text << " in chunks of " << chunk << (to_ascii ? " to ASCII" : " to Unicode");
}

TEST(Uts46Chunks, AgreeWithTheWholeName) {
    std::mt19937 rng(46);
    const uint32_t option_sets[] = {
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
        UIDNA_DEFAULT,
        UIDNA_CHECK_BIDI | UIDNA_USE_STD3_RULES | UIDNA_CHECK_CONTEXTO,
    };
    for (uint32_t options : option_sets) {
        handle h(options);
        ASSERT_TRUE(h.h);
        bool bidi = (options & UIDNA_CHECK_BIDI) != 0;
        for (int k = 0; k < 3000; ++k) {
            UnicodeString name = random_name(rng);
            for (int32_t chunk : {1, 3, 8, 20}) {
                expect_same(h.h, uidna_nameToASCII, true, bidi, name, chunk);
                expect_same(h.h, uidna_nameToUnicode, false, bidi, name, chunk);
            }
        }
    }
}

// Names near the length limit of the ASCII form.
TEST(Uts46Chunks, LongNames) {
    handle h(UIDNA_CHECK_BIDI | UIDNA_NONTRANSITIONAL_TO_ASCII);
    for (int32_t len = 240; len < 270; ++len) {
        for (const char* end : {"", ".", "\xc2\xad", ".\xc2\xad"}) {
            std::string s;
            while (static_cast<int32_t>(s.size()) < len) s += "abc.";
            s.resize(static_cast<size_t>(len));
            s += end;
            UnicodeString name = UnicodeString::fromUTF8(s);
            for (int32_t chunk : {5, 64}) expect_same(h.h, uidna_nameToASCII, true, true, name, chunk);
        }
    }
}

}  // namespace
