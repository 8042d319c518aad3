// icu.utf8: loading Lua chunks written in UTF-8.
#include "utf8/functions.h"

namespace uw::utf8 {

static int not_yet(lua_State* L) { return luaL_error(L, "chunk loading is not available yet"); }

int loadstring(lua_State* L) { return not_yet(L); }
int loadfile(lua_State* L) { return not_yet(L); }
int dofile(lua_State* L) { return not_yet(L); }

}  // namespace uw::utf8
