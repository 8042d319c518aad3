// sources: segment/breaks.cpp segment/width.cpp frame/locale_name.cpp
// The plain C work of icu.segment, called without Lua as a front over
// LuaJIT's FFI calls it: cursors, cluster loops, counts and widths over
// UTF-8 and UTF-16, their answers against ICU's own break iterator at every
// offset, and iterators handed back to the cache (also after it is closed).
#include "segment/segment.h"

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <string>
#include <vector>

// The frame's check for room before an ICU object is opened (frame.cpp,
// which this test does not link: it opens the whole module).
bool uw::icu_has_room() { return true; }

namespace {

using namespace uw::seg;

std::u16string utf16(const std::string& s) {
    std::u16string out(s.size() + 1, u'\0');
    int32_t n = 0;
    UErrorCode st = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(&out[0]), static_cast<int32_t>(out.size()), &n, s.data(),
                         static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &st);
    out.resize(static_cast<size_t>(n));
    return out;
}

// Every boundary of ICU's iterator of type over the text (0 and len included).
std::vector<int32_t> icu_boundaries(UBreakIteratorType type, const char* bytes, const UChar* units, int32_t len) {
    UErrorCode st = U_ZERO_ERROR;
    UBreakIterator* bi = ubrk_open(type, "en", nullptr, 0, &st);
    UText ut = UTEXT_INITIALIZER;
    if (units) {
        ubrk_setText(bi, units, len, &st);
    } else {
        utext_openUTF8(&ut, bytes, len, &st);
        ubrk_setUText(bi, &ut, &st);
    }
    std::vector<int32_t> out{0};
    for (int32_t p = ubrk_next(bi); p != UBRK_DONE; p = ubrk_next(bi)) out.push_back(p);
    utext_close(&ut);
    ubrk_close(bi);
    return out;
}

struct cache_owner {
    cache* c = new cache;
    cache_owner() { init_cache(c); }
    ~cache_owner() {
        close_cache(c);
        delete c;
    }
};

const char* const texts[] = {
    "",
    "abc",
    "a\r\nb\n",
    "e\xCC\x81x",
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",
    "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5\xF0\x9F\x87\xAB",
    "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87 ok. Next one!",
    "a\xFF" "b\xE2\x82" "c\xED\xA0\x80" "d\xC0\xAF",
    "\xD8\x80" "a \xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8",
    "\xE0\xB8\xA0\xE0\xB8\xB2\xE0\xB8\xA9\xE0\xB8\xB2\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2 x",
};

const UBreakIteratorType types[] = {UBRK_CHARACTER, UBRK_WORD, UBRK_SENTENCE, UBRK_LINE};

// For both representations, every kind and every offset from -1 to len + 1:
// following and preceding against the boundaries of ICU's iterator.
TEST(SegmentApi, CursorsAgreeWithIcuAtEveryOffset) {
    cache_owner owner;
    for (const char* t : texts) {
        std::string s(t);
        std::u16string u = utf16(s);
        for (int rep = 0; rep < 2; ++rep) {
            const char* bytes = rep == 0 ? s.data() : nullptr;
            const UChar* units = rep == 0 ? nullptr : reinterpret_cast<const UChar*>(u.data());
            int32_t len = rep == 0 ? static_cast<int32_t>(s.size()) : static_cast<int32_t>(u.size());
            for (int k = 0; k < 4; ++k) {
                std::vector<int32_t> want = icu_boundaries(types[k], bytes, units, len);
                for (int32_t p = -1; p <= len + 1; ++p) {
                    int32_t after = -1, before = -1;
                    for (int32_t b : want) {
                        if (b > p && after < 0) after = b;
                        if (b < p) before = b;
                    }
                    UErrorCode st = U_ZERO_ERROR;
                    kind kd = static_cast<kind>(k);
                    EXPECT_EQ(after, boundary_following(owner.c, kd, "en", 2, bytes, units, len, p, &st))
                        << t << " kind " << k << " rep " << rep << " at " << p;
                    EXPECT_EQ(before, boundary_preceding(owner.c, kd, "en", 2, bytes, units, len, p, &st))
                        << t << " kind " << k << " rep " << rep << " at " << p;
                    EXPECT_TRUE(U_SUCCESS(st));
                }
                if (k == 0) {
                    // The cluster loop from boundary to boundary, and the count.
                    std::vector<int32_t> got{0};
                    UErrorCode st = U_ZERO_ERROR;
                    for (int32_t p = 0; (p = cluster_following(owner.c, nullptr, 0, bytes, units, len, p, &st)) >= 0;)
                        got.push_back(p);
                    EXPECT_EQ(want, got) << t << " rep " << rep;
                    EXPECT_EQ(static_cast<int64_t>(want.size() - 1),
                              count_clusters(owner.c, nullptr, 0, bytes, units, len, &st));
                    EXPECT_GE(display_width(owner.c, bytes, units, len, 1, &st), 0);
                    EXPECT_TRUE(U_SUCCESS(st));
                }
            }
        }
    }
    // Iterators went back to the cache, which stays bounded.
    EXPECT_LE(owner.c->count, cache::capacity);
    EXPECT_GT(owner.c->count, 0);
}

