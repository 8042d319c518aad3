// The pattern functions of icu.ustring and icu.utf8: match, find, gsub, gmatch.
//
// Both families run the same matcher (engine.h) over direct cursors: ustrings
// through u16_cursor on their code units, UTF-8 Lua strings through u8_cursor
// on their bytes. Neither is copied or converted.
#include "pattern/functions.h"

#include "pattern/engine.h"
#include "ustring/ustring.h"
#include "utf8/positions.h"

#include <unicode/ustring.h>

#include <new>

namespace uw {
namespace {

using pattern::pattern_state;
using pattern::u16_cursor;
using pattern::u8_cursor;

inline void add_bytes(luaL_Buffer* B, const char* s, size_t l) { uw_addlstring(B, s, l); }

[[noreturn]] void raise_invalid_index(lua_State* L) {
    luaL_error(L, "invalid capture index");
    // luaL_error leaves by a jump or an exception and does not return, but it is declared to
    // return int; the endless loop is what makes [[noreturn]] hold for the compiler.
    for (;;) {}
}

// Length of the range from..to, with a reversed range counted as empty: span(3, 5) is 2, span(5,
// 3) is 0. Callers cast the result to size_t, where a negative length would become huge.
inline int32_t span(int32_t from, int32_t to) { return to > from ? to - from : 0; }

// First occurrence of needle in hay (as Lua's own plain find does it: memchr
// for the first byte, then a comparison), or -1.
int32_t find_bytes(const char* hay, int32_t hn, const char* needle, int32_t nn) {
    // An empty needle matches at once. This must come first, because the code below reads
    // needle[0] and uses nn - 1 as a length.
    if (nn == 0) return 0;
    if (nn > hn) return -1;
    const char* p = hay;
    // Last start at which the needle still fits. With hn = 10 and nn = 3 it is hay + 7, so the
    // first memchr looks at 8 bytes and the comparison cannot run past the end of hay.
    const char* last = hay + (hn - nn);
    while (p <= last) {
        const char* q = static_cast<const char*>(std::memchr(p, needle[0], static_cast<size_t>(last - p + 1)));
        if (!q) return -1;
        if (std::memcmp(q + 1, needle + 1, static_cast<size_t>(nn - 1)) == 0) return static_cast<int32_t>(q - hay);
        p = q + 1;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// The two families.

struct utf8_family {
    using SC = u8_cursor<true>;
    using PC = pattern::u8_pattern_cursor;
    using ms_type = pattern_state<SC>;

    // The callbacks that the matcher and the replacement code are instantiated with: push leaves a
    // slice of the subject on the Lua stack, add appends it to ms.buffer. find_aux sets no buffer,
    // so its path may use push but not add.
    struct text {
        static void push(ms_type& ms, const SC::state& a, const SC::state& b) {
            lua_pushlstring(ms.L, static_cast<const char*>(ms.subject) + a.b, static_cast<size_t>(span(a.b, b.b)));
        }
        static void add(ms_type& ms, const SC::state& a, const SC::state& b) {
            add_bytes(ms.buffer, static_cast<const char*>(ms.subject) + a.b, static_cast<size_t>(span(a.b, b.b)));
        }
    };

    const char* s;
    int32_t sn;
    const char* p;
    int32_t pn;
    // Set on the first use_index call and kept even if that call got no index, so one operation
    // asks for it at most once.
    bool indexed = false;

    // s and p are borrowed from arguments 1 and 2. Both values must stay reachable from Lua for as
    // long as a cursor made from them is in use.
    void read(lua_State* L) {
        s = check_text(L, 1, &sn);
        p = check_text(L, 2, &pn);
    }
    SC subject() const { return SC(s, sn); }
    PC pattern() const { return PC(p, pn); }
    const void* subject_text() const { return s; }

    // A pattern without special characters that is well-formed UTF-8 and holds
    // no U+FFFD matches exactly where its bytes occur.
    bool literal() const {
        const uint8_t* u = reinterpret_cast<const uint8_t*>(p);
        int32_t i = 0;
        while (i < pn) {
            uint8_t b = u[i];
            if (b < 0x80) {
                // strchr also finds the terminating zero of its list, so the extra test of b keeps
                // a zero byte from counting as a special character.
                if (std::strchr("^$*+?.([%-)", b) && b) return false;
                ++i;
                continue;
            }
            UChar32 c;
            U8_NEXT_OR_FFFD(u, i, pn, c);
            if (c == 0xFFFD) return false;
        }
        return true;
    }
    // A match end, where the next seek of a loop will likely go.
    static void note(SC& S) { S.note_position(); }
    // The subject's position index for a seek to init (see utf8/positions.h).
    void prepare(lua_State* L, SC& S, int32_t init) {
        // A short subject, or an init close to the start, is left to plain stepping. A negative
        // init counts from the end, so it qualifies whatever its size.
        if (sn >= utf8::indexed_from && (init > utf8::near_start || init < 0)) use_index(L, S);
    }
    void use_index(lua_State* L, SC& S) {
        if (indexed) return;
        indexed = true;
        if (pattern::utf8_index* ix = utf8::push_index(L, 1, s, sn, lua_upvalueindex(1))) S.use_index(ix);
    }
    // Finds the literal pattern from S's position; on success S moves to the
    // match start and the match end is returned.
    bool find_literal(lua_State* L, SC& S, SC::state* end) {
        int32_t from = S.byte_offset();
        int32_t at = find_bytes(s + from, sn - from, p, pn);
        if (at < 0) return false;
        // A match far away: its position is read from the index (a later
        // search of the same text finds it at once).
        if (at > 4096) use_index(L, S);
        // at was relative to the search start until here, so the 4096 above measures distance
        // travelled, not the offset in the subject. With from = 100 and a hit at 50, at becomes
        // 150.
        at += from;
        S.forward_to(at);
        // A copy walks on to the match end, so S itself stays at the match start, as callers
        // expect.
        SC e = S;
        e.forward_to(at + pn);
        *end = e.save();
        return true;
    }
};

struct ustring_family {
    using SC = u16_cursor;
    using PC = u16_cursor;
    using ms_type = pattern_state<SC>;

    struct text {
        // Builds the new ustring with upvalues 1 and 2 of the running C function. Any function
        // that can reach this, the gmatch step included, must carry the same two values in those
        // slots.
        static void push(ms_type& ms, int32_t a, int32_t b) {
            push_units(ms.L, static_cast<const UChar*>(ms.subject) + a, static_cast<size_t>(span(a, b)),
                       lua_upvalueindex(1), lua_upvalueindex(2));
        }
        static void add(ms_type& ms, int32_t a, int32_t b) {
            // The buffer holds raw UTF-16 units as bytes, so lengths are scaled by sizeof(UChar).
            add_bytes(ms.buffer, reinterpret_cast<const char*>(static_cast<const UChar*>(ms.subject) + a),
                      static_cast<size_t>(span(a, b)) * sizeof(UChar));
        }
    };

    const UChar* s;
    int32_t sn;
    const UChar* p;
    int32_t pn;

    void read(lua_State* L) {
        s = check_ustring(L, 1, lua_upvalueindex(1), &sn);
        p = check_ustring(L, 2, lua_upvalueindex(1), &pn);
    }
    SC subject() const { return SC(s, sn); }
    PC pattern() const { return PC(p, pn); }
    const void* subject_text() const { return s; }

    bool literal() const {
        for (int32_t i = 0; i < pn; ++i) {
            UChar c = p[i];
            // A search by units could hit one half of a surrogate pair in the subject, so a
            // pattern with surrogates goes to the full matcher.
            if (U16_IS_SURROGATE(c)) return false;
            // The range test has to precede strchr, which narrows its argument to char: U+0124
            // would become 0x24 and pass for a dollar sign.
            if (c < 0x80 && std::strchr("^$*+?.([%-)", c) && c) return false;
        }
        return true;
    }
    // This family keeps no position index. The empty prepare and note let the shared templates
    // call both families alike.
    void prepare(lua_State*, SC&, int32_t) {}
    static void note(SC&) {}
    bool find_literal(lua_State*, SC& S, int32_t* end) const {
        int32_t at = S.save();
        if (pn > 0) {
            for (;; ++at) {
                // The limit is one past the last possible start: with sn = 10 and pn = 3 it is 8,
                // and a result above 7 means no match. If at is already beyond that, the limit is
                // at itself, which gives an empty range instead of a reversed one.
                at = pattern::find_unit(s, at, sn - pn + 1 > at ? sn - pn + 1 : at, p[0]);
                if (at > sn - pn) return false;
                if (std::memcmp(s + at + 1, p + 1, static_cast<size_t>(pn - 1) * sizeof(UChar)) == 0) break;
            }
        }
        S.restore(at);
        *end = at + pn;
        return true;
    }
};

// Positions the subject cursor at init (argument 3, 1-based, negative from the end).
template <class F, class SC>
void seek_init(lua_State* L, F& f, SC& S) {
    int32_t init = opt_int32(L, 3, 0);
    // Has to run before the seeks below, since they are what the index speeds up. An init of 0,
    // also the default, leaves the cursor at the start.
    f.prepare(L, S, init);
    if (init > 0) {
        S.seek_index(init - 1);
    } else if (init < 0) {
        S.seek_from_limit(init);
    }
}

// match (find false) and find (find true).
template <class F>
int find_aux(lua_State* L, bool find) {
    F f;
    f.read(L);
    using SC = typename F::SC;
    using PC = typename F::PC;
    SC S = f.subject();
    PC P = f.pattern();
    seek_init(L, f, S);
    typename F::ms_type ms;
    ms.L = L;
    ms.subject = f.subject_text();
    // The shortcut needs a cursor that is not between two halves as well as a literal pattern;
    // otherwise the full matcher decides.
    if (!S.between_halves() && f.literal()) {
        typename SC::state end;
        if (!f.find_literal(L, S, &end)) {
            lua_pushnil(L);
            return 1;
        }
        if (find) {
            // Indexes count from 0 and the end is exclusive, so the start needs + 1 while the end
            // already equals the inclusive 1-based position. A match over 2..5 returns 3 and 5; an
            // empty match at 2 returns 3 and 2.
            lua_pushinteger(L, static_cast<lua_Integer>(S.index()) + 1);
            S.restore(end);
            lua_pushinteger(L, S.index());
            F::note(S);
            return 2;
        }
        F::text::push(ms, S.save(), end);
        return 1;
    }
    if (!pattern::pattern_find<typename F::text>(ms, P, S)) {
        lua_pushnil(L);
        return 1;
    }
    // Saved at once, because the restores below move S away from the match end.
    ms.match_end = S.save();
    F::note(S);
    if (!find) return pattern::push_captures<typename F::text>(ms, S);
    // start and end, then the captures (if any)
    S.restore(ms.match_end);
    lua_pushinteger(L, S.index());
    S.restore(ms.match_start);
    lua_pushinteger(L, static_cast<lua_Integer>(S.index()) + 1);
    // The end was pushed first; this puts the start beneath it, turning 5, 3 into 3, 5.
    lua_insert(L, -2);
    if (ms.level == 0) return 2;
    return 2 + pattern::push_captures<typename F::text>(ms, S);
}

// Pushes the arguments of a replacement function: one per capture slot (a
// position capture or a slot left open gives the empty text).
template <class F>
void push_replacement_args(typename F::ms_type& ms) {
    for (int i = 0; i < ms.level; ++i) {
        const auto& slot = ms.capture[i];
        F::text::push(ms, slot.start, slot.kind == pattern::cap_closed ? slot.end : slot.start);
    }
}

// Appends the text of capture slot l for a template.
template <class F>
void add_capture(typename F::ms_type& ms, int l) {
    // l counts from 0, so %1 arrives as 0. A template that names a capture the pattern does not
    // have raises an error; a position capture or one left open adds nothing.
    if (l >= ms.level) raise_invalid_index(ms.L);
    const auto& slot = ms.capture[l];
    if (slot.kind == pattern::cap_closed) F::text::add(ms, slot.start, slot.end);
}

// Calls the replacement (table or function at argument 3) for the match and
// leaves its value on the stack.
template <class F>
void replacement_value(lua_State* L, typename F::ms_type& ms, int type) {
    if (type == LUA_TTABLE) {
        luaL_checkstack(L, 2, "too many captures");
        F::text::push(ms, ms.match_start, ms.match_end);
        lua_gettable(L, 3);
    } else {
        luaL_checkstack(L, ms.level + 2, "too many captures");
        lua_pushvalue(L, 3);
        push_replacement_args<F>(ms);
        lua_call(L, ms.level, 1);
    }
}

// Upper bound on the number of matches: an empty pattern can match before each unit and once at
// the end, so a text of length 3 gives at most 4. The test avoids overflow at INT32_MAX.
int32_t default_max(int32_t len) { return len == INT32_MAX ? INT32_MAX : len + 1; }

// ---------------------------------------------------------------------------
// icu.utf8

using u8f = utf8_family;

void utf8_replace(lua_State* L, u8f::ms_type& ms) {
    int type = lua_type(L, 3);
    // A number is accepted too; lua_tolstring turns it into a string in its stack slot, which then
    // keeps t alive.
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        size_t l;
        const char* t = lua_tolstring(L, 3, &l);
        luaL_Buffer* B = ms.buffer;
        size_t i = 0;
        while (i < l) {
            const char* pct = static_cast<const char*>(std::memchr(t + i, '%', l - i));
            size_t run = pct ? static_cast<size_t>(pct - (t + i)) : l - i;
            add_bytes(B, t + i, run);
            if (!pct) break;
            // Skips the copied run and the % itself. For "a%1b" the run is 1, i becomes 2 and d is
            // '1'.
            i += run + 1;
            if (i >= l) {
                luaL_addchar(B, '%');  // a lone % at the end stands for itself
                break;
            }
            char d = t[i++];
            if (d == '0') {
                u8f::text::add(ms, ms.match_start, ms.match_end);
            } else if (d >= '1' && d <= '9') {
                add_capture<u8f>(ms, d - '1');
            } else {
                // Any other byte after % stands for itself, so "%%" gives "%". If it begins a
                // multibyte character, the remaining bytes follow with the next run.
                luaL_addchar(B, d);
            }
        }
        return;
    }
    if (type != LUA_TTABLE && type != LUA_TFUNCTION) luaL_argerror(L, 3, "string/function/table expected");
    replacement_value<u8f>(L, ms, type);
    if (!lua_toboolean(L, -1)) {
        // The value has to leave the stack before anything is added, because the buffer expects
        // its own pieces on top. luaL_addvalue below is the exception: it takes the value from the
        // top itself.
        lua_pop(L, 1);
        u8f::text::add(ms, ms.match_start, ms.match_end);
    } else if (lua_isstring(L, -1)) {
        luaL_addvalue(ms.buffer);
    } else {
        lua_pop(L, 1);
    }
}

int utf8_gmatch_step(lua_State* L) {
    using R = pattern::gmatch_record<u8f::PC, u8f::SC>;
    // Upvalues 1 and 2 are the subject and the pattern, held there because the record's cursors
    // point into them.
    R* r = static_cast<R*>(lua_touserdata(L, lua_upvalueindex(3)));
    return pattern::pattern_gmatch_next<u8f::text>(*r, L);
}

// ---------------------------------------------------------------------------
// icu.ustring

using usf = ustring_family;
constexpr int anchor_slot = 5;  // keeps a replacement ustring alive while it is appended

void ustring_replace(lua_State* L, usf::ms_type& ms) {
    int type = lua_type(L, 3);
    if (type == LUA_TUSERDATA) {
        // ustring_gsub has already checked the type of a userdata argument 3, so its units are
        // read here without another check.
        const UChar* t = ustring_units(L, 3);
        int32_t l = ustring_length(L, 3);
        luaL_Buffer* B = ms.buffer;
        const UChar percent = u'%';
        int32_t i = 0;
        while (i < l) {
            int32_t j = i;
            while (j < l && t[j] != u'%') ++j;
            add_bytes(B, reinterpret_cast<const char*>(t + i), static_cast<size_t>(j - i) * sizeof(UChar));
            if (j >= l) break;
            i = j + 1;
            UChar d = i < l ? t[i] : 0;
            if (i < l && d == u'0') {
                ++i;
                usf::text::add(ms, ms.match_start, ms.match_end);
            } else if (i < l && d >= u'1' && d <= u'9') {
                ++i;
                add_capture<usf>(ms, d - u'1');
            } else {
                // The % is kept and i still points at the unit after it, which the next round
                // reads. So "%x" stays "%x" here, where utf8_replace gives "x"; a % at the end is
                // kept as well.
                add_bytes(B, reinterpret_cast<const char*>(&percent), sizeof percent);
            }
        }
        return;
    }
    if (type != LUA_TTABLE && type != LUA_TFUNCTION) luaL_argerror(L, 3, "ustring/function/table expected");
    replacement_value<usf>(L, ms, type);
    if (!lua_toboolean(L, -1)) {
        lua_pop(L, 1);
        usf::text::add(ms, ms.match_start, ms.match_end);
    } else if (has_type(L, -1, lua_upvalueindex(1))) {
        // Moving the value to its fixed slot clears the top of the stack for the buffer and keeps
        // the units reachable while they are copied. lua_objlen is already in bytes, so nothing is
        // scaled.
        lua_replace(L, anchor_slot);
        add_bytes(ms.buffer, static_cast<const char*>(lua_touserdata(L, anchor_slot)), lua_objlen(L, anchor_slot));
    } else {
        luaL_error(L, "replacement function/table must either yield a ustring or nil/false");
    }
}

int ustring_gmatch_step(lua_State* L) {
    using R = pattern::gmatch_record<usf::PC, usf::SC>;
    R* r = static_cast<R*>(lua_touserdata(L, lua_upvalueindex(3)));
    return pattern::pattern_gmatch_next<usf::text>(*r, L);
}

// Leaves a userdata on the stack holding the whole state of an iteration, to be captured as an
// upvalue. The cursors borrow the texts, so the closure must hold those too. It has no metatable,
// so no destructor runs when Lua collects it. ms.L is not set here; the step passes its own state.
template <class F>
typename pattern::gmatch_record<typename F::PC, typename F::SC>* new_record(lua_State* L, const F& f) {
    using R = pattern::gmatch_record<typename F::PC, typename F::SC>;
    R* r = new (lua_newuserdata(L, sizeof(R))) R();
    r->S = f.subject();
    r->P = f.pattern();
    r->ms.subject = f.subject_text();
    r->next_start = r->S.save();
    r->end_reached = 0;
    return r;
}

}  // namespace

int utf8_match(lua_State* L) { return find_aux<u8f>(L, false); }
int utf8_find(lua_State* L) { return find_aux<u8f>(L, true); }

int utf8_gsub(lua_State* L) {
    u8f f;
    f.read(L);
    int32_t max = opt_int32(L, 4, default_max(f.sn));
    // Fixes the stack at four slots before the buffer starts, so its pieces lie above the
    // arguments and index 3 stays valid during replacements.
    lua_settop(L, 4);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    u8f::ms_type ms;
    ms.L = L;
    ms.buffer = &b;
    ms.subject = f.s;
    u8f::SC S = f.subject();
    u8f::PC P = f.pattern();
    int32_t n = max > 0 ? pattern::pattern_gsub<u8f::text>(ms, P, S, [L](u8f::ms_type& m) { utf8_replace(L, m); }, max) : 0;
    // Without a replacement the buffer is dropped and the subject itself is returned, so no new
    // string is made.
    if (n == 0) {
        lua_settop(L, 4);
        lua_pushvalue(L, 1);
    } else {
        luaL_pushresult(&b);
    }
    lua_pushinteger(L, n);
    return 2;
}

int utf8_gmatch(lua_State* L) {
    u8f f;
    f.read(L);
    lua_settop(L, 2);
    new_record(L, f);
    // The closure takes subject, pattern and record as upvalues 1 to 3. Upvalue 1 is thus not what
    // use_index passes on in the other functions, so the step must not call it.
    lua_pushcclosure(L, utf8_gmatch_step, 3);
    return 1;
}

int ustring_match(lua_State* L) { return find_aux<usf>(L, false); }

int ustring_find(lua_State* L) {
    if (!lua_toboolean(L, 4)) return find_aux<usf>(L, true);
    usf f;
    f.read(L);
    u16_cursor S = f.subject();
    seek_init(L, f, S);
    int32_t k0 = S.save();
    // A true fourth argument skips the pattern check and compares units as they are, special
    // characters and surrogates included.
    int32_t k = pattern::find_plain(f.s, k0, f.sn, f.p, f.pn);
    if (k < 0) {
        lua_pushnil(L);
        return 1;
    }
    // k is a 0-based unit offset: k = 2 with a needle of 3 units returns 3 and 5. Widening before
    // the addition avoids overflow.
    lua_pushinteger(L, static_cast<lua_Integer>(k) + 1);
    lua_pushinteger(L, static_cast<lua_Integer>(k) + f.pn);
    return 2;
}

int ustring_gsub(lua_State* L) {
    usf f;
    f.read(L);
    if (lua_type(L, 3) == LUA_TUSERDATA) check_ustring(L, 3, lua_upvalueindex(1));
    int32_t max = opt_int32(L, 4, default_max(f.sn));
    lua_settop(L, 4);
    // Fills slot 5 before the buffer starts, so ustring_replace can overwrite it without touching
    // a buffer piece.
    lua_pushnil(L);  // anchor_slot
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    usf::ms_type ms;
    ms.L = L;
    ms.buffer = &b;
    ms.subject = f.s;
    u16_cursor S = f.subject();
    u16_cursor P = f.pattern();
    int32_t n = max > 0 ? pattern::pattern_gsub<usf::text>(ms, P, S, [L](usf::ms_type& m) { ustring_replace(L, m); }, max) : 0;
    if (n == 0) {
        lua_settop(L, anchor_slot);
        lua_pushvalue(L, 1);
    } else {
        push_buffer_ustring(&b, lua_upvalueindex(1), lua_upvalueindex(2));
    }
    lua_pushinteger(L, n);
    return 2;
}

int ustring_gmatch(lua_State* L) {
    usf f;
    f.read(L);
    lua_settop(L, 2);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, lua_upvalueindex(2));
    new_record(L, f);
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    // The top five values become the upvalues: the two shared ones at 1 and 2, where text::push
    // looks for them, the record at 3 for the step, and subject and pattern at 4 and 5 to keep
    // them alive.
    lua_pushcclosure(L, ustring_gmatch_step, 5);
    return 1;
}

}  // namespace uw
