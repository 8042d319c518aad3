// sources:
// The direct cursors against ICU's character iterators.
//
// The matcher runs over u16_cursor and u8_cursor in the module and over
// icu_cursor (a UCharIterator) here: for many generated patterns and subjects,
// ill-formed UTF-8 and lone surrogates included, find, gmatch and gsub must
// give the same results, indexes and errors over both. The cursor primitives
// are also compared step by step, states included.
#include "pattern/engine.h"
#include "utf8/compare.h"

#include <gtest/gtest.h>
#include <lua.hpp>
#include <unicode/ustring.h>

#include <cstdio>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

using namespace uw::pattern;

namespace {

// ---------------------------------------------------------------------------
// Running the engine under pcall (errors are longjmps: nothing here has a
// destructor while Lua code runs).

template <class SC, bool Utf8>
int32_t offset_of(const typename SC::state& st) {
    // ICU's UTF-8 iterator state is the byte offset shifted left by one, with the low bit set
    // between the two surrogates of a supplementary code point. The shift drops that bit, so state
    // 9 gives byte 4. A UTF-16 state is the unit index itself.
    if constexpr (std::is_same_v<SC, icu_cursor>) {
        return Utf8 ? static_cast<int32_t>(st >> 1) : static_cast<int32_t>(st);
    } else {
        return SC::offset(st);
    }
}

// The text policy handed to the engine as T: it turns cursor states into byte ranges of
// ms.subject. Both cursor families go through it, so their captures come out as comparable raw
// bytes.
template <class SC, bool Utf8>
struct text {
    // Offsets count bytes in UTF-8 and 16-bit units in UTF-16; multiplying by this gives bytes in
    // both cases.
    static constexpr int unit = Utf8 ? 1 : 2;
    static const char* at(pattern_state<SC>& ms, int32_t off) { return static_cast<const char*>(ms.subject) + off * unit; }
    static size_t len(const typename SC::state& a, const typename SC::state& b) {
        int32_t x = offset_of<SC, Utf8>(a), y = offset_of<SC, Utf8>(b);
        // A range whose end is not past its start is empty; without the test the negative
        // difference would wrap to a huge size_t. UTF-16 offsets 3 and 5 give 4 bytes.
        return y > x ? static_cast<size_t>(y - x) * unit : 0;
    }
    static void push(pattern_state<SC>& ms, const typename SC::state& a, const typename SC::state& b) {
        lua_pushlstring(ms.L, at(ms, offset_of<SC, Utf8>(a)), len(a, b));
    }
    // Appends to ms.buffer, so the buffer must be set before the engine runs; run_case does that
    // in its gsub branch.
    static void add(pattern_state<SC>& ms, const typename SC::state& a, const typename SC::state& b) {
        luaL_addlstring(ms.buffer, at(ms, offset_of<SC, Utf8>(a)), len(a, b));
    }
};

template <class C, bool Utf8>
C make_cursor(const std::string& bytes) {
    // UTF-16 text also travels as bytes in a std::string, hence the casts and the halved size: 6
    // bytes make a cursor over 3 units.
    if constexpr (std::is_same_v<C, icu_cursor>) {
        return Utf8 ? icu_cursor::utf8(bytes.data(), static_cast<int32_t>(bytes.size()))
                    : icu_cursor::utf16(reinterpret_cast<const UChar*>(bytes.data()),
                                        static_cast<int32_t>(bytes.size() / 2));
    } else if constexpr (Utf8) {
        return C(bytes.data(), static_cast<int32_t>(bytes.size()));
    } else {
        return C(reinterpret_cast<const UChar*>(bytes.data()), static_cast<int32_t>(bytes.size() / 2));
    }
}

enum mode { mode_find, mode_gmatch, mode_gsub };

// Holds pointers, not strings, so a longjmp can skip it without leaking; the strings belong to
// differential and outlive the call. init is the start position for find and the replacement limit
// for gsub, and gmatch ignores it.
struct test_case {
    const std::string* subject;
    const std::string* pattern;
    int32_t init;
    mode what;
};

// A small fixed description buffer (trivially destructible).
struct out {
    char buf[16384];
    size_t n = 0;
    void put(const char* s, size_t l) {
        // Output beyond the buffer is dropped silently, so a comparison covers at most the first
        // 16384 bytes of a description.
        for (size_t i = 0; i < l && n < sizeof buf; ++i) buf[n++] = s[i];
    }
    void put(const char* s) { put(s, std::strlen(s)); }
    void num(long long v) {
        char t[32];
        std::snprintf(t, sizeof t, "%lld", v);
        put(t);
    }
    // Writes two lowercase digits per byte, so zero bytes and ill-formed sequences stay readable:
    // byte E9 becomes "e9".
    void hex(const char* s, size_t l) {
        static const char digits[] = "0123456789abcdef";
        for (size_t i = 0; i < l; ++i) {
            char t[2] = {digits[(static_cast<unsigned char>(s[i]) >> 4) & 15], digits[s[i] & 15]};
            put(t, 2);
        }
    }
    // Describes and pops the k values on top of the stack.
    void values(lua_State* L, int k) {
        // Goes from the deepest of the k values to the top, so captures appear in the order they
        // were pushed. Nothing is pushed inside the loop, which keeps the negative indexes valid
        // until the final pop.
        for (int i = -k; i < 0; ++i) {
            // The type is tested first because lua_tolstring would turn a number into a string in
            // place, and a position could no longer be told from a text.
            if (lua_type(L, i) == LUA_TNUMBER) {
                put(" #");
                num(static_cast<long long>(lua_tonumber(L, i)));
            } else {
                size_t l;
                const char* s = lua_tolstring(L, i, &l);
                put(" '");
                hex(s, l);
            }
        }
        lua_pop(L, k);
    }
};

// Runs one case as a Lua C function: takes the test_case as light userdata and returns a string
// describing the outcome. Errors raised by the engine leave through longjmp and are caught by the
// lua_pcall in run.
template <class PC, class SC, bool Utf8>
int run_case(lua_State* L) {
    using T = text<SC, Utf8>;
    const test_case& tc = *static_cast<const test_case*>(lua_touserdata(L, 1));
    // The description lives in a userdata, so the collector frees it even when an error jumps out
    // of this function.
    out& o = *static_cast<out*>(lua_newuserdata(L, sizeof(out)));
    // lua_newuserdata returns raw memory and no constructor runs, so the member initializer of n
    // has no effect here.
    o.n = 0;
    int out_slot = lua_gettop(L);
    if (tc.what == mode_find) {
        SC S = make_cursor<SC, Utf8>(*tc.subject);
        PC P = make_cursor<PC, Utf8>(*tc.pattern);
        // Positions follow Lua: init 3 seeks to index 2, a negative init counts back from the end,
        // and 0 leaves the cursor at the start.
        if (tc.init > 0) {
            S.seek_index(tc.init - 1);
        } else if (tc.init < 0) {
            S.seek_from_limit(tc.init);
        }
        pattern_state<SC> ms;
        ms.L = L;
        ms.subject = tc.subject->data();
        if (!pattern_find<T>(ms, P, S)) {
            o.put("nil");
        } else {
            // On success the cursor stands at the end of the match, so that state is saved before
            // moving back to read the start index. The 0-based exclusive end equals the 1-based
            // inclusive one: indexes 1 to 4 print "at 2-4", and an empty match at index 1 prints
            // "at 2-1".
            ms.match_end = S.save();
            S.restore(ms.match_start);
            o.put("at ");
            o.num(S.index() + 1);
            S.restore(ms.match_end);
            o.put("-");
            o.num(S.index());
            o.values(L, push_captures<T>(ms, S));
        }
    } else if (tc.what == mode_gmatch) {
        using R = gmatch_record<PC, SC>;
        // The record is built inside a userdata, as it must stay at one address across the steps;
        // its destructor is not run.
        R* r = new (lua_newuserdata(L, sizeof(R))) R();
        r->S = make_cursor<SC, Utf8>(*tc.subject);
        r->P = make_cursor<PC, Utf8>(*tc.pattern);
        r->ms.subject = tc.subject->data();
        // Iteration begins at the subject's first position; init plays no part in this mode.
        r->next_start = r->S.save();
        r->end_reached = 0;
        // The step cap bounds the output of patterns that match at many positions, and stops both
        // runs at the same step. When iteration ends earlier, the last bar marks the end: three
        // matches give four bars.
        for (int step = 0; step < 40; ++step) {
            int k = pattern_gmatch_next<T>(*r, L);
            o.put(" |");
            if (k == 0) break;
            o.values(L, k);
        }
    } else {
        SC S = make_cursor<SC, Utf8>(*tc.subject);
        PC P = make_cursor<PC, Utf8>(*tc.pattern);
        pattern_state<SC> ms;
        ms.L = L;
        ms.subject = tc.subject->data();
        // A luaL_Buffer may keep pieces on the Lua stack, so the replacement below appends to it
        // and leaves nothing of its own on the stack.
        luaL_Buffer b;
        luaL_buffinit(L, &b);
        ms.buffer = &b;
        // Makes each replacement show its captures: a match "ab" with a closed capture "b"
        // followed by one of another kind is written as "{ab|b~}". Text is copied for cap_closed
        // alone.
        auto repl = [](pattern_state<SC>& m) {
            luaL_addchar(m.buffer, '{');
            T::add(m, m.match_start, m.match_end);
            for (int i = 0; i < m.level; ++i) {
                luaL_addchar(m.buffer, m.capture[i].kind == cap_closed ? '|' : '~');
                if (m.capture[i].kind == cap_closed) T::add(m, m.capture[i].start, m.capture[i].end);
            }
            luaL_addchar(m.buffer, '}');
        };
        // A positive init limits the number of replacements; otherwise 1000 is well above what a
        // subject of at most 60 tokens can need.
        int32_t max = tc.init <= 0 ? 1000 : tc.init;
        int32_t n = pattern_gsub<T>(ms, P, S, repl, max);
        luaL_pushresult(&b);
        o.num(n);
        o.values(L, 1);
    }
    // The string is copied out before its userdata leaves the stack; in the other order the
    // collector could free o.buf while it is being read.
    lua_pushlstring(L, o.buf, o.n);
    lua_remove(L, out_slot);
    return 1;
}

// Runs a case under lua_pcall and returns its description, or the error message with a prefix. C++
// strings may be used here because a longjmp stops at lua_pcall and never crosses this frame.
template <class PC, class SC, bool Utf8>
std::string run(lua_State* L, const test_case& tc) {
    // The extra parentheses keep the commas of the template arguments from splitting the macro's
    // arguments.
    lua_pushcfunction(L, (run_case<PC, SC, Utf8>));
    lua_pushlightuserdata(L, const_cast<test_case*>(&tc));
    int rc = lua_pcall(L, 1, 1, 0);
    size_t l;
    const char* s = lua_tolstring(L, -1, &l);
    // The explicit length keeps embedded zero bytes. The copy comes before the pop, since s is
    // valid only while the value is on the stack.
    std::string r = (rc ? "error: " : "") + std::string(s ? s : "?", s ? l : 1);
    lua_pop(L, 1);
    return r;
}

// ---------------------------------------------------------------------------
// Generated texts.

std::string utf16_bytes(const std::u16string& u) {
    return std::string(reinterpret_cast<const char*>(u.data()), u.size() * 2);
}

// UTF-8 never needs more UTF-16 units than it has bytes, so size + 1 leaves room for the
// terminator too. A failed conversion yields an empty text.
std::u16string to_utf16(const std::string& utf8) {
    std::u16string u(utf8.size() + 1, u'\0');
    int32_t len = 0;
    UErrorCode st = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar*>(u.data()), static_cast<int32_t>(u.size()), &len, utf8.data(),
                  static_cast<int32_t>(utf8.size()), &st);
    u.resize(U_SUCCESS(st) ? len : 0);
    return u;
}

