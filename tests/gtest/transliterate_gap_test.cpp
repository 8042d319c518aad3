// sources: transliterator/gap.cpp
// A transform over the gap buffer (transliterator/gap.h) gives exactly the
// result of the same transform over a plain string, for every transform ICU
// registers, compound and filtered ones, and rule-based transforms whose
// rules read context on either side, copy segments and move the cursor. The
// texts hold surrogate pairs and combining sequences, so the gap comes to lie
// inside them; the buffer starts with no room, so it grows many times.
#include "transliterator/gap.h"

#include <gtest/gtest.h>
#include <unicode/translit.h>
#include <unicode/uenum.h>
#include <unicode/unistr.h>

#include <random>
#include <string>
#include <vector>

using icu::UnicodeString;

namespace {

const char* const samples[] = {
    "Москва Щука ЁЖ, Αθήνα Ὀδυσσεύς ß straße ÆØÅ æøå Crème brûlée",
    "東京 北京 서울 ひらがな カタカナ ｶﾀｶﾅ ＡＢＣ १२३ मुंबई القاهرة עברית",
    "a\xcc\x81\xcc\x96\xcc\x81\xcc\x96 e\xcc\x81 \xf0\x9f\x98\x80\xf0\x9f\x98\x80x\xf0\x90\x90\x80\xf0\x90\x90\xa8 ǅ ﬁ İı",
    "ภาษาไทยง่าย ພາສາລາວ ភាសាខ្មែរ ᠮᠣᠩᠭᠣᠯ ትግርኛ ᏣᎳᎩ ⴰⵎⴰⵣⵉⵖ ܣܘܪܝܝܐ",
    "hello World. THIS is a Title-case test; o'neil mcdonald \\u00E9 \\N{LATIN SMALL LETTER A} &#x41; U+0042",
};

std::string utf8(const UnicodeString& u) {
    std::string s;
    u.toUTF8String(s);
    return s;
}

struct owned_trans {
    UTransliterator* t = nullptr;
    ~owned_trans() {
        if (t) utrans_close(t);
    }
};

// The result over a plain string, as utrans_transUChars gives it. A rule
// whose output holds a cursor takes another path in ICU the first time it is
// applied than later (with other results), so the transform is run over the
// text once before.
UnicodeString plain(const UTransliterator* t, const UnicodeString& text) {
    for (int round = 0;; ++round) {
        UnicodeString s(text);
        reinterpret_cast<const icu::Transliterator*>(t)->transliterate(s);
        if (round == 1) return s;
    }
}

void expect_same(const UTransliterator* t, const UnicodeString& text, const std::string& what) {
    UnicodeString want = plain(t, text);
    for (int32_t room : {0, 1, 1000}) {
        uw::translit::gap_text g;
        ASSERT_TRUE(g.load(text.getBuffer(), text.length(), room));
        UErrorCode st = g.transliterate(*reinterpret_cast<const icu::Transliterator*>(t));
        int32_t n;
        const UChar* out = g.contents(&n);
        UnicodeString got(out, n);
        ASSERT_EQ(U_ZERO_ERROR, st) << what;
        ASSERT_EQ(utf8(want), utf8(got)) << what << " on " << utf8(text);
    }
}

std::vector<std::string> all_ids() {
    std::vector<std::string> ids;
    UErrorCode st = U_ZERO_ERROR;
    UEnumeration* e = utrans_openIDs(&st);
    const char* s;
    int32_t n;
    while ((s = uenum_next(e, &n, &st)) && U_SUCCESS(st)) ids.emplace_back(s, static_cast<size_t>(n));
    uenum_close(e);
    return ids;
}

void open(owned_trans& o, const std::string& id, UTransDirection dir, const char* rules = nullptr) {
    UnicodeString uid = UnicodeString::fromUTF8(id);
    UnicodeString r = rules ? UnicodeString::fromUTF8(rules) : UnicodeString();
    UErrorCode st = U_ZERO_ERROR;
    UParseError pe;
    o.t = utrans_openU(uid.getBuffer(), uid.length(), dir, rules ? r.getBuffer() : nullptr, rules ? r.length() : 0,
                       &pe, &st);
    if (U_FAILURE(st) && o.t) {
        utrans_close(o.t);
        o.t = nullptr;
    }
}

TEST(TransliterateGap, EveryRegisteredTransformOnEverySample) {
    std::vector<std::string> ids = all_ids();
    ASSERT_GT(ids.size(), 100u);
    for (const std::string& id : ids) {
        owned_trans t;
        open(t, id, UTRANS_FORWARD);
        ASSERT_TRUE(t.t) << id;
        for (const char* s : samples) expect_same(t.t, UnicodeString::fromUTF8(s), id);
    }
}

TEST(TransliterateGap, CompoundFilteredAndReversedTransforms) {
    const char* const ids[] = {
        "Any-Latin; Latin-ASCII", "NFD; [:Nonspacing Mark:] Remove; NFC", "[:Cyrillic:] Cyrillic-Latin; Any-Upper",
        "Any-Hex; Hex-Any", "Any-Title", "[^a-z] Any-Name", "Latin-Cyrillic; Cyrillic-Latin",
        "Any-Latin; NFD; [:M:] Remove; NFC; Lower", "Greek-Latin/UNGEGN", "Han-Latin/Names", "Thai-Latin",
        "Any-Publishing", "Any-Null", "[:L:] Remove",
    };
    for (const char* id : ids) {
        for (UTransDirection dir : {UTRANS_FORWARD, UTRANS_REVERSE}) {
            owned_trans t;
            open(t, id, dir);
            if (!t.t && dir == UTRANS_REVERSE) continue;
            ASSERT_TRUE(t.t) << id;
            for (const char* s : samples) expect_same(t.t, UnicodeString::fromUTF8(s), id);
        }
    }
}

// Rules with context before and after the key, cursors, quantifiers, segments
// and anchors, on random texts over their alphabet.
TEST(TransliterateGap, RulesThatReadContextAndMoveTheCursor) {
    const char* const rule_sets[] = {
        "a { b > x; b } c > y; abc > w; ab > z;",
        "x { a b c } y > Q; abcd > R; a > S;",
        "[aeiou] { n > N; n } [aeiou] > M; nn > |n;",
        "a+ > A; b* c > C; ([ab]) c > D $1;",
        "^a > S; a $ > E; a > a;",
        "([a-c]+) d > $1 $1; e > ee | f; (x)(y) > $2 $1 $2;",
        "$v = [aeiou]; $c = [b-df-hj-np-tv-z]; $v { $c } $v > '-'; $c $c > '='; ",
        "a > b; b > c; c > a; ::Any-Upper; B > bb;",
        "::NFD; \\u0301 > \\'; ::NFC; e > E;",
        "a } b+ c > X; x* { y > Y; ab* > Z;",
        "abcdefghij > '0'; abcdefg > '1'; abc > '2'; a > '3';",
        "ab > ba; ba > ab | a; o > @@@|o;",
        "n > |@@nn; u > yy@@|;",
        "\\U0001F600 > x; x > \\U0001F600\\U0001F600; y > | \\U0001F601;",
    };
    std::mt19937 rng(24);
    const std::vector<std::string> alphabet = {"a", "b", "c", "d", "e", "i", "n", "o", "u", "x", "y", "z", " ",
                                               "\xcc\x81", "\xf0\x9f\x98\x80"};
    for (const char* r : rule_sets) {
        owned_trans t;
        open(t, "test", UTRANS_FORWARD, r);
        ASSERT_TRUE(t.t) << r;
        for (int k = 0; k < 60; ++k) {
            std::string s;
            size_t len = 1 + rng() % 80;
            for (size_t i = 0; i < len; ++i) s += alphabet[rng() % alphabet.size()];
            expect_same(t.t, UnicodeString::fromUTF8(s), r);
        }
    }
}

TEST(TransliterateGap, LongTexts) {
    const char* const ids[] = {"Any-Latin; Latin-ASCII", "Any-Hex", "NFD", "NFC", "Any-Upper",
                               "Latin-ASCII", "Any-Title", "Han-Latin", "Thai-Latin", "Hex-Any"};
    const char* const units[] = {"Щука ", "é", "ß", "a\xcc\x81\xcc\x96", "\xf0\x9f\x98\x80", "ภาษาไทย ", "東京 ", "\\u00E9"};
    for (const char* id : ids) {
        owned_trans t;
        open(t, id, UTRANS_FORWARD);
        ASSERT_TRUE(t.t) << id;
        UnicodeString text;
        for (int i = 0; i < 400; ++i) text.append(UnicodeString::fromUTF8(units[i % 8]));
        expect_same(t.t, text, id);
    }
    // Rules that copy segments build their output at the end of the text; a
    // transform that inserts there grows the tail past the size it is merged at.
    const char* const rule_sets[] = {"([a-z]) > $1 $1;", "(x)(y) > $2 $1 $2; e > ee | f;", "a } $ > bcd;",
                                     "a > b c d e f g h; ::Any-Hex;"};
    for (const char* r : rule_sets) {
        owned_trans t;
        open(t, "test", UTRANS_FORWARD, r);
        ASSERT_TRUE(t.t) << r;
        UnicodeString text;
        for (int i = 0; i < 3000; ++i) text.append(UnicodeString::fromUTF8(i % 7 ? "xyea" : "\xf0\x9f\x98\x80"));
        expect_same(t.t, text, r);
    }
}

// The buffer itself, with its gap and its tail placed inside a surrogate
// pair: every read across them gives the text a plain string holds.
class probe : public uw::translit::gap_text {
public:
    using gap_text::getChar32At;
    using gap_text::getCharAt;
    using gap_text::getLength;
};

TEST(TransliterateGap, ReadsAcrossTheGapAndTheTail) {
    const UnicodeString text = UnicodeString::fromUTF8("a\xf0\x9f\x98\x80" "b\xf0\x90\x90\x80" "c");
    for (int32_t cut = 0; cut <= text.length(); ++cut) {
        probe g;
        ASSERT_TRUE(g.load(text.getBuffer(), text.length(), 0));
        UnicodeString plain(text);
        // The gap goes to `cut` (an empty replacement there), then text is
        // added at the end, which goes to the tail.
        g.handleReplaceBetween(cut, cut, UnicodeString());
        g.handleReplaceBetween(g.getLength(), g.getLength(), UnicodeString::fromUTF8("\xf0\x9f\x98\x81"));
        plain.append(UnicodeString::fromUTF8("\xf0\x9f\x98\x81"));
        g.handleReplaceBetween(cut, cut, UnicodeString(u"x"));
        plain.insert(cut, u'x');
        ASSERT_EQ(plain.length(), g.getLength());
        for (int32_t i = -1; i <= plain.length(); ++i) {
            EXPECT_EQ(plain.charAt(i), g.getCharAt(i)) << cut << " " << i;
            EXPECT_EQ(plain.char32At(i), g.getChar32At(i)) << cut << " " << i;
        }
        for (int32_t a = 0; a <= plain.length(); ++a) {
            for (int32_t b = a; b <= plain.length(); ++b) {
                UnicodeString x, y;
                plain.extractBetween(a, b, x);
                g.extractBetween(a, b, y);
                EXPECT_EQ(x, y) << cut << " " << a << " " << b;
            }
        }
        // A copy from across the gap to the end, and one back to the start.
        g.copy(1, 5, g.getLength());
        plain.copy(1, 5, plain.length());
        g.copy(g.getLength() - 3, g.getLength(), 0);
        plain.copy(plain.length() - 3, plain.length(), 0);
        int32_t n;
        const UChar* out = g.contents(&n);
        EXPECT_EQ(plain, UnicodeString(out, n)) << cut;
    }
}

}  // namespace
