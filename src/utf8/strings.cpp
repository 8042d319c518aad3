// icu.utf8: the string functions over UTF-8 Lua strings.
#include "utf8/functions.h"

namespace uw::utf8 {

static int not_yet(lua_State* L) { return luaL_error(L, "icu.utf8 is not available yet"); }

int unescape(lua_State* L) { return not_yet(L); }
int lessthan(lua_State* L) { return not_yet(L); }
int lessorequal(lua_State* L) { return not_yet(L); }
int equals(lua_State* L) { return not_yet(L); }
int len(lua_State* L) { return not_yet(L); }
int rep(lua_State* L) { return not_yet(L); }
int sub(lua_State* L) { return not_yet(L); }
int reverse(lua_State* L) { return not_yet(L); }
int upper(lua_State* L) { return not_yet(L); }
int lower(lua_State* L) { return not_yet(L); }
int codepoint(lua_State* L) { return not_yet(L); }
int char_(lua_State* L) { return not_yet(L); }

}  // namespace uw::utf8