// Repeated entries act as weights, making quantifiers and parentheses more frequent. Incomplete
// items such as "[" or "%b" lead to malformed patterns, whose error messages are compared as well.
const std::vector<std::string> pattern_tokens = {
    "a", "b", "x", ".", "%a", "%A", "%!a", "%!A", "%d", "%s", "%w", "%z", "%!l", "%%", "%.", "[ab]", "[^a]",
    "[%a-]", "[a-c]", "[c-a]", "[]", "[^]", "[%!a]", "[%!]", "[%S]", "*", "+", "-", "?", "*", "+", "-", "?",
    "(", ")", "()", "(", ")", "%1", "%2", "%0", "%b()", "%bab", "%f[%a]", "%f[^a]", "%f[%S]", "%f", "$", "^",
    "%", "%!", "[", "]", "%b", "1", " ", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "[\xC3\xA9-\xE4\xB8\xAD]",
    "%!\xC3\xA9", "[^%!a]", "%!Z", "%Z",
};
// The last token is a genuine U+FFFD, the value ICU's iterator also returns for ill-formed bytes:
// same code point, different byte width.
const std::vector<std::string> subject_tokens = {
    "a", "b", "ab", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", " ", "(", ")", "1", "x", "$", "%", "\xEF\xBF\xBD",
};
// Ill-formed UTF-8 (a lone continuation byte, C0, a truncated sequence, an
// encoded surrogate, a value above U+10FFFF, FF, a truncated emoji).
const std::vector<std::string> bad_utf8 = {
    "\x80", "\xC0", "\xE1\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", "\xF0\x9F\x98",
};
// Drawn one after the other, a lead and the trail DC00 join into a valid pair, so both lone and
// paired surrogates occur.
const std::vector<std::u16string> bad_utf16 = {u"\xD800", u"\xDC00", u"\xDBFF"};

