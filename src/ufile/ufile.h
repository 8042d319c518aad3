// Internals shared by the parts of icu.ufile: the upvalue layout and the
// argument tests every operation applies first.
#pragma once

#include "frame/frame.h"

#include <unicode/ustdio.h>

namespace uw::ufile {

// Upvalues of every icu.ufile function (and of the line iterator).
inline constexpr int mt_up = 1;       // the "UFILE*" metatable
inline constexpr int ustring_up = 2;  // the ustring metatable
inline constexpr int pool_up = 3;     // the ustring pool
inline constexpr int file_up = 4;     // nil, or the ufile read by a line iterator

inline constexpr const char* registry_name = "UFILE*";

// The userdata block of a ufile: the ICU handle, null once closed.
inline UFILE** slot(lua_State* L, int idx) {
    return static_cast<UFILE**>(lua_touserdata(L, idx));
}

// The ufile test and the open test on argument 1; returns the open handle.
inline UFILE* check_open(lua_State* L) {
    UFILE** s = static_cast<UFILE**>(check_type(L, 1, lua_upvalueindex(mt_up), "ufile"));
    if (*s == nullptr) luaL_argerror(L, 1, "attempt to use a closed ufile");
    return *s;
}

int ufile_read(lua_State* L);
int ufile_lines(lua_State* L);
int ufile_write(lua_State* L);

// For the LuaJIT front (front.lua), with the upvalues of the module's
// functions but the ufile: one step of the loop of the function lines
// returned, given as argument 1; and whether argument 1 is an open ufile.
int lines_resume(lua_State* L);
int lines_ready(lua_State* L);

}  // namespace uw::ufile
