// The icu.utf8 module: the string library over UTF-8 Lua strings.
#include "frame/casemap.h"
#include "frame/openers.h"
#include "pattern/functions.h"
#include "utf8/functions.h"

namespace uw::utf8 {
namespace {

const luaL_Reg functions[] = {
    {"unescape", unescape},
    {"lessthan", lessthan},
    {"lessorequal", lessorequal},
    {"equals", equals},
    {"len", len},
    {"rep", rep},
    {"sub", sub},
    {"reverse", reverse},
    {"upper", upper},
    {"lower", lower},
    {"codepoint", codepoint},
    {"char", char_},
    {"match", utf8_match},
    {"gsub", utf8_gsub},
    {"find", utf8_find},
    {"gmatch", utf8_gmatch},
    {"format", format},
    {"loadstring", loadstring},
    {"loadfile", loadfile},
    {"dofile", dofile},
    {nullptr, nullptr},
};

}  // namespace
}  // namespace uw::utf8

UW_EXPORT int luaopen_icu_utf8(lua_State* L) {
    int t = uw::open_module(L, "icu.utf8", uw::utf8::functions);
    uw::push_casemap_cache(L);
    const int case_upvalues[] = {lua_gettop(L)};
    uw::set_closures(L, t, uw::utf8::case_functions, case_upvalues, 1);
    lua_settop(L, t);
    lua_pushlstring(L, "\xEF\xBB\xBF", 3);
    lua_setfield(L, -2, "bom");
    return 1;
}
