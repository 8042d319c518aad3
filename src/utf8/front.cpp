// The LuaJIT front of icu.utf8 (front.lua): the entries it calls through the FFI.
#include "frame/front.h"
#include "utf8/functions.h"
#include "utf8/positions.h"

namespace uw::utf8 {
namespace {

// A count of up to 2^53 is exact as a number, and a number is what the FFI
// returns without boxing it.
double chars(const char* s, size_t n) { return static_cast<double>(count_chars(s, n)); }

}  // namespace

void open_front(lua_State* L, int module, int control) {
    if (!push_ffi(L)) return;
    lua_newtable(L);
    set_entry(L, "len", &chars);
    set_entry(L, "sub", &sub_range);
    set_entry(L, "codepoint", &codepoint_at);
    set_entry(L, "units", &units_of);
    set_entry(L, "byteindex", &byteindex_at);
    set_entry(L, "unitindex", &unitindex_at);
    set_entry(L, "code_at", &code_at);
    lua_pushcfunction(L, gmatch_resume);
    lua_setfield(L, -2, "gmatch_resume");
    lua_pushlightuserdata(L, lua_touserdata(L, control));
    lua_setfield(L, -2, "positions");
    lua_pushvalue(L, control);
    lua_setfield(L, -2, "positions_owner");
    run_front(L, module, "icu.utf8", fronts::utf8);
}

}  // namespace uw::utf8
