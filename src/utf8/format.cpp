// icu.utf8.format
#include "utf8/functions.h"

namespace uw::utf8 {

int format(lua_State* L) { return luaL_error(L, "format is not available yet"); }

}  // namespace uw::utf8
