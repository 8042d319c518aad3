// sources: services/marks.cpp
// Long runs of combining marks: the texts the module hands to ICU in place of
// a script's text (marks.h) give exactly ICU's own results for that text, for
// every normalization form (FCD too), the checks, the comparison, every built-in
// stringprep profile, the IDNA conversions, the four UTS #46 conversions and
// the spoof checker's skeleton and checks, and sort keys at IDENTICAL strength
// made of two keys (services/sortkeys.h). The texts are random
// sequences of marks of many classes (with marks that decompose, that
// nameprep maps, that are newer than Unicode 3.2, overlays of class 1, and
// starters that end or begin with marks in between).
#include "services/marks.h"
#include "services/sortkeys.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include <gtest/gtest.h>
#include <lua.hpp>
#include <unicode/ucol.h>
#include <unicode/uidna.h>
#include <unicode/uspoof.h>
#include <unicode/unorm.h>
#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <random>
#include <string>
#include <vector>

using namespace uw::svc;

namespace {

// Texts drawn from pool and bases go through ICU twice, once as they are and once as the text a
// marks function returns in their place, and the tests require equal results. The call helper
// gathers the outcome of one ICU conversion and expect_same compares two such outcomes. Returned
// texts may sit on the fixture's Lua stack, so the tests clear it before asking for new ones and
// no longer use the old ones by then. Counters of replaced texts make a test fail if its random
// texts hardly ever reach the replacement. The order of pool matters, because random_text often
// draws from its first entries alone.
const UChar32 pool[] = {
    0x0301, 0x0300, 0x0316, 0x0317, 0x0323, 0x0327, 0x0328, 0x0334, 0x0335, 0x0345, 0x0344, 0x0340,
    0x0591, 0x05B0, 0x064B, 0x0650, 0x093C, 0x094D, 0x0E38, 0x0F71, 0x0F72, 0x0F73, 0x0F75, 0x0F80,
    0x0F81, 0x1DC0, 0x1DCE, 0x20D0, 0x20E3, 0x302A, 0x302E, 0x3099, 0xFE20, 0x1D165, 0x1D167, 0x1E94A,
    0x0308, 0x030A, 0x0342, 0x0951, 0x1AB0, 0x0363, 0x034F, 0x200D,
};
// Precomposed letters such as 0x00E9 and the Hangul syllable 0xAC00 are here beside plain ones, so
// a decomposition can start in the base and not just in the marks after it.
const UChar32 bases[] = {'a', 'e', 'A', 0x00E9, 0x00C5, 0x03B1, 0x1F00, 0xAC00, 0x0915, 0x0627, 0x05D0, 0x0F40, 'x'};

// Gives one to three pieces, each a base, 0 to 119 marks and, one time in four, a full stop, which
// splits the text into labels for the IDNA tests. The result is never empty and is well-formed
// UTF-16. At most it has 3 * (1 + 119 * 2 + 1) = 720 units, well below the 4096 that call provides
// for output.
std::vector<UChar> random_text(std::mt19937& rng) {
    std::vector<UChar> t;
    auto put = [&](UChar32 c) {
        UChar u[2];
        int32_t k = 0;
        // Marks above 0xFFFF take two units: 0x1D165 becomes D834 DD65 and k ends at 2, while
        // 0x0301 leaves k at 1.
        U16_APPEND_UNSAFE(u, k, c);
        t.insert(t.end(), u, u + k);
    };
    int pieces = 1 + static_cast<int>(rng() % 3);
    for (int p = 0; p < pieces; ++p) {
        put(bases[rng() % (sizeof bases / sizeof *bases)]);
        int marks = static_cast<int>(rng() % 120);
        // some runs use a few marks only, some all of the pool
        size_t kinds = 2 + rng() % (sizeof pool / sizeof *pool - 1);
        // kinds lies between 2 and the 44 entries of pool, so the index stays in range. With kinds
        // at 2 the run consists of 0x0301 and 0x0300 alone, which share a class and so need no
        // reordering among themselves.
        for (int i = 0; i < marks; ++i) put(pool[rng() % kinds]);
        if (rng() % 4 == 0) put('.');
    }
    return t;
}

// The outcome of one ICU call in a form that can be compared. offset holds the parse error offset
// for stringprep and IDNA, the error bits for UTS #46, and stays 0 where the caller has nothing to
// put there.
struct result {
    UErrorCode status;
    std::vector<UChar> text;
    int32_t offset;
};

// fill receives the buffer, its capacity, the status and the offset, and returns the length ICU
// reported. The status starts at U_ZERO_ERROR, because ICU functions return at once when handed a
// failure.
template <class Fill>
result call(Fill fill) {
    result r{U_ZERO_ERROR, std::vector<UChar>(4096), 0};
    int32_t n = fill(r.text.data(), static_cast<int32_t>(r.text.size()), &r.status, &r.offset);
    // After a failure the returned length need not describe text in the buffer; on overflow it is
    // the length that would have been needed. The text is therefore emptied, and two failing calls
    // compare by status and offset. Warnings count as success and keep their text.
    r.text.resize(U_SUCCESS(r.status) ? static_cast<size_t>(n) : 0);
    return r;
}

void expect_same(const result& a, const result& b, const char* what, int iteration) {
    // u_errorName returns the same static string for the same code, so comparing the pointers
    // compares the codes, and a mismatch is printed with readable names.
    EXPECT_EQ(u_errorName(a.status), u_errorName(b.status)) << what << " #" << iteration;
    EXPECT_EQ(a.text, b.text) << what << " #" << iteration;
    EXPECT_EQ(a.offset, b.offset) << what << " #" << iteration;
}

class MarkRuns : public ::testing::Test {
protected:
    // Every test gets its own Lua state, so nothing left on the stack by one test reaches another.
    void SetUp() override { L = luaL_newstate(); }
    void TearDown() override { lua_close(L); }
    lua_State* L = nullptr;
};

TEST_F(MarkRuns, NormalizationGivesICUsResults) {
    // The seed is fixed and the output of mt19937 is set by the C++ standard, so the iteration
    // number in a failure message leads back to the same text on the next run.
    std::mt19937 rng(20261224);
    const UNormalizationMode modes[] = {UNORM_NFD, UNORM_NFC, UNORM_NFKD, UNORM_NFKC};
    int reordered = 0, fcd_reordered = 0;
    for (int it = 0; it < 1500; ++it) {
        std::vector<UChar> t = random_text(rng);
        if (it == 0) {
            // a base ending in class 230 and marks of classes 230 and above,
            // out of order: the base belongs to what FCD decomposes
            t = {0x00E9};
            // The text becomes 81 units long. 0x0345 has class 240 and 0x0301 class 230, so every
            // pair is in the wrong order and canonical ordering has to move all forty 0x0301 ahead
            // of the 0x0345.
            for (int i = 0; i < 40; ++i) t.insert(t.end(), {0x0345, 0x0301});
        }
        const int32_t n = static_cast<int32_t>(t.size());
        for (UNormalizationMode mode : modes) {
            lua_settop(L, 0);
            // NFC composes after the full canonical decomposition and ordering, so NFD and NFC can
            // share one ordered text; NFKD and NFKC share the compatibility one in the same way.
            marks::form f = (mode == UNORM_NFD || mode == UNORM_NFC) ? marks::form::canonical
                                                                     : marks::form::compatibility;
            int32_t m;
            bool pushed;
            const UChar* o = marks::ordered(L, t.data(), n, f, &m, &pushed);
            reordered += pushed;
            auto normalize = [&](const UChar* s, int32_t len) {
                return call([&](UChar* d, int32_t cap, UErrorCode* st, int32_t*) {
                    return unorm_normalize(s, len, mode, 0, d, cap, st);
                });
            };
            expect_same(normalize(t.data(), n), normalize(o, m), "normalize", it);
            // a disordered long run means "not normalized"
            UErrorCode st = U_ZERO_ERROR;
            // The check goes one way only. A text without a disordered run can still fail to be
            // normalized, for instance one with 0x00E9 under NFD, so nothing is expected in that
            // case.
            if (marks::has_disordered_run(t.data(), n, f)) EXPECT_FALSE(unorm_isNormalized(t.data(), n, mode, &st)) << it;
        }
        // FCD: the pieces ICU would decompose come decomposed already
        {
            lua_settop(L, 0);
            int32_t m;
            bool pushed;
            // The result can be longer than the text, since 0x00E9 takes two units once
            // decomposed, so its own length m has to go to ICU with it.
            const UChar* o = marks::fcd_ordered(L, t.data(), n, &m, &pushed);
            fcd_reordered += pushed;
            auto fcd = [&](const UChar* s, int32_t len) {
                return call([&](UChar* d, int32_t cap, UErrorCode* st, int32_t*) {
                    return unorm_normalize(s, len, UNORM_FCD, 0, d, cap, st);
                });
            };
            expect_same(fcd(t.data(), n), fcd(o, m), "fcd", it);
        }
        // canonical equivalence, also against a second random text
        std::vector<UChar> u = random_text(rng);
        // Both ordered texts are needed at the same time below, so the stack is cleared once
        // before the pair and not between the two calls.
        lua_settop(L, 0);
        int32_t ma, mb;
        bool pa, pb;
        const UChar* a = marks::ordered(L, t.data(), n, marks::form::canonical, &ma, &pa);
        const UChar* b = marks::ordered(L, u.data(), static_cast<int32_t>(u.size()), marks::form::canonical, &mb, &pb);
        for (uint32_t options : {0u, static_cast<uint32_t>(U_COMPARE_IGNORE_CASE), static_cast<uint32_t>(U_COMPARE_CODE_POINT_ORDER)}) {
            UErrorCode s1 = U_ZERO_ERROR, s2 = U_ZERO_ERROR, s3 = U_ZERO_ERROR;
            int32_t direct = unorm_compare(t.data(), n, u.data(), static_cast<int32_t>(u.size()), options, &s1);
            int32_t via = unorm_compare(a, ma, b, mb, options, &s2);
            // unorm_compare promises a sign and no particular magnitude, so both results are
            // reduced to -1, 0 or 1 first: a direct 5 and a via 1 both become 1.
            EXPECT_EQ((direct > 0) - (direct < 0), (via > 0) - (via < 0)) << it;
            // Whatever the options, the replacement must also compare equal to the text it stands
            // for.
            EXPECT_EQ(0, unorm_compare(t.data(), n, a, ma, options, &s3)) << it;
        }
    }
    // Up to 6000 calls are counted here, 1500 texts times four modes. The lower bound catches a
    // generator or a threshold that leaves the replacement almost unused, when the comparisons
    // above would hold trivially.
    EXPECT_GT(reordered, 1000);
    EXPECT_GT(fcd_reordered, 100);
}

TEST_F(MarkRuns, StringprepAndIDNAGiveICUsResults) {
    std::mt19937 rng(3491);
    int reordered = 0;
    std::vector<UStringPrepProfile*> profiles;
    for (int type = USPREP_RFC3491_NAMEPREP; type <= USPREP_RFC4518_LDAP_CI; ++type) {
        UErrorCode st = U_ZERO_ERROR;
        UStringPrepProfile* p = usprep_openByType(static_cast<UStringPrepProfileType>(type), &st);
        ASSERT_TRUE(U_SUCCESS(st)) << type;
        profiles.push_back(p);
    }
    // The loop above starts at USPREP_RFC3491_NAMEPREP, so the first profile is nameprep, the one
    // the IDNA conversions below are paired with.
    UStringPrepProfile* nameprep = profiles[0];
    for (int it = 0; it < 400; ++it) {
        std::vector<UChar> t = random_text(rng);
        const int32_t n = static_cast<int32_t>(t.size());
        for (int32_t options : {0, 1}) {
            for (UStringPrepProfile* p : profiles) {
                lua_settop(L, 0);
                bool pushed;
                // Unlike marks::ordered, this call hands back no length: the replacement is as
                // long as the text, and prepare passes n for both.
                const UChar* o = marks::ordered_for_profile(L, p, options, t.data(), n, &pushed);
                reordered += o != t.data();
                auto prepare = [&](const UChar* s) {
                    return call([&](UChar* d, int32_t cap, UErrorCode* st, int32_t* off) {
                        // Zeroed first, so the offset compared afterwards is a defined 0 when ICU
                        // leaves it alone.
                        UParseError pe{};
                        int32_t r = usprep_prepare(p, s, n, d, cap, options, &pe, st);
                        *off = pe.offset;
                        return r;
                    });
                };
                expect_same(prepare(t.data()), prepare(o), "prepare", it);
            }
            for (int32_t idna_options : {options, options | UIDNA_USE_STD3_RULES}) {
                lua_settop(L, 0);
                bool pushed;
                // UIDNA_USE_STD3_RULES is an IDNA option and not one of stringprep, so it is
                // masked off and the profile sees just the 0 or 1 of the outer loop.
                const UChar* o = marks::ordered_for_profile(L, nameprep, idna_options & 1, t.data(), n, &pushed);
                // Both functions have the same signature. The first treats the whole text as one
                // label, the second splits it at full stops and converts label by label.
                for (auto convert : {uidna_toASCII, uidna_IDNToASCII}) {
                    auto run = [&](const UChar* s) {
                        return call([&](UChar* d, int32_t cap, UErrorCode* st, int32_t* off) {
                            UParseError pe{};
                            int32_t r = convert(s, n, d, cap, idna_options, &pe, st);
                            *off = pe.offset;
                            return r;
                        });
                    };
                    expect_same(run(t.data()), run(o), "idna", it);
                }
                // ToUnicode gives a label with a long run back unchanged.
                if (marks::has_long_run(t.data(), n)) {
                    result r = call([&](UChar* d, int32_t cap, UErrorCode* st, int32_t*) {
                        UParseError pe{};
                        return uidna_toUnicode(t.data(), n, d, cap, idna_options, &pe, st);
                    });
                    // This covers the status as well: call empties the text on failure, and t
                    // always holds at least one base.
                    EXPECT_EQ(std::vector<UChar>(t.begin(), t.end()), r.text) << it;
                }
            }
        }
    }
    for (UStringPrepProfile* p : profiles) usprep_close(p);
    EXPECT_GT(reordered, 100);
}

TEST_F(MarkRuns, Uts46AndSpoofGiveICUsResults) {
    std::mt19937 rng(46391);
    using convert = int32_t (*)(const UIDNA*, const UChar*, int32_t, UChar*, int32_t, UIDNAInfo*, UErrorCode*);
    const convert conversions[] = {uidna_nameToASCII, uidna_nameToUnicode, uidna_labelToASCII, uidna_labelToUnicode};
    const uint32_t option_sets[] = {
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
        UIDNA_DEFAULT, UIDNA_USE_STD3_RULES | UIDNA_CHECK_CONTEXTO};
    UIDNA* handles[3];
    for (int i = 0; i < 3; ++i) {
        UErrorCode st = U_ZERO_ERROR;
        // The options of a UTS #46 handle are fixed when it is opened, so each set needs a handle
        // of its own.
        handles[i] = uidna_openUTS46(option_sets[i], &st);
        ASSERT_TRUE(U_SUCCESS(st));
    }
    UErrorCode st = U_ZERO_ERROR;
    USpoofChecker* sc = uspoof_open(&st);
    ASSERT_TRUE(U_SUCCESS(st));
    int reordered = 0;
    for (int it = 0; it < 600; ++it) {
        std::vector<UChar> t = random_text(rng);
        const int32_t n = static_cast<int32_t>(t.size());
        lua_settop(L, 0);
        int32_t m;
        bool pushed;
        const UChar* o = marks::ordered_for_uts46(L, t.data(), n, &m, &pushed);
        reordered += pushed;
        for (UIDNA* h : handles) {
            for (convert c : conversions) {
                auto run = [&](const UChar* s, int32_t len) {
                    uint32_t errors = 0;
                    result r = call([&](UChar* d, int32_t cap, UErrorCode* e, int32_t*) {
                        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
                        int32_t k = c(h, s, len, d, cap, &info, e);
                        errors = info.errors;
                        return k;
                    });
                    // UTS #46 reports problems with the text in info.errors while the status stays
                    // a success. Carrying the bits in offset lets expect_same compare them too;
                    // without this, differing errors would go unnoticed.
                    r.offset = static_cast<int32_t>(errors);
                    return r;
                };
                expect_same(run(t.data(), n), run(o, m), "uts46", it);
            }
        }
        // The UTS #46 replacement has had its last use, so the stack can be cleared and o, m and
        // pushed taken over for the spoof checker. The counter is not updated for this second
        // replacement.
        lua_settop(L, 0);
        o = marks::ordered_undecomposed(L, t.data(), n, &m, &pushed);
        auto skeleton = [&](const UChar* s, int32_t len) {
            return call([&](UChar* d, int32_t cap, UErrorCode* e, int32_t*) {
                return uspoof_getSkeleton(sc, 0, s, len, d, cap, e);
            });
        };
        expect_same(skeleton(t.data(), n), skeleton(o, m), "skeleton", it);
        for (URestrictionLevel level : {USPOOF_HIGHLY_RESTRICTIVE, USPOOF_MINIMALLY_RESTRICTIVE}) {
            // The level is a setting of the shared checker and stays in force until the next call,
            // so both texts are checked under the same one.
            uspoof_setRestrictionLevel(sc, level);
            UErrorCode s1 = U_ZERO_ERROR, s2 = U_ZERO_ERROR;
            EXPECT_EQ(uspoof_check2(sc, t.data(), n, nullptr, &s1), uspoof_check2(sc, o, m, nullptr, &s2)) << it;
        }
    }
    EXPECT_GT(reordered, 100);
    for (UIDNA* h : handles) uidna_close(h);
    uspoof_close(sc);
}

// The first call, without a buffer, only measures the key. ICU counts the terminating zero byte in
// that size, so the returned vector ends with it.
std::vector<uint8_t> key(const UCollator* c, const UChar* s, int32_t n) {
    std::vector<uint8_t> k(static_cast<size_t>(ucol_getSortKey(c, s, n, nullptr, 0)));
    ucol_getSortKey(c, s, n, k.data(), static_cast<int32_t>(k.size()));
    return k;
}

TEST_F(MarkRuns, IdenticalSortKeysFromTwoKeys) {
    std::mt19937 rng(7215);
    struct setting {
        const char* locale;
        UColAttribute attribute;
        UColAttributeValue value;
    };
    const setting settings[] = {
        {"en", UCOL_STRENGTH, UCOL_IDENTICAL},          {"fr_CA", UCOL_FRENCH_COLLATION, UCOL_ON},
        {"de", UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED}, {"ja", UCOL_CASE_LEVEL, UCOL_ON},
        {"vi", UCOL_CASE_FIRST, UCOL_UPPER_FIRST},      {"el", UCOL_NORMALIZATION_MODE, UCOL_OFF},
    };
    for (const setting& s : settings) {
        UErrorCode st = U_ZERO_ERROR;
        UCollator* c = ucol_open(s.locale, &st);
        ASSERT_TRUE(U_SUCCESS(st)) << s.locale;
        // The attribute is set before the clone is made, so c and q differ in strength alone. For
        // the first setting it is the strength itself, which makes that one the plain case.
        ucol_setAttribute(c, s.attribute, s.value, &st);
        ucol_setStrength(c, UCOL_IDENTICAL);
        UCollator* q = ucol_clone(c, &st);
        ucol_setStrength(q, UCOL_QUATERNARY);
        ASSERT_TRUE(U_SUCCESS(st));
        for (int it = 0; it < 300; ++it) {
            std::vector<UChar> t = random_text(rng);
            const int32_t n = static_cast<int32_t>(t.size());
            lua_settop(L, 0);
            int32_t m;
            bool pushed;
            // The identical level is built from the NFD form of the text, so the canonical
            // ordering is the one that leaves it unchanged.
            const UChar* o = marks::ordered(L, t.data(), n, marks::form::canonical, &m, &pushed);
            std::vector<uint8_t> want = key(c, t.data(), n);
            // The levels up to quaternary come from the original text and the identical level from
            // the ordered one. The key of c also repeats the lower levels, so the sum of both
            // sizes is more than enough room for the joined key.
            std::vector<uint8_t> levels = key(q, t.data(), n), identical = key(c, o, m);
            std::vector<uint8_t> got(levels.size() + identical.size());
            int32_t k = uw::svc::join_identical_level(levels.data(), static_cast<int32_t>(levels.size()),
                                                      identical.data(), static_cast<int32_t>(identical.size()),
                                                      got.data());
            // This has to stop the test, because a negative k would turn into a huge size in the
            // resize below.
            ASSERT_GT(k, 0);
            got.resize(static_cast<size_t>(k));
            // The joined key carries no terminating zero, so ICU's is dropped before comparing.
            want.pop_back();
            EXPECT_EQ(want, got) << s.locale << " #" << it;
        }
        ucol_close(q);
        ucol_close(c);
    }
}

}  // namespace

