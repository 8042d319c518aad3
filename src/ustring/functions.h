// The Lua functions of icu.ustring, by file.
#pragma once

#include "frame/frame.h"

namespace uw::ustr {

// Upvalues of every icu.ustring closure.
inline constexpr int mt = lua_upvalueindex(1);
inline constexpr int pool = lua_upvalueindex(2);

// ustring.cpp: values, pool, conversions
int decode(lua_State* L);
int encode(lua_State* L);
int isustring(lua_State* L);
int poolsize(lua_State* L);
int call(lua_State* L);
int concat(lua_State* L);
int lt(lua_State* L);
int le(lua_State* L);

// escapes.cpp: escapes, raw access and comparisons
int unescape(lua_State* L);
int tconcat(lua_State* L);
int toraw(lua_State* L);
int fromraw(lua_State* L);
int lessthan(lua_State* L);
int lessorequal(lua_State* L);
int equals(lua_State* L);

// strings.cpp: the string functions
int len(lua_State* L);
int rep(lua_State* L);
int sub(lua_State* L);
int reverse(lua_State* L);
int upper(lua_State* L);
int lower(lua_State* L);
int codepoint(lua_State* L);
int char_(lua_State* L);

// format.cpp
int format(lua_State* L);

// pattern.cpp
int match(lua_State* L);
int find(lua_State* L);
int gsub(lua_State* L);
int gmatch(lua_State* L);
// One step of the loop of the function gmatch returned, given as argument 1
// (upvalues as gmatch's): the step of every such loop under the LuaJIT
// front, one C function whose identity LuaJIT's traces can keep.
int gmatch_resume(lua_State* L);

// case.cpp: folding and title casing, registered after the functions above
// with a third upvalue, the case map cache
int fold(lua_State* L);
int title(lua_State* L);
extern const luaL_Reg case_functions[];

}  // namespace uw::ustr
