// icu.ustring: escapes, raw access and comparisons.
#include "ustring/functions.h"
#include "ustring/unescape.h"
#include "ustring/ustring.h"

#include <unicode/ustring.h>

namespace uw::ustr {

int unescape(lua_State* L) {
    size_t size;
    const char* s = luaL_checklstring(L, 1, &size);
    // Only the bytes before the first zero byte take part.
    int32_t n = static_cast<int32_t>(std::strlen(s));
    UChar local[256];
    UChar* dest = local;
    // dest has room for n units, one per input byte, so unescape_units must never write more units
    // than it reads bytes.
    if (n > 256) dest = static_cast<UChar*>(push_scratch(L, static_cast<size_t>(n) * sizeof(UChar)));
    int32_t m = unescape_units(s, n, dest);
    push_units(L, dest, static_cast<size_t>(m), mt, pool);
    return 1;
}

// Joins t[1], t[2] and so on up to the first nil, with the separator before each element but the
// first; an empty table gives the empty ustring.
int tconcat(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    const UChar* sep = nullptr;
    int32_t seplen = 0;
    if (!lua_isnoneornil(L, 2)) sep = check_ustring(L, 2, mt, &seplen);
    // Without a metatable the table itself keeps every element alive, so its
    // bytes can be copied after the element is popped; otherwise an __index
    // function may have made it, and it goes into the buffer as a string value.
    bool held = !lua_getmetatable(L, 1);
    if (!held) lua_pop(L, 1);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int i = 1;; ++i) {
        lua_pushinteger(L, i);
        lua_gettable(L, 1);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            break;
        }
        if (!has_type(L, -1, mt)) luaL_argerror(L, 1, "all elements must be ustrings");
        const char* bytes = static_cast<const char*>(lua_touserdata(L, -1));
        size_t n = lua_objlen(L, -1);
        if (held) {
            // The buffer may keep pieces on the stack, so the element has to be off it before
            // luaL_addlstring runs.
            lua_pop(L, 1);
            if (sep && i > 1) luaL_addlstring(&b, reinterpret_cast<const char*>(sep), static_cast<size_t>(seplen) * 2);
            luaL_addlstring(&b, bytes, n);
            continue;
        }
        lua_pushlstring(L, bytes, n);
        lua_remove(L, -2);
        if (sep && i > 1) {
            // luaL_addvalue takes just the one value on top, so separator and element become one
            // string first; seplen counts units, so 3 units are 6 bytes.
            lua_pushlstring(L, reinterpret_cast<const char*>(sep), static_cast<size_t>(seplen) * 2);
            lua_insert(L, -2);
            lua_concat(L, 2);
        }
        luaL_addvalue(&b);
    }
    push_buffer_ustring(&b, mt, pool);
    return 1;
}

int toraw(lua_State* L) {
    check_ustring(L, 1, mt);
    lua_pushlstring(L, static_cast<const char*>(lua_touserdata(L, 1)), lua_objlen(L, 1));
    return 1;
}

int fromraw(lua_State* L) {
    luaL_checktype(L, 1, LUA_TSTRING);
    if (lua_objlen(L, 1) % 2) luaL_argerror(L, 1, "invalid length for a raw ustring");
    // push_ustring converts the value on top of the stack, so extra arguments must be dropped
    // first.
    lua_settop(L, 1);
    push_ustring(L, mt, pool);
    return 1;
}

namespace {

enum class order { less, less_equal, equal };

// Gets one three-way result r and reads the wanted relation from its sign: for "a" and "b" r is
// negative, so less and less_equal hold and equal does not.
int compare(lua_State* L, order want) {
    int32_t na, nb;
    const UChar* a = check_ustring(L, 1, mt, &na);
    const UChar* b = check_ustring(L, 2, mt, &nb);
    int32_t r;
    UErrorCode status = U_ZERO_ERROR;
    // A true third argument ignores case. Without it, the last argument of u_strCompare selects
    // code point order, so U+1F600 sorts after U+FF5E although its first unit, D83D, is smaller.
    if (lua_toboolean(L, 3))
        r = u_strCaseCompare(a, na, b, nb, 0, &status);
    else
        r = u_strCompare(a, na, b, nb, true);
    if (U_FAILURE(status)) hard_failure(L, status);
    lua_pushboolean(L, want == order::less ? r < 0 : want == order::less_equal ? r <= 0 : r == 0);
    return 1;
}

}  // namespace

int lessthan(lua_State* L) { return compare(L, order::less); }
int lessorequal(lua_State* L) { return compare(L, order::less_equal); }
int equals(lua_State* L) { return compare(L, order::equal); }

}  // namespace uw::ustr