namespace {

// Expects well-formed UTF-16, as random_text produces, since U8_APPEND_UNSAFE checks nothing. Four
// bytes hold the longest sequence: 0x1E94A takes two units in and four bytes out, 0x0301 one unit
// in and two bytes out.
std::string to_utf8(const std::vector<UChar>& t) {
    std::string out;
    for (size_t i = 0; i < t.size();) {
        UChar32 c;
        U16_NEXT(t.data(), i, t.size(), c);
        char b[4];
        int32_t k = 0;
        U8_APPEND_UNSAFE(b, k, c);
        out.append(b, static_cast<size_t>(k));
    }
    return out;
}

// The forms by name over both representations: the ordered copies (UTF-16
// and UTF-8, the latter with ill-formed bytes between the pieces) give what
// ICU's Normalizer2 gives for the text itself; and a text with a long run is
// one that may have one.
TEST_F(MarkRuns, NormalizationFormsGiveICUsResults) {
    std::mt19937 rng(26);
    UErrorCode st = U_ZERO_ERROR;
    // The order counts: the loop below takes the first two as canonical, the others as
    // compatibility forms, and the last as the one that needs a filter. ICU owns these instances,
    // so they are not closed.
    const UNormalizer2* forms[] = {unorm2_getNFCInstance(&st), unorm2_getNFDInstance(&st), unorm2_getNFKCInstance(&st),
                                   unorm2_getNFKDInstance(&st), unorm2_getNFKCCasefoldInstance(&st)};
    ASSERT_TRUE(U_SUCCESS(st));
    // The random index below is taken modulo 6, so it has to change together with the number of
    // entries here.
    const char* const ill[] = {"\xFF", "\xCC", "\xE0\x80", "\xED\xA0\x80", "\xF0\x9F\x98", "\x80\x80"};
    int reordered = 0;
    for (int it = 0; it < 600; ++it) {
        std::vector<UChar> t = random_text(rng);
        if (it == 0) {
            t = {'a'};
            for (int i = 0; i < 40; ++i) t.insert(t.end(), {0x0345, 0x0301});
        }
        const int32_t n = static_cast<int32_t>(t.size());
        std::string u8 = to_utf8(t);
        if (it % 3 == 1) {
            // ill-formed bytes at random places between characters
            std::string with;
            for (size_t i = 0; i < u8.size(); ++i) {
                // Insertion happens only in front of a byte that starts a character, about one
                // time in sixteen, so no character is split. It also keeps a cut-off sequence
                // ill-formed, because the byte after it is never a continuation byte that could
                // complete it.
                if ((static_cast<uint8_t>(u8[i]) & 0xC0) != 0x80 && rng() % 16 == 0) with += ill[rng() % 6];
                with += u8[i];
            }
            u8 = with;
        }
        if (marks::has_long_run(t.data(), n)) {
            // The quick test may say yes to a text without a long run, but it must not miss one,
            // so only this direction is checked.
            EXPECT_TRUE(marks::may_have_long_run(t.data(), n)) << it;
            if (it % 3 != 1)  // ill-formed bytes end runs
                EXPECT_TRUE(marks::may_have_long_run(reinterpret_cast<const uint8_t*>(u8.data()),
                                                     static_cast<int32_t>(u8.size())))
                    << it;
        }
        for (int k = 0; k < 5; ++k) {
            const UNormalizer2* nz = forms[k];
            marks::form f = k < 2 ? marks::form::canonical : marks::form::compatibility;
            // NFKC_Casefold does more than NFKD: it folds 0x0345 to a letter and removes 0x034F
            // and 0x200D, all of them in pool. That form therefore passes a filter, and the others
            // pass null.
            auto filter = k == 4 ? marks::folds_as_nfkd : nullptr;
            lua_settop(L, 0);
            int32_t m;
            bool pushed;
            const UChar* o = marks::ordered(L, t.data(), n, f, &m, &pushed, filter);
            reordered += pushed;
            auto normalize = [&](const UChar* s, int32_t len) {
                return call([&](UChar* d, int32_t cap, UErrorCode* s2, int32_t*) {
                    return unorm2_normalize(nz, s, len, d, cap, s2);
                });
            };
            expect_same(normalize(t.data(), n), normalize(o, m), "form", it);
            int32_t m8;
            // This overwrites pushed, so reordered counts the UTF-16 replacements alone.
            const char* o8 = marks::ordered_utf8(L, u8.data(), static_cast<int32_t>(u8.size()), f, &m8, &pushed, filter);
            auto normalize8 = [&](const char* s, int32_t len) {
                std::string out;
                icu::StringByteSink<std::string> sink(&out);
                UErrorCode s3 = U_ZERO_ERROR;
                // The C handle points to ICU's C++ Normalizer2 object, and the cast gives access
                // to its UTF-8 method. The sink appends to a string that grows, so no capacity has
                // to be chosen.
                reinterpret_cast<const icu::Normalizer2*>(nz)->normalizeUTF8(0, icu::StringPiece(s, len), sink, nullptr, s3);
                EXPECT_TRUE(U_SUCCESS(s3));
                return out;
            };
            EXPECT_EQ(normalize8(u8.data(), static_cast<int32_t>(u8.size())), normalize8(o8, m8)) << "utf8 form " << k << " #" << it;
        }
    }
    EXPECT_GT(reordered, 500);
}

}  // namespace