// Random texts from code points of every Grapheme_Cluster_Break class and
// of the contexts that need more than two characters (regional indicators,
// emoji ZWJ sequences, Indic conjuncts with and without ZWJ, Hangul jamo):
// the cluster loop and the cursors against ICU's iterator.
TEST(SegmentApi, ClustersAgreeWithIcuOnRandomTexts) {
    const UChar32 pool[] = {
        'a', ' ', '\r', '\n', 0x7F, 0x85, 0xAD, 0x300, 0x301, 0x200C, 0x200D, 0x600, 0x110BD,  // controls, marks, Prepend
        0x903, 0x93F, 0x915, 0x94D, 0x937, 0x995, 0x9CD, 0xB95, 0xBCD, 0xD15, 0xD4D, 0x1000, 0x1039,  // Indic
        0x1100, 0x1161, 0x11A8, 0xAC00, 0xAC01, 0xD7B0, 0xD7CB,  // Hangul L V T LV LVT and extended jamo
        0x1F1E6, 0x1F1E9, 0x1F468, 0x1F469, 0x1F3FD, 0x2764, 0xFE0F, 0x1F44D, 0xA9, 0x3042, 0xE33, 0xFFFD,
        0xE0020, 0x1F3F4, 0xE007F, 0xD800, 0xDC00,  // tags, lone surrogates (as UTF-16 units)
    };
    const int size = sizeof pool / sizeof pool[0];
    cache_owner owner;
    uint32_t x = 2463534242u;
    auto next_random = [&] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (int round = 0; round < 20000; ++round) {
        std::u16string u;
        int count = static_cast<int>(next_random() % 9);
        for (int i = 0; i < count; ++i) {
            UChar32 c = pool[next_random() % size];
            if (c > 0xFFFF) {
                u += static_cast<char16_t>(U16_LEAD(c));
                u += static_cast<char16_t>(U16_TRAIL(c));
            } else {
                u += static_cast<char16_t>(c);
            }
        }
        std::string s;
        for (size_t i = 0; i < u.size();) {
            UChar32 c;
            U16_NEXT(u.data(), i, u.size(), c);
            if (U_IS_SURROGATE(c)) {
                s += "\xED\xA0\x80";  // ill-formed in UTF-8: three U+FFFD
                continue;
            }
            char buf[4];
            int32_t n = 0;
            U8_APPEND_UNSAFE(buf, n, c);
            s.append(buf, static_cast<size_t>(n));
        }
        for (int rep = 0; rep < 2; ++rep) {
            const char* bytes = rep == 0 ? s.data() : nullptr;
            const UChar* units = rep == 0 ? nullptr : reinterpret_cast<const UChar*>(u.data());
            int32_t len = rep == 0 ? static_cast<int32_t>(s.size()) : static_cast<int32_t>(u.size());
            std::vector<int32_t> want = icu_boundaries(UBRK_CHARACTER, bytes, units, len), got{0};
            UErrorCode st = U_ZERO_ERROR;
            for (int32_t p = 0; (p = cluster_following(owner.c, nullptr, 0, bytes, units, len, p, &st)) >= 0;)
                got.push_back(p);
            ASSERT_EQ(want, got) << "round " << round << " rep " << rep;
            for (int32_t p = -1; p <= len + 1; ++p) {
                int32_t after = -1, before = -1;
                for (int32_t b : want) {
                    if (b > p && after < 0) after = b;
                    if (b < p) before = b;
                }
                ASSERT_EQ(after, boundary_following(owner.c, k_grapheme, nullptr, 0, bytes, units, len, p, &st))
                    << "round " << round << " rep " << rep << " at " << p;
                ASSERT_EQ(before, boundary_preceding(owner.c, k_grapheme, nullptr, 0, bytes, units, len, p, &st))
                    << "round " << round << " rep " << rep << " at " << p;
            }
        }
    }
}

TEST(SegmentApi, WorkAfterTheCacheIsClosed) {
    cache_owner owner;
    close_cache(owner.c);
    const char* s = "Hello, world. Bye.";
    UErrorCode st = U_ZERO_ERROR;
    EXPECT_EQ(6, boundary_following(owner.c, k_word, nullptr, 0, s, nullptr, 18, 5, &st));
    EXPECT_EQ(14, boundary_preceding(owner.c, k_sentence, nullptr, 0, s, nullptr, 18, 18, &st));
    EXPECT_EQ(0, owner.c->count);
    EXPECT_TRUE(U_SUCCESS(st));
}

}  // namespace
