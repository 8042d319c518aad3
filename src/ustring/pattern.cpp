// The pattern functions of icu.ustring (match, find, gsub, gmatch) over
// ustrings: the matcher runs on a direct cursor over their code units.
#include "pattern/driver.h"
#include "ustring/functions.h"
#include "ustring/ustring.h"

namespace uw::ustr {
namespace {

using pattern::add_bytes;
using pattern::add_capture;
using pattern::pattern_state;
using pattern::replacement_value;
using pattern::span;
using pattern::u16_cursor;

// Binds the shared pattern driver to ustrings. read() must run first: it fills s and p, raw
// pointers into arguments 1 and 2, so both ustrings must stay reachable while a match runs.
struct ustring_family {
    using SC = u16_cursor;
    using PC = u16_cursor;
    using ms_type = pattern_state<SC>;

    struct text {
        // Takes the metatable and pool from upvalues 1 and 2 of the running C function, so every
        // closure that gets here must carry them in that order.
        static void push(ms_type& ms, int32_t a, int32_t b) {
            push_units(ms.L, static_cast<const UChar*>(ms.subject) + a, static_cast<size_t>(span(a, b)),
                       lua_upvalueindex(1), lua_upvalueindex(2));
        }
        // The buffer collects raw bytes, so a span of 3 code units appends 6 bytes.
        static void add(ms_type& ms, int32_t a, int32_t b) {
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

    // Tells whether find_literal can stand in for the matcher. Surrogates rule it out, since
    // comparing units could match a lone one inside a pair.
    bool literal() const {
        for (int32_t i = 0; i < pn; ++i) {
            UChar c = p[i];
            if (U16_IS_SURROGATE(c)) return false;
            // strchr also finds its terminator, so the last test keeps U+0000 an ordinary
            // character.
            if (c < 0x80 && std::strchr("^$*+?.([%-)", c) && c) return false;
        }
        return true;
    }
    void prepare(lua_State*, SC&, int32_t) {}
    static void note(SC&) {}
    // Searches from the cursor and moves it to the start of the match; on failure the cursor stays
    // put. An empty pattern matches where the cursor stands.
    bool find_literal(lua_State*, SC& S, int32_t* end) const {
        int32_t at = S.save();
        if (pn > 0) {
            for (;; ++at) {
                // The last possible start is sn - pn. With sn 5 and pn 2 the limit is 4, and a
                // result of 4 means not found. The limit never drops below at, even when the
                // pattern is longer than what is left.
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

using usf = ustring_family;
constexpr int anchor_slot = 5;  // keeps a replacement ustring alive while it is appended

void ustring_replace(lua_State* L, usf::ms_type& ms) {
    int type = lua_type(L, 3);
    if (type == LUA_TUSERDATA) {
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
                // Captures are numbered from zero here: %1 is capture 0.
                add_capture<usf>(ms, d - u'1');
            } else {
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
        // Moving the value off the top leaves the stack as luaL_Buffer expects it, with its own
        // pieces uppermost.
        lua_replace(L, anchor_slot);
        add_bytes(ms.buffer, static_cast<const char*>(lua_touserdata(L, anchor_slot)), lua_objlen(L, anchor_slot));
    } else {
        luaL_error(L, "replacement function/table must either yield a ustring or nil/false");
    }
}

int gmatch_step(lua_State* L) {
    using R = pattern::gmatch_record<usf::PC, usf::SC>;
    R* r = static_cast<R*>(lua_touserdata(L, lua_upvalueindex(3)));
    return pattern::pattern_gmatch_next<usf::text>(*r, L);
}

}  // namespace

int gmatch_resume(lua_State* L) {
    // Only a gmatch_step closure has a gmatch record as upvalue 3, so this test must precede the
    // cast below.
    if (lua_tocfunction(L, 1) != gmatch_step) luaL_argerror(L, 1, "gmatch loop expected");
    lua_settop(L, 1);
    // With the stack cut to one value, the record lands at index 2.
    lua_getupvalue(L, 1, 3);
    using R = pattern::gmatch_record<usf::PC, usf::SC>;
    return pattern::pattern_gmatch_next<usf::text>(*static_cast<R*>(lua_touserdata(L, 2)), L);
}

int match(lua_State* L) { return pattern::find_aux<usf>(L, false); }

int find(lua_State* L) {
    if (!lua_toboolean(L, 4)) return pattern::find_aux<usf>(L, true);
    usf f;
    f.read(L);
    u16_cursor S = f.subject();
    pattern::seek_init(L, f, S);
    int32_t k0 = S.save();
    int32_t k = pattern::find_plain(f.s, k0, f.sn, f.p, f.pn);
    if (k < 0) {
        lua_pushnil(L);
        return 1;
    }
    // Turns a zero-based start into Lua's inclusive positions: k 2 and pn 3 give 3 and 5.
    lua_pushinteger(L, static_cast<lua_Integer>(k) + 1);
    lua_pushinteger(L, static_cast<lua_Integer>(k) + f.pn);
    return 2;
}

int gsub(lua_State* L) {
    usf f;
    f.read(L);
    // ustring_replace reads a userdata replacement without checking its type again.
    if (lua_type(L, 3) == LUA_TUSERDATA) check_ustring(L, 3, lua_upvalueindex(1));
    int32_t max = opt_int32(L, 4, pattern::default_max(f.sn));
    // Makes the next push land in slot 5, below anything the buffer puts on the stack.
    lua_settop(L, 4);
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
    // Without a replacement the subject itself is returned, and nothing is interned.
    if (n == 0) {
        lua_settop(L, anchor_slot);
        lua_pushvalue(L, 1);
    } else {
        push_buffer_ustring(&b, lua_upvalueindex(1), lua_upvalueindex(2));
    }
    lua_pushinteger(L, n);
    return 2;
}

int gmatch(lua_State* L) {
    usf f;
    f.read(L);
    lua_settop(L, 2);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, lua_upvalueindex(2));
    pattern::new_record(L, f);
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    // Upvalues 1 and 2 serve text::push, 3 is the record gmatch_step reads, and 4 and 5 keep
    // subject and pattern alive between steps.
    lua_pushcclosure(L, gmatch_step, 5);
    return 1;
}

}  // namespace uw::ustr