struct generator {
    // The fixed seed makes each new generator repeat the same sequence, so a failing case comes
    // back on the next run.
    std::mt19937 rng{12345};
    // Returns 0 to n - 1; n must be positive, as the remainder by zero is undefined.
    int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

    // Mixes valid tokens and family-specific ill-formed ones.
    std::string utf8_text(const std::vector<std::string>& tokens, int max_tokens) {
        std::string s;
        // The count runs from 0 to max_tokens inclusive, so empty patterns and subjects are
        // generated too.
        int k = pick(max_tokens + 1);
        for (int i = 0; i < k; ++i)
            s += pick(6) == 0 ? bad_utf8[pick(static_cast<int>(bad_utf8.size()))] : tokens[pick(static_cast<int>(tokens.size()))];
        return s;
    }
    std::string utf16_text(const std::vector<std::string>& tokens, int max_tokens) {
        std::u16string s;
        int k = pick(max_tokens + 1);
        for (int i = 0; i < k; ++i)
            s += pick(6) == 0 ? bad_utf16[pick(static_cast<int>(bad_utf16.size()))]
                              : to_utf16(tokens[pick(static_cast<int>(tokens.size()))]);
        return utf16_bytes(s);
    }
    int32_t init() {
        // Includes positions far outside short subjects on both sides, so clamping in the seeks is
        // compared as well.
        static const int32_t inits[] = {0, 1, 2, 3, 4, 5, -1, -2, -3, -4, 6, 100, -100};
        return inits[pick(sizeof inits / sizeof inits[0])];
    }
};

