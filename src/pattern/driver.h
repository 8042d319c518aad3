// The Lua-facing steps that every string type's pattern functions share:
// match, find, gsub and gmatch of a family (the type's subject and pattern
// cursors, how its text is read, pushed and appended, and how its literal
// patterns are found), over the matcher of engine.h. The string modules
// define their families and their Lua functions over these.
#pragma once

#include "pattern/engine.h"

#include <cstring>
#include <new>

namespace uw::pattern {

inline void add_bytes(luaL_Buffer* B, const char* s, size_t l) { uw_addlstring(B, s, l); }

[[noreturn]] inline void raise_invalid_index(lua_State* L) {
    luaL_error(L, "invalid capture index");
    for (;;) {}
}

inline int32_t span(int32_t from, int32_t to) { return to > from ? to - from : 0; }

// First occurrence of needle in hay (as Lua's own plain find does it: memchr
// for the first byte, then a comparison), or -1.
inline int32_t find_bytes(const char* hay, int32_t hn, const char* needle, int32_t nn) {
    if (nn == 0) return 0;
    if (nn > hn) return -1;
    const char* p = hay;
    const char* last = hay + (hn - nn);
    while (p <= last) {
        const char* q = static_cast<const char*>(std::memchr(p, needle[0], static_cast<size_t>(last - p + 1)));
        if (!q) return -1;
        if (std::memcmp(q + 1, needle + 1, static_cast<size_t>(nn - 1)) == 0) return static_cast<int32_t>(q - hay);
        p = q + 1;
    }
    return -1;
}

// Positions the subject cursor at init (argument 3, 1-based, negative from the end).
template <class F, class SC>
void seek_init(lua_State* L, F& f, SC& S) {
    int32_t init = opt_int32(L, 3, 0);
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
    if (!S.between_halves() && f.literal()) {
        typename SC::state end;
        if (!f.find_literal(L, S, &end)) {
            lua_pushnil(L);
            return 1;
        }
        if (find) {
            lua_pushinteger(L, static_cast<lua_Integer>(S.index()) + 1);
            S.restore(end);
            lua_pushinteger(L, S.index());
            F::note(S);
            return 2;
        }
        F::text::push(ms, S.save(), end);
        return 1;
    }
    if (!pattern_find<typename F::text>(ms, P, S)) {
        lua_pushnil(L);
        return 1;
    }
    ms.match_end = S.save();
    F::note(S);
    if (!find) return push_captures<typename F::text>(ms, S);
    // start and end, then the captures (if any)
    S.restore(ms.match_end);
    lua_pushinteger(L, S.index());
    S.restore(ms.match_start);
    lua_pushinteger(L, static_cast<lua_Integer>(S.index()) + 1);
    lua_insert(L, -2);
    if (ms.level == 0) return 2;
    return 2 + push_captures<typename F::text>(ms, S);
}

// Pushes the arguments of a replacement function: one per capture slot (a
// position capture or a slot left open gives the empty text).
template <class F>
void push_replacement_args(typename F::ms_type& ms) {
    for (int i = 0; i < ms.level; ++i) {
        const auto& slot = ms.capture[i];
        F::text::push(ms, slot.start, slot.kind == cap_closed ? slot.end : slot.start);
    }
}

// Appends the text of capture slot l for a template.
template <class F>
void add_capture(typename F::ms_type& ms, int l) {
    if (l >= ms.level) raise_invalid_index(ms.L);
    const auto& slot = ms.capture[l];
    if (slot.kind == cap_closed) F::text::add(ms, slot.start, slot.end);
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

inline int32_t default_max(int32_t len) { return len == INT32_MAX ? INT32_MAX : len + 1; }

template <class F>
gmatch_record<typename F::PC, typename F::SC>* new_record(lua_State* L, const F& f) {
    using R = gmatch_record<typename F::PC, typename F::SC>;
    R* r = new (lua_newuserdata(L, sizeof(R))) R();
    r->S = f.subject();
    r->P = f.pattern();
    r->ms.subject = f.subject_text();
    r->next_start = r->S.save();
    r->end_reached = 0;
    return r;
}

}  // namespace uw::pattern
