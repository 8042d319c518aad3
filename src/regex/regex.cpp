// The icu.regex module (not built yet: opens an empty table).
#include "frame/openers.h"

namespace {
const luaL_Reg no_functions[] = {{nullptr, nullptr}};
}

UW_EXPORT int luaopen_icu_regex(lua_State* L) {
    uw::require_ustring(L);
    luaL_register(L, "icu.regex", no_functions);
    return 1;
}