class lua_fixture : public ::testing::Test {
protected:
    void SetUp() override { L = luaL_newstate(); }
    void TearDown() override { lua_close(L); }
    lua_State* L = nullptr;
};

std::string show(const std::string& s) {
    std::string r;
    // Room for exactly a backslash, two hex digits and the terminator; c is unsigned, so it never
    // prints more than two digits.
    char t[4];
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F) {
            r += static_cast<char>(c);
        } else {
            std::snprintf(t, sizeof t, "\\%02X", c);
            r += t;
        }
    }
    return r;
}

template <bool Utf8, class PC, class SC>
void differential(lua_State* L, int cases) {
    generator g;
    int matched = 0;
    for (int i = 0; i < cases; ++i) {
        std::string pat = Utf8 ? g.utf8_text(pattern_tokens, 6) : g.utf16_text(pattern_tokens, 6);
        int max_tokens = i % 7 == 0 ? 60 : 10;  // some long enough for the block-wise scans
        std::string subj = Utf8 ? g.utf8_text(subject_tokens, max_tokens) : g.utf16_text(subject_tokens, max_tokens);
        // The mode cycles with period 3 and long subjects come with period 7, so every mode gets
        // long ones: i = 0 is a find, 7 a gmatch, 14 a gsub.
        test_case tc{&subj, &pat, g.init(), static_cast<mode>(i % 3)};
        std::string ref = run<icu_cursor, icu_cursor, Utf8>(L, tc);
        std::string got = run<PC, SC, Utf8>(L, tc);
        ASSERT_EQ(ref, got) << "mode " << tc.what << " init " << tc.init << " pattern '" << show(pat)
                            << "' subject '" << show(subj) << "'";
        if (ref.rfind("error", 0) != 0 && ref != "nil") ++matched;
    }
    // The generator must reach matches, not only errors and failures.
    EXPECT_GT(matched, cases / 5);
}

