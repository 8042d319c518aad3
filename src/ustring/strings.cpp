// icu.ustring: the string functions. Positions count UTF-16 code units,
// following the rules of Lua's string.sub and string.byte.
#include "ustring/functions.h"
#include "ustring/ustring.h"

#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <cmath>
#include <cstddef>

namespace uw::ustr {
namespace {

// Lua 5.1's posrelat: a negative position counts from the end; the result is
// never negative. Positions are 64-bit on every target (check_integer).
int64_t relative(int64_t pos, int64_t n) {
    if (pos >= 0) return pos;
    if (pos < -n) return 0;
    return n + pos + 1;
}

// Locale argument of the case mappings: absent or nil gives ICU's default.
const char* locale_arg(lua_State* L, int arg) {
    return lua_isnoneornil(L, arg) ? nullptr : lua_tostring(L, arg);
}

template <class Map>
int case_map(lua_State* L, Map map) {
    int32_t n;
    const UChar* s = check_ustring(L, 1, mt, &n);
    const char* locale = locale_arg(L, 2);
    UErrorCode status = sized_call<UChar>(
        L, [&](UChar* dest, int32_t cap, UErrorCode* st) { return map(dest, cap, s, n, locale, st); },
        [&](const UChar* out, int32_t m) { push_units(L, out, static_cast<size_t>(m), mt, pool); });
    if (U_FAILURE(status)) return soft_failure(L, status);
    return 1;
}

[[noreturn]] void too_large(lua_State* L) {
    lua_pushliteral(L, "not enough memory");
    lua_error(L);
    for (;;) {}
}

}  // namespace

int len(lua_State* L) {
    check_ustring(L, 1, mt);
    lua_pushinteger(L, ustring_codepoints(L, 1, pool));
    return 1;
}

int rep(lua_State* L) {
    check_ustring(L, 1, mt);
    int64_t count = check_integer(L, 2);
    size_t n = lua_objlen(L, 1);
    if (count <= 0 || n == 0) {
        push_units(L, nullptr, 0, mt, pool);
        return 1;
    }
    // A ustring holds at most INT32_MAX code units, the limit of ICU's lengths.
    if (static_cast<uint64_t>(count) > (static_cast<uint64_t>(INT32_MAX) * 2) / n) too_large(L);
    const char* bytes = static_cast<const char*>(lua_touserdata(L, 1));
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int64_t i = 0; i < count; ++i) luaL_addlstring(&b, bytes, n);
    push_buffer_ustring(&b, mt, pool);
    return 1;
}

int sub(lua_State* L) {
    int32_t n32;
    const UChar* s = check_ustring(L, 1, mt, &n32);
    int64_t n = n32;
    int64_t i = relative(opt_integer(L, 2, 1), n);
    int64_t j = relative(opt_integer(L, 3, -1), n);
    if (i < 1) i = 1;
    if (j > n) j = n;
    if (i > j) {
        push_units(L, nullptr, 0, mt, pool);
    } else if (i == 1 && j == n) {
        lua_settop(L, 1);
    } else {
        push_units(L, s + i - 1, static_cast<size_t>(j - i + 1), mt, pool);
    }
    return 1;
}

int codepoint(lua_State* L) {
    int32_t n32;
    const UChar* s = check_ustring(L, 1, mt, &n32);
    int64_t n = n32;
    int64_t i0 = opt_integer(L, 2, 1);
    int64_t i = relative(i0, n);
    int64_t j = relative(opt_integer(L, 3, i0), n);
    if (i < 1) i = 1;
    if (j > n) j = n;
    if (i > j) return 0;
    int64_t count = j - i + 1;
    if (count >= INT_MAX) return luaL_error(L, "string slice too long");
    luaL_checkstack(L, static_cast<int>(count), "string slice too long");
    for (int64_t k = i - 1; k < j; ++k) lua_pushinteger(L, s[k]);
    return static_cast<int>(count);
}

int reverse(lua_State* L) {
    int32_t n;
    const UChar* s = check_ustring(L, 1, mt, &n);
    UChar local[512];
    UChar* out = local;
    if (n > 512) out = static_cast<UChar*>(push_scratch(L, static_cast<size_t>(n) * sizeof(UChar)));
    // Each code point keeps its own units in order; a lone surrogate stays as it is.
    int32_t w = 0;
    for (int32_t k = n; k > 0;) {
        UChar c = s[--k];
        if (U16_IS_TRAIL(c) && k > 0 && U16_IS_LEAD(s[k - 1])) {
            out[w++] = s[k - 1];
            out[w++] = c;
            --k;
        } else {
            out[w++] = c;
        }
    }
    push_units(L, out, static_cast<size_t>(n), mt, pool);
    return 1;
}

int upper(lua_State* L) { return case_map(L, u_strToUpper); }
int lower(lua_State* L) { return case_map(L, u_strToLower); }

int char_(lua_State* L) {
    int k = lua_gettop(L);
    UChar local[256];
    UChar* out = local;
    if (2 * k > 256) out = static_cast<UChar*>(push_scratch(L, static_cast<size_t>(k) * 2 * sizeof(UChar)));
    bool surrogate = false;
    int32_t w = 0;
    for (int m = 1; m <= k; ++m) {
        // Truncated toward zero first, as on every target: -0.5 is 0.
        lua_Number v = lua_isnumber(L, m) ? std::trunc(lua_tonumber(L, m)) : -1;
        if (!(v >= 0 && v <= 0x10FFFF)) luaL_argerror(L, m, "invalid Unicode codepoint");
        UChar32 c = static_cast<UChar32>(v);
        if (U_IS_SURROGATE(c)) surrogate = true;
        U16_APPEND_UNSAFE(out, w, c);
    }
    // ICU's UTF-32 conversion refuses surrogate code points.
    if (surrogate) {
        lua_pushnil(L);
        lua_pushliteral(L, "preflight error:");
        return 2;
    }
    push_units(L, out, static_cast<size_t>(w), mt, pool);
    return 1;
}

}  // namespace uw::ustr
