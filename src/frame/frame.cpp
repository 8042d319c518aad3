// The shared helpers and the core `icu` table.
#include "frame/frame.h"
#include "frame/openers.h"

#include <unicode/ucnv.h>
#include <unicode/uloc.h>

#include <cmath>

namespace uw {

void require_ustring(lua_State* L) {
    lua_getglobal(L, "require");
    if (lua_type(L, -1) != LUA_TFUNCTION) {
        lua_pushliteral(L, "library depends on the \"require\" function, which is missing");
        lua_error(L);
    }
    lua_pushliteral(L, "icu.ustring");
    lua_call(L, 1, 0);
}

// Walks the dotted path `name` from the table on top of the stack, creating
// missing tables, and replaces that table by the one found. False when a part
// of the path holds a value that is not a table.
static bool find_table(lua_State* L, const char* name) {
    for (;;) {
        const char* dot = std::strchr(name, '.');
        size_t n = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
        lua_pushlstring(L, name, n);
        lua_rawget(L, -2);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            lua_createtable(L, 0, dot ? 1 : 16);
            lua_pushlstring(L, name, n);
            lua_pushvalue(L, -2);
            lua_rawset(L, -4);
        } else if (!lua_istable(L, -1)) {
            lua_pop(L, 2);
            return false;
        }
        lua_remove(L, -2);
        if (!dot) return true;
        name = dot + 1;
    }
}

int open_module(lua_State* L, const char* name, const luaL_Reg* fns) {
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, "_LOADED");
    }
    lua_getfield(L, -1, name);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_pushglobaltable(L);
        if (!find_table(L, name)) luaL_error(L, "name conflict for module '%s'", name);
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, name);
    }
    lua_remove(L, -2);
    if (fns) luaL_setfuncs(L, fns, 0);
    return lua_gettop(L);
}

void* check_type(lua_State* L, int arg, int mt_index, const char* word) {
    if (!has_type(L, arg, mt_index)) {
        lua_pushfstring(L, "expecting %s", word);
        luaL_argerror(L, arg, lua_tostring(L, -1));
    }
    return lua_touserdata(L, arg);
}

int soft_failure(lua_State* L, UErrorCode status) {
    lua_pushnil(L);
    lua_pushstring(L, u_errorName(status));
    return 2;
}

void hard_failure(lua_State* L, UErrorCode status) {
    lua_pushstring(L, u_errorName(status));
    lua_error(L);
    for (;;) {}  // lua_error does not return
}

void set_closures(lua_State* L, int table, const luaL_Reg* fns, const int* upvalues, int nup) {
    for (; fns->name; ++fns) {
        for (int i = 0; i < nup; ++i) lua_pushvalue(L, upvalues[i]);
        lua_pushcclosure(L, fns->func, nup);
        lua_setfield(L, table, fns->name);
    }
}

void set_constants(lua_State* L, int table, const constant* list) {
    for (; list->name; ++list) {
        lua_pushinteger(L, list->value);
        lua_setfield(L, table, list->name);
    }
}

int32_t to_int32(lua_Number n) {
    if (std::isnan(n)) return 0;
    if (n >= 2147483647.0) return INT32_MAX;
    if (n <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(n);
}

int64_t to_int64(lua_Number n) {
    if (std::isnan(n)) return 0;
    if (n >= 9223372036854775807.0) return INT64_MAX;  // the double is 2^63
    if (n <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(n);
}

uint32_t to_bits32(lua_Number n) {
    double d = std::trunc(static_cast<double>(n));
    if (!std::isfinite(d)) return 0;
    d = std::fmod(d, 4294967296.0);
    if (d < 0) d += 4294967296.0;
    return static_cast<uint32_t>(d);
}

uint32_t check_bits32(lua_State* L, int arg) {
#if LUA_VERSION_NUM >= 503
    // Integers beyond 2^53 have no exact double: take their bits directly.
    if (lua_isinteger(L, arg)) return static_cast<uint32_t>(static_cast<lua_Unsigned>(lua_tointeger(L, arg)));
#endif
    return to_bits32(luaL_checknumber(L, arg));
}

}  // namespace uw

namespace {

int icu_convert(lua_State* L) {
    size_t len;
    const char* s = luaL_checklstring(L, 1, &len);
    const char* from = luaL_optstring(L, 2, ucnv_getDefaultName());
    const char* to = luaL_optstring(L, 3, ucnv_getDefaultName());
    if (len > INT32_MAX) return uw::soft_failure(L, U_INDEX_OUTOFBOUNDS_ERROR);
    UErrorCode status = uw::sized_call<char>(
        L,
        [&](char* dest, int32_t cap, UErrorCode* st) {
            return ucnv_convert(to, from, dest, cap, s, static_cast<int32_t>(len), st);
        },
        [&](const char* out, int32_t n) { lua_pushlstring(L, out, static_cast<size_t>(n)); });
    if (U_FAILURE(status)) return uw::soft_failure(L, status);
    return 1;
}

int icu_defaultencoding(lua_State* L) {
    if (lua_gettop(L) != 0) ucnv_setDefaultName(luaL_checkstring(L, 1));
    lua_pushstring(L, ucnv_getDefaultName());
    return 1;
}

int icu_defaultlocale(lua_State* L) {
    if (lua_gettop(L) != 0) {
        UErrorCode status = U_ZERO_ERROR;
        uloc_setDefault(luaL_checkstring(L, 1), &status);
    }
    lua_pushstring(L, uloc_getDefault());
    return 1;
}

const luaL_Reg icu_functions[] = {
    {"convert", icu_convert},
    {"defaultencoding", icu_defaultencoding},
    {"defaultlocale", icu_defaultlocale},
    {nullptr, nullptr},
};

}  // namespace

UW_EXPORT int luaopen_icu(lua_State* L) {
    using uw::open_module;
    open_module(L, "icu", icu_functions);
    lua_pushstring(L, uw::version);
    lua_setfield(L, -2, "_VERSION");
    return 1;
}

// Opens every module in dependency order and returns the icu.utf8 table.
// Each opener's leftovers are dropped so the stack never grows past what a
// C function is guaranteed. The modules added since the first release are
// opened after icu.utf8, in the order they were added.
UW_EXPORT int luaopen(lua_State* L) {
    lua_CFunction openers[] = {
        luaopen_icu,
        luaopen_icu_ustring,
        luaopen_icu_collator,
        luaopen_icu_idna,
        luaopen_icu_normalizer,
        luaopen_icu_regex,
        luaopen_icu_stringprep,
        luaopen_icu_ufile,
    };
    lua_CFunction later_openers[] = {
        luaopen_icu_segment,
    };
    int base = lua_gettop(L);
    for (lua_CFunction open : openers) {
        open(L);
        lua_settop(L, base);
    }
    luaopen_icu_utf8(L);
    int utf8 = lua_gettop(L);
    for (lua_CFunction open : later_openers) {
        if (!open) continue;
        open(L);
        lua_settop(L, utf8);
    }
    return 1;
}
