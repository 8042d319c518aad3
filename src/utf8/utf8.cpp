// The icu.utf8 module: the string library over UTF-8 Lua strings.
#include "frame/casemap.h"
#include "frame/openers.h"
#include "utf8/functions.h"
#include "utf8/positions.h"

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
    {"match", match},
    {"gsub", gsub},
    {"find", find},
    {"gmatch", gmatch},
    {"format", format},
    {"loadstring", loadstring},
    {"loadfile", loadfile},
    {"dofile", dofile},
    {nullptr, nullptr},
};

// Registered again, as closures over the position cache.
const luaL_Reg positional[] = {
    {"sub", sub},
    {"codepoint", codepoint},
    {"match", match},
    {"find", find},
    {nullptr, nullptr},
};

// Conversions between positions, over the position cache, and the checks.
const luaL_Reg conversions[] = {
    {"units", units},
    {"byteindex", byteindex},
    {"unitindex", unitindex},
    {nullptr, nullptr},
};
const luaL_Reg checks[] = {
    {"isvalid", isvalid},
    {"sanitize", sanitize},
    {nullptr, nullptr},
};

}  // namespace
}  // namespace uw::utf8

UW_EXPORT int luaopen_icu_utf8(lua_State* L) {
    int module = uw::open_module(L, "icu.utf8", uw::utf8::functions);
    uw::push_casemap_cache(L);
    const int case_upvalues[] = {lua_gettop(L)};
    uw::set_closures(L, module, uw::utf8::case_functions, case_upvalues, 1);
    lua_settop(L, module);
    lua_pushlstring(L, "\xEF\xBB\xBF", 3);
    lua_setfield(L, -2, "bom");
    // The functions that seek positions hold the state's position cache and
    // its control block as upvalues 1 and 2.
    uw::utf8::push_positions_cache(L);
    const int cache_upvalues[] = {module + 1, module + 2};
    uw::set_closures(L, module, uw::utf8::positional, cache_upvalues, 2);
    uw::set_closures(L, module, uw::utf8::conversions, cache_upvalues, 2);
    uw::utf8::push_codes_closure(L);
    lua_setfield(L, module, "codes");
    uw::set_closures(L, module, uw::utf8::checks, nullptr, 0);
    uw::utf8::open_front(L, module, module + 2);
    lua_settop(L, module);
    return 1;
}
