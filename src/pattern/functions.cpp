// The pattern functions of icu.ustring and icu.utf8.
#include "pattern/functions.h"

namespace uw {

static int not_yet(lua_State* L) { return luaL_error(L, "pattern functions are not available yet"); }

int ustring_match(lua_State* L) { return not_yet(L); }
int ustring_find(lua_State* L) { return not_yet(L); }
int ustring_gsub(lua_State* L) { return not_yet(L); }
int ustring_gmatch(lua_State* L) { return not_yet(L); }
int utf8_match(lua_State* L) { return not_yet(L); }
int utf8_find(lua_State* L) { return not_yet(L); }
int utf8_gsub(lua_State* L) { return not_yet(L); }
int utf8_gmatch(lua_State* L) { return not_yet(L); }

}  // namespace uw
