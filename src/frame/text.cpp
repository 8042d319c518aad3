// Text of either type (see text.h).
#include "frame/text.h"

#include <unicode/ustring.h>

namespace uw {

// Moves text between Lua and ICU: check_any_text makes a view of an argument, push_units_of gives
// its UTF-16 form, and push_utf8 turns UTF-16 results into a Lua string. A view holds only
// pointers, so the argument must stay reachable while it is used.
text check_any_text(lua_State* L, int arg, int mt_index) {
    if (has_type(L, arg, mt_index)) {
        return text{nullptr, ustring_units(L, arg), ustring_length(L, arg), true};
    }
    if (lua_type(L, arg) == LUA_TSTRING || lua_type(L, arg) == LUA_TNUMBER) {
        int32_t len;
        const char* s = check_text(L, arg, &len);
        return text{s, nullptr, len, false};
    }
    lua_pushfstring(L, "string or ustring expected, got %s", luaL_typename(L, arg));
    luaL_argerror(L, arg, lua_tostring(L, -1));
    return text{nullptr, nullptr, 0, false};
}

const UChar* push_units_of(lua_State* L, const text& t, int32_t* n) {
    if (t.is_ustring()) {
        lua_pushnil(L);
        *n = t.len;
        return t.units;
    }
    // One UTF-16 unit per byte at most.
    UChar* dest = static_cast<UChar*>(push_scratch(L, static_cast<size_t>(t.len) * sizeof(UChar)));
    UErrorCode status = U_ZERO_ERROR;
    int32_t m = 0;
    // ASCII input fills dest exactly, with no terminator; ICU only warns of that, which U_SUCCESS
    // accepts, so callers must go by *n.
    u_strFromUTF8WithSub(dest, t.len, &m, t.bytes, t.len, 0xFFFD, nullptr, &status);
    *n = U_SUCCESS(status) ? m : 0;
    return dest;
}

void push_utf8(lua_State* L, const UChar* u, int32_t n) {
    // Three bytes per unit at most (a surrogate pair gives four for two).
    char local[1024];
    // Widened first: 800000000 units would need 2400000000 bytes, more than ICU's int32_t capacity
    // can express.
    uint64_t wide = static_cast<uint64_t>(n) * 3;
    if (wide > static_cast<uint64_t>(INT32_MAX)) luaL_error(L, "not enough memory");
    size_t bound = static_cast<size_t>(wide);
    char* dest = local;
    bool scratch = bound > sizeof local;
    if (scratch) dest = static_cast<char*>(push_scratch(L, bound));
    UErrorCode status = U_ZERO_ERROR;
    int32_t m = 0;
    u_strToUTF8WithSub(dest, static_cast<int32_t>(bound), &m, u, n, 0xFFFD, nullptr, &status);
    lua_pushlstring(L, dest, U_SUCCESS(status) ? static_cast<size_t>(m) : 0);
    // The string is a copy by now, so the block beneath it can go, leaving one pushed value.
    if (scratch) lua_remove(L, -2);
}

}  // namespace uw
