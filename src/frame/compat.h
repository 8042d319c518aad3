// One source for Lua 5.1, LuaJIT, 5.2, 5.3 and 5.4.
//
// The module is written against the Lua 5.1 names; on later versions they are
// mapped here onto their successors, as LPeg and LuaSocket do it. Nothing
// else in the tree tests LUA_VERSION_NUM except where behaviour must differ.
#pragma once

#include <lua.hpp>

#include <cstring>

#if LUA_VERSION_NUM >= 502

#define lua_objlen(L, i) lua_rawlen(L, (i))
#define lua_equal(L, a, b) lua_compare(L, (a), (b), LUA_OPEQ)
#define lua_lessthan(L, a, b) lua_compare(L, (a), (b), LUA_OPLT)
#define uw_lua_load(L, reader, data, name) lua_load(L, (reader), (data), (name), nullptr)

#else

#define lua_pushglobaltable(L) lua_pushvalue(L, LUA_GLOBALSINDEX)
#define uw_lua_load(L, reader, data, name) lua_load(L, (reader), (data), (name))
inline void luaL_setfuncs(lua_State* L, const luaL_Reg* l, int nup) {
    luaL_checkstack(L, nup, "too many upvalues");
    for (; l->name; ++l) {
        for (int i = 0; i < nup; ++i) lua_pushvalue(L, -nup);
        lua_pushcclosure(L, l->func, nup);
        lua_setfield(L, -(nup + 2), l->name);
    }
    lua_pop(L, nup);
}

#endif

// Room for at least n bytes (n <= LUAL_BUFFERSIZE) at the write position of
// a string buffer; the caller writes there and adds them with luaL_addsize.
inline char* uw_prepbuffsize(luaL_Buffer* B, size_t n) {
#if LUA_VERSION_NUM >= 502
    return luaL_prepbuffsize(B, n);
#else
    if (LUAL_BUFFERSIZE - static_cast<size_t>(B->p - B->buffer) < n) luaL_prepbuffer(B);
    return B->p;
#endif
}

// Appends l bytes to a string buffer. Lua 5.1's luaL_addlstring copies byte
// by byte; here they are copied in place when they fit the buffer's block and
// handed over as one string otherwise.
inline void uw_addlstring(luaL_Buffer* B, const char* s, size_t l) {
#if LUA_VERSION_NUM >= 502
    luaL_addlstring(B, s, l);
#else
    if (l == 0) return;
    if (l <= LUAL_BUFFERSIZE - static_cast<size_t>(B->p - B->buffer)) {
        memcpy(B->p, s, l);
        B->p += l;
    } else {
        lua_pushlstring(B->L, s, l);
        luaL_addvalue(B);
    }
#endif
}
