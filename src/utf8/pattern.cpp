// The pattern functions of icu.utf8 (match, find, gsub, gmatch) over UTF-8
// Lua strings: the matcher runs on a direct cursor over their bytes, which
// are never copied or converted; far seeks go through the position index.
#include "pattern/driver.h"
#include "utf8/functions.h"
#include "utf8/positions.h"

#include <unicode/utf8.h>

namespace uw::utf8 {
namespace {

using pattern::add_bytes;
using pattern::add_capture;
using pattern::find_bytes;
using pattern::pattern_state;
using pattern::replacement_value;
using pattern::span;
using pattern::u8_cursor;

struct utf8_family {
    using SC = u8_cursor<true>;
    using PC = pattern::u8_pattern_cursor;
    using ms_type = pattern_state<SC>;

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
    bool indexed = false;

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
        if (sn >= indexed_from && (init > near_start || init < 0)) use_index(L, S);
    }
    void use_index(lua_State* L, SC& S) {
        if (indexed) return;
        indexed = true;
        if (pattern::utf8_index* ix = push_index(L, 1, s, sn, lua_upvalueindex(1))) S.use_index(ix);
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
        at += from;
        S.forward_to(at);
        SC e = S;
        e.forward_to(at + pn);
        *end = e.save();
        return true;
    }
};

using u8f = utf8_family;

void utf8_replace(lua_State* L, u8f::ms_type& ms) {
    int type = lua_type(L, 3);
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
                luaL_addchar(B, d);
            }
        }
        return;
    }
    if (type != LUA_TTABLE && type != LUA_TFUNCTION) luaL_argerror(L, 3, "string/function/table expected");
    replacement_value<u8f>(L, ms, type);
    if (!lua_toboolean(L, -1)) {
        lua_pop(L, 1);
        u8f::text::add(ms, ms.match_start, ms.match_end);
    } else if (lua_isstring(L, -1)) {
        luaL_addvalue(ms.buffer);
    } else {
        lua_pop(L, 1);
    }
}

int gmatch_step(lua_State* L) {
    using R = pattern::gmatch_record<u8f::PC, u8f::SC>;
    R* r = static_cast<R*>(lua_touserdata(L, lua_upvalueindex(3)));
    return pattern::pattern_gmatch_next<u8f::text>(*r, L);
}

}  // namespace

int gmatch_resume(lua_State* L) {
    if (lua_tocfunction(L, 1) != gmatch_step) luaL_argerror(L, 1, "gmatch loop expected");
    lua_settop(L, 1);
    lua_getupvalue(L, 1, 3);
    using R = pattern::gmatch_record<u8f::PC, u8f::SC>;
    return pattern::pattern_gmatch_next<u8f::text>(*static_cast<R*>(lua_touserdata(L, 2)), L);
}

int match(lua_State* L) { return pattern::find_aux<u8f>(L, false); }
int find(lua_State* L) { return pattern::find_aux<u8f>(L, true); }

int gsub(lua_State* L) {
    u8f f;
    f.read(L);
    int32_t max = opt_int32(L, 4, pattern::default_max(f.sn));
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
    if (n == 0) {
        lua_settop(L, 4);
        lua_pushvalue(L, 1);
    } else {
        luaL_pushresult(&b);
    }
    lua_pushinteger(L, n);
    return 2;
}

int gmatch(lua_State* L) {
    u8f f;
    f.read(L);
    lua_settop(L, 2);
    pattern::new_record(L, f);
    lua_pushcclosure(L, gmatch_step, 3);
    return 1;
}

}  // namespace uw::utf8
