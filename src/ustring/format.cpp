// icu.ustring.format
#include "ustring/functions.h"

namespace uw::ustr {

int format(lua_State* L) { return luaL_error(L, "format is not available yet"); }

}  // namespace uw::ustr
