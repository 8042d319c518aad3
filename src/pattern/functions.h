// The pattern functions of icu.ustring and icu.utf8.
#pragma once

#include "frame/frame.h"

namespace uw {

// icu.ustring: closures with upvalues 1 the ustring metatable, 2 the pool.
int ustring_match(lua_State* L);
int ustring_find(lua_State* L);
int ustring_gsub(lua_State* L);
int ustring_gmatch(lua_State* L);

// icu.utf8: plain functions.
int utf8_match(lua_State* L);
int utf8_find(lua_State* L);
int utf8_gsub(lua_State* L);
int utf8_gmatch(lua_State* L);

}  // namespace uw
