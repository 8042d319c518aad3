// Running the LuaJIT fronts (see front.h).
#include "frame/front.h"

#include <cstdlib>

namespace uw {

bool push_ffi(lua_State* L) {
    const char* off = std::getenv("UW_NOFFI");
    if (off && *off && std::strcmp(off, "0") != 0) return false;
    int top = lua_gettop(L);
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    bool jit = false;
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "jit");
        jit = lua_istable(L, -1);
    }
    lua_settop(L, top);
    if (!jit) return false;
    lua_getglobal(L, "require");
    if (lua_type(L, -1) != LUA_TFUNCTION) {
        lua_settop(L, top);
        return false;
    }
    lua_pushliteral(L, "ffi");
    // A failed require leaves its error message here instead of raising; settop drops that or a
    // non-table result.
    if (lua_pcall(L, 1, 1, 0) != 0 || !lua_istable(L, -1)) {
        lua_settop(L, top);
        return false;
    }
    return true;
}

void run_front(lua_State* L, int table, const char* name, const char* source) {
    const int entries = lua_gettop(L);
    const int ffi = entries - 1;
    lua_pushfstring(L, "=%s front", name);
    if (luaL_loadbuffer(L, source, std::strlen(source), lua_tostring(L, -1)) != 0) lua_error(L);
    // The name string stays on the stack until the load is done, since the loader reads it through
    // a borrowed pointer.
    lua_remove(L, -2);
    lua_pushvalue(L, table);
    // The module copy and this table stay in place as the first two call arguments.
    lua_newtable(L);
    const int capi = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, table)) {
        // Key, value becomes key, key, value: rawset takes the upper two and leaves the key
        // lua_next needs.
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, capi);
    }
    lua_pushfstring(L, "%s capi", name);
    lua_pushvalue(L, capi);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pushvalue(L, ffi);
    lua_pushvalue(L, entries);
    lua_call(L, 4, 0);
    // The call consumed copies, so the original ffi and entries are dropped here.
    lua_settop(L, ffi - 1);
}

}  // namespace uw