TEST_F(lua_fixture, utf8_cursor_matches_like_icu_iterator) {
    differential<true, u8_pattern_cursor, u8_cursor<true>>(L, 150000);
}

TEST_F(lua_fixture, utf16_cursor_matches_like_icu_iterator) {
    differential<false, u16_cursor, u16_cursor>(L, 150000);
}

// The primitives, step by step: values returned and states reached.
template <class D>
uint32_t raw_state(const D& d) {
    // Brings a state into ICU's form so that it can be compared with ref.save(): a UTF-16 state
    // already is the index, while the other cursor converts its own through D::raw.
    if constexpr (std::is_same_v<D, u16_cursor>) {
        return static_cast<uint32_t>(d.save());
    } else {
        return D::raw(d.save());
    }
}

// Applies the same random operations to an ICU cursor and to D over one text, comparing the
// returned value and the saved state after every step, so a difference shows at the operation that
// caused it.
template <bool Utf8, class D>
void primitive_walk(int rounds) {
    generator g;
    for (int r = 0; r < rounds; ++r) {
        std::string t = Utf8 ? g.utf8_text(subject_tokens, 8) : g.utf16_text(subject_tokens, 8);
        icu_cursor ref = make_cursor<icu_cursor, Utf8>(t);
        D got = make_cursor<D, Utf8>(t);
        std::vector<icu_cursor::state> ref_states;
        std::vector<typename D::state> got_states;
        std::string trace;
        for (int step = 0; step < 30; ++step) {
            // Operations 9 and 10 are the unit steps, which exist here for UTF-8 alone; UTF-16
            // draws from 0 to 8.
            int op = g.pick(Utf8 ? 11 : 9);
            int32_t a = 0, b = 0;
            switch (op) {
                case 0: a = ref.current(); b = got.current(); break;
                case 1: a = ref.next(); b = got.next(); break;
                case 2: a = ref.previous(); b = got.previous(); break;
                case 3: a = ref.has_next(); b = got.has_next(); break;
                case 4: a = ref.has_previous(); b = got.has_previous(); break;
                case 5: a = ref.index(); b = got.index(); break;
                case 6: {
                    // Ranges from -2 to 9, so seeks before the start and past the end of short
                    // texts occur.
                    int32_t k = g.pick(12) - 2;
                    trace += "(" + std::to_string(k) + ")";
                    ref.seek_index(k);
                    got.seek_index(k);
                    break;
                }
                case 7: {
                    // Ranges from 1 down to -10, which includes the non-negative offsets 0 and 1.
                    int32_t k = -g.pick(12) + 1;
                    trace += "(" + std::to_string(k) + ")";
                    ref.seek_from_limit(k);
                    got.seek_from_limit(k);
                    break;
                }
                case 8:
                    // Both vectors grow together, so index k names the same moment in each. With
                    // nothing saved yet, the step saves instead of restoring.
                    if (!ref_states.empty() && g.pick(2)) {
                        size_t k = static_cast<size_t>(g.pick(static_cast<int>(ref_states.size())));
                        trace += "(restore " + std::to_string(ref_states[k]) + ")";
                        a = ref.restore(ref_states[k]);
                        b = got.restore(got_states[k]);
                    } else {
                        ref_states.push_back(ref.save());
                        got_states.push_back(got.save());
                    }
                    break;
                case 9:
                    // The branch is discarded for UTF-16, so D needs no unit_next there.
                    if constexpr (Utf8) {
                        a = ref.unit_next();
                        b = got.unit_next();
                    }
                    break;
                case 10:
                    if constexpr (Utf8) {
                        a = ref.unit_previous();
                        b = got.unit_previous();
                    }
                    break;
            }
            trace += " " + std::to_string(op) + "=" + std::to_string(a);
            ASSERT_EQ(a, b) << "text '" << show(t) << "' ops" << trace;
            // Seeks and saves leave a and b at 0, so for them this state comparison is the real
            // check.
            ASSERT_EQ(ref.save(), raw_state(got)) << "text '" << show(t) << "' ops" << trace;
        }
    }
}

