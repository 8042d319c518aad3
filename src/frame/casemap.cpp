// Case maps of one Lua state (see casemap.h).
#include "frame/casemap.h"
#include "frame/locale_name.h"

#include <unicode/uloc.h>

namespace uw {
namespace {

constexpr const char* casemap_registry = "icu casemap";
constexpr int casemap_limit = 16;

// A cached case map is a userdata holding the handle; the collector closes it.
int casemap_gc(lua_State* L) {
    UCaseMap** box = static_cast<UCaseMap**>(lua_touserdata(L, 1));
    if (box && *box) {
        ucasemap_close(*box);
        *box = nullptr;
    }
    return 0;
}

}  // namespace

void push_casemap_cache(lua_State* L) {
    // __gc is stored at every opening: a memory error right after the
    // metatable was made must not leave it without one for good.
    luaL_newmetatable(L, casemap_registry);
    lua_pushcfunction(L, casemap_gc);
    lua_setfield(L, -2, "__gc");
    lua_pop(L, 1);
    lua_newtable(L);
}

UCaseMap* casemap_for(lua_State* L, int cache_index, const char* locale, uint32_t options,
                      UErrorCode* status) {
    char resolved[locale_capacity];
    if (!locale) {
        resolve_default_locale(lk_for_text, resolved);
    } else if (resolve_locale(locale, std::strlen(locale), lk_for_text, resolved) < 0) {
        *status = U_ILLEGAL_ARGUMENT_ERROR;
        return nullptr;
    }
    locale = resolved;
    // The key: the options, a colon and the locale name.
    lua_pushfstring(L, "%d:%s", static_cast<int>(options), locale);
    int key = lua_gettop(L);
    lua_pushvalue(L, key);
    lua_rawget(L, cache_index);
    if (lua_type(L, -1) == LUA_TUSERDATA) {
        UCaseMap* csm = *static_cast<UCaseMap**>(lua_touserdata(L, -1));
        lua_settop(L, key - 1);
        return csm;
    }
    lua_pop(L, 1);
    lua_rawgeti(L, cache_index, 0);
    int count = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    if (count >= casemap_limit) {
        // Forget every entry; the collector closes the case maps no one uses.
        lua_pushnil(L);
        while (lua_next(L, cache_index)) {
            lua_pop(L, 1);
            lua_pushvalue(L, -1);
            lua_pushnil(L);
            lua_rawset(L, cache_index);
        }
        count = 0;
    }
    if (!icu_has_room()) {
        *status = U_MEMORY_ALLOCATION_ERROR;
        lua_settop(L, key - 1);
        return nullptr;
    }
    UCaseMap** box = static_cast<UCaseMap**>(lua_newuserdata(L, sizeof(UCaseMap*)));
    *box = nullptr;
    luaL_getmetatable(L, casemap_registry);
    lua_setmetatable(L, -2);
    UCaseMap* csm = ucasemap_open(locale, options, status);
    if (U_FAILURE(*status)) {
        if (csm) ucasemap_close(csm);
        lua_settop(L, key - 1);
        return nullptr;
    }
    *box = csm;
    lua_pushvalue(L, key);
    lua_pushvalue(L, -2);
    lua_rawset(L, cache_index);
    lua_pushinteger(L, count + 1);
    lua_rawseti(L, cache_index, 0);
    lua_settop(L, key - 1);
    return csm;
}

}  // namespace uw
