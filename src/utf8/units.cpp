// icu.utf8: conversions between UTF-16 positions and byte positions, the
// loop over characters, and the strict check and cleaning of UTF-8.
//
// Positions are those of sub and codepoint (UTF-16 units, an ill-formed
// subpart counting one); byte positions are Lua's (string.sub). Where a
// position is looked up in a long string, the string's position index is
// used (positions.h), so loops over every position stay linear.
#include "pattern/cursor.h"
#include "utf8/functions.h"
#include "utf8/positions.h"
#include "utf8/steps.h"

namespace uw::utf8 {
namespace {

using cursor = pattern::u8_cursor<false>;

inline const uint8_t* bytes(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

// The index of the string at argument 1 when it is long enough to have one.
pattern::utf8_index* index_of_arg(lua_State* L, const char* s, int32_t n) {
    if (n < indexed_from) return nullptr;
    return push_index(L, 1, s, n, lua_upvalueindex(1));
}

// UTF-16 units of s: the index's total, or a count.
int32_t total_units(lua_State* L, const char* s, int32_t n) {
    if (pattern::utf8_index* ix = index_of_arg(L, s, n)) return ix->total;
    return pattern::utf8_count_units(bytes(s), 0, n);
}

// The position argument: nil when it is out of every range (so that no
// 64-bit value is cut to a valid 32-bit one).
bool position_arg(lua_State* L, int arg, int32_t* out) {
    int64_t v = check_integer(L, arg);
    if (v > INT32_MAX || v < -static_cast<int64_t>(INT32_MAX)) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// Moves c to the UTF-16 position i (from 1; from the end when negative):
// false when the string has no such position.
bool seek_position(cursor& c, int32_t i) {
    if (i > 0) {
        c.seek_index(i - 1);
        return c.sought() == i - 1;
    }
    return c.seek_back(-static_cast<int64_t>(i));
}

// The byte offset (from 0) of the character c stands on: between the halves
// of a supplementary character, its start.
int32_t character_start(cursor& c) { return c.byte_offset() - (c.between_halves() ? 4 : 0); }

// The UTF-16 index (from 0) of the character that starts at byte `start`,
// through the index when there is one; *walked is how far it scanned.
int32_t units_before(pattern::utf8_index* ix, const char* s, int32_t start, int32_t* walked) {
    if (!ix) {
        *walked = start;
        return pattern::utf8_count_units(bytes(s), 0, start);
    }
    int32_t idx = ix->index_of(start, walked);
    ix->reached(start, idx);
    return idx;
}

// codes: the state of one loop, the generic for's state value. The string
// is the userdata's user value, which keeps s valid for the loop's life.
constexpr const char* codes_registry = "icu.utf8 codes";

// The LuaJIT front (front.lua) reads and steps this block through the FFI:
// its layout is declared there too.
struct codes_loop {
    const char* s;
    int32_t n;
    int32_t b;  // byte offset of the next character
    int32_t p;  // its UTF-16 index
};

// Makes the userdata at (absolute) idx hold the value on top of the stack
// (popped) as its user value: Lua 5.1 and 5.2 take only tables there.
void set_anchor(lua_State* L, int idx) {
#if LUA_VERSION_NUM >= 503
    lua_setuservalue(L, idx);
#else
    lua_createtable(L, 1, 0);
    lua_insert(L, -2);
    lua_rawseti(L, -2, 1);
#if LUA_VERSION_NUM == 502
    lua_setuservalue(L, idx);
#else
    lua_setfenv(L, idx);
#endif
#endif
}

// The step function, one for every loop (upvalue 1: the loop metatable).
int codes_step(lua_State* L) {
    auto* lp = static_cast<codes_loop*>(lua_touserdata(L, 1));
    if (!lp || !has_type(L, 1, lua_upvalueindex(1))) luaL_argerror(L, 1, "expecting utf8.codes state");
    int32_t b = lp->b, p = lp->p;
    int32_t c = codes_next(bytes(lp->s), lp->n, &lp->b, &lp->p);
    if (c < 0) return 0;
    lua_pushinteger(L, static_cast<lua_Integer>(p) + 1);
    lua_pushinteger(L, c);
    lua_pushinteger(L, static_cast<lua_Integer>(b) + 1);
    return 3;
}

}  // namespace

int units(lua_State* L) {
    int32_t n;
    const char* s = check_text(L, 1, &n);
    lua_settop(L, 1);
    lua_pushinteger(L, total_units(L, s, n));
    return 1;
}

int byteindex(lua_State* L) {
    int32_t n;
    const char* s = check_text(L, 1, &n);
    int32_t i;
    bool in_range = position_arg(L, 2, &i) && i != 0;
    lua_settop(L, 1);
    if (!in_range) {
        lua_pushnil(L);
        return 1;
    }
    cursor c(s, n);
    if (n >= indexed_from && (i > near_start || i < -near_start)) {
        if (pattern::utf8_index* ix = index_of_arg(L, s, n)) c.use_index(ix);
    }
    bool found = seek_position(c, i);
    count_walked(L, c.walked());
    if (!found) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, static_cast<lua_Integer>(character_start(c)) + 1);
    return 1;
}

int unitindex(lua_State* L) {
    int32_t n;
    const char* s = check_text(L, 1, &n);
    int32_t b;
    bool in_range = position_arg(L, 2, &b) && b != 0 && b <= n + static_cast<int64_t>(1) && b >= -n;
    lua_settop(L, 1);
    if (!in_range) {
        lua_pushnil(L);
        return 1;
    }
    if (b == n + static_cast<int64_t>(1)) {
        lua_pushinteger(L, static_cast<lua_Integer>(total_units(L, s, n)) + 1);
        return 1;
    }
    int32_t x = b > 0 ? b - 1 : n + b;
    int32_t start = pattern::utf8_char_start(bytes(s), n, x);
    pattern::utf8_index* ix = nullptr;
    if (start > 4 * near_start || b < 0) ix = index_of_arg(L, s, n);
    int32_t walked;
    int32_t idx = units_before(ix, s, start, &walked);
    count_walked(L, walked);
    lua_pushinteger(L, static_cast<lua_Integer>(idx) + 1);
    return 1;
}

int codes(lua_State* L) {
    int32_t n;
    const char* s = check_text(L, 1, &n);
    lua_settop(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    auto* lp = static_cast<codes_loop*>(lua_newuserdata(L, sizeof(codes_loop)));
    *lp = codes_loop{s, n, 0, 0};
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_setmetatable(L, -2);
    lua_pushvalue(L, 1);
    set_anchor(L, 3);
    lua_pushinteger(L, 0);
    return 3;
}

int isvalid(lua_State* L) {
    int32_t n;
    const char* s = check_text(L, 1, &n);
    int32_t at = first_ill_formed(bytes(s), n);
    if (at < 0) {
        lua_pushboolean(L, 1);
        return 1;
    }
    lua_pushboolean(L, 0);
    lua_pushinteger(L, static_cast<lua_Integer>(at) + 1);
    return 2;
}

int sanitize(lua_State* L) {
    int32_t n;
    const char* s = check_text(L, 1, &n);
    lua_settop(L, 1);
    int32_t at = first_ill_formed(bytes(s), n);
    if (at < 0) return 1;  // s itself
    int64_t len = sanitized_length(bytes(s), n, at);
    if (static_cast<uint64_t>(len) > static_cast<uint64_t>(PTRDIFF_MAX)) return luaL_error(L, "resulting string too large");
    auto* out = static_cast<uint8_t*>(push_scratch(L, static_cast<size_t>(len)));
    sanitize_into(bytes(s), n, at, out);
    lua_pushlstring(L, reinterpret_cast<const char*>(out), static_cast<size_t>(len));
    return 1;
}

// The LuaJIT front's entries (see functions.h): the functions above without
// the Lua API, over the cache's control block.
namespace {

// The index of s when it is long enough to have one: false when it has to
// be made first (through the Lua API).
bool cached_index_of(void* control, const char* s, int32_t n, pattern::utf8_index** ix) {
    bool missing;
    *ix = cached_index(control, s, n, &missing);
    return !missing;
}

// position_arg over a number.
bool position_of(double v, int32_t* out) {
    int64_t k = to_int64(v);
    if (k > INT32_MAX || k < -static_cast<int64_t>(INT32_MAX)) return false;
    *out = static_cast<int32_t>(k);
    return true;
}

}  // namespace

double units_of(void* control, const char* s, int32_t n) {
    pattern::utf8_index* ix;
    if (!cached_index_of(control, s, n, &ix)) return -1;
    return ix ? ix->total : pattern::utf8_count_units(bytes(s), 0, n);
}

double byteindex_at(void* control, const char* s, int32_t n, double v) {
    int32_t i;
    if (!position_of(v, &i) || i == 0) return 0;
    cursor c(s, n);
    if (n >= indexed_from && (i > near_start || i < -near_start)) {
        pattern::utf8_index* ix;
        if (!cached_index_of(control, s, n, &ix)) return -1;
        if (ix) c.use_index(ix);
    }
    bool found = seek_position(c, i);
    count_walked(control, c.walked());
    if (!found) return 0;
    return static_cast<double>(character_start(c)) + 1;
}

double unitindex_at(void* control, const char* s, int32_t n, double v) {
    int32_t b;
    if (!position_of(v, &b) || b == 0 || b > n + static_cast<int64_t>(1) || b < -n) return 0;
    if (b == n + static_cast<int64_t>(1)) {
        double total = units_of(control, s, n);
        return total < 0 ? -1 : total + 1;
    }
    int32_t x = b > 0 ? b - 1 : n + b;
    int32_t start = pattern::utf8_char_start(bytes(s), n, x);
    pattern::utf8_index* ix = nullptr;
    if ((start > 4 * near_start || b < 0) && !cached_index_of(control, s, n, &ix)) return -1;
    int32_t walked;
    int32_t idx = units_before(ix, s, start, &walked);
    count_walked(control, walked);
    return static_cast<double>(idx) + 1;
}

int32_t code_at(const uint8_t* s, int32_t n, int32_t b, int32_t* next) {
    int32_t p = 0;
    *next = b;
    return codes_next(s, n, next, &p);
}

void push_codes_closure(lua_State* L) {
    luaL_newmetatable(L, codes_registry);
    int mt = lua_gettop(L);
    lua_pushvalue(L, mt);
    lua_pushcclosure(L, codes_step, 1);
    lua_pushvalue(L, mt);
    lua_pushcclosure(L, codes, 2);
    lua_remove(L, mt);
}

}  // namespace uw::utf8