TEST(cursor_primitives, utf8_cursor_steps_like_icu_iterator) { primitive_walk<true, u8_cursor<true>>(40000); }

TEST(cursor_primitives, utf16_cursor_steps_like_icu_iterator) { primitive_walk<false, u16_cursor>(40000); }

// Counting UTF-16 units of UTF-8 text (block-wise over ASCII runs) against the
// iterator's own count, at every position the iterator reaches.
TEST(utf8_units, counts_like_icu_iterator) {
    generator g;
    // Runs of 1, 36 and 70 ASCII bytes, mixed with other tokens, so runs start and end at varying
    // offsets.
    const std::string runs[] = {"a", "abcdefghijklmnopqrstuvwxyz0123456789", std::string(70, 'x')};
    for (int r = 0; r < 4000; ++r) {
        std::string t;
        for (int k = g.pick(12); k > 0; --k) {
            t += g.pick(2) ? runs[g.pick(3)] : g.utf8_text(subject_tokens, 3);
        }
        const uint8_t* u = reinterpret_cast<const uint8_t*>(t.data());
        UCharIterator it;
        uiter_setUTF8(&it, t.data(), static_cast<int32_t>(t.size()));
        for (;;) {
            int32_t index = it.getIndex(&it, UITER_CURRENT);
            // uiter_next32 moves by whole code points, so the shift yields a sequence boundary:
            // after a two-byte and a four-byte character, byte 6 goes with index 3.
            int32_t byte = static_cast<int32_t>(uiter_getState(&it) >> 1);
            ASSERT_EQ(index, utf8_units(u, 0, byte)) << show(t);
            // The check above comes before the move, so the end position, and position 0 of an
            // empty text, are covered too.
            if (uiter_next32(&it) < 0) break;
        }
    }
}

// utf8 ordering against u_strCompareIter over two UTF-8 iterators.
TEST(utf8_order, compares_like_icu_iterators) {
    generator g;
    for (int r = 0; r < 40000; ++r) {
        std::string a = g.utf8_text(subject_tokens, 4), b = g.utf8_text(subject_tokens, 4);
        // Makes a a prefix of b in about a third of the rounds, a case where the lengths decide;
        // if b was empty, the two are equal.
        if (g.pick(3) == 0) b = a + b;
        UCharIterator ia, ib;
        uiter_setUTF8(&ia, a.data(), static_cast<int32_t>(a.size()));
        uiter_setUTF8(&ib, b.data(), static_cast<int32_t>(b.size()));
        // The true asks for code point order, in which U+1F600 sorts after U+FFFD; by code units
        // its lead D83D would sort before.
        int ref = u_strCompareIter(&ia, &ib, true);
        int got = uw::utf8::compare(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()));
        // ICU's result is reduced to its sign, so compare has to return exactly -1, 0 or 1.
        ASSERT_EQ((ref > 0) - (ref < 0), got) << "'" << show(a) << "' '" << show(b) << "'";
    }
}

}  // namespace
