// LuaJIT fronts.
//
// Under LuaJIT a call through the Lua API is never compiled into a trace
// (it costs a fixed 10-20 ns and ends the trace there), while a call through
// the FFI to a plain C function is compiled like any other code. A module's
// front is Lua code kept in the library (src/<module>/front.lua, see
// cmake/fronts.cmake) that its opener runs under LuaJIT with the FFI: it
// replaces some functions of the module table by Lua functions that check
// their arguments and, in the usual cases, call C functions of this library
// through the FFI; every other case (ustrings, numbers given as strings,
// optional forms, bad arguments) goes to the module's own function by a tail
// call, so results, errors and their messages are those of that function.
//
// The C functions reached through the FFI take pointers and lengths, never
// raise a Lua error, never call Lua and keep no pointer into a Lua string
// past the call. A state's caches reach them as pointers the front is given
// here, with the userdata that own them (which the front keeps alive).
//
// Setting the environment variable UW_NOFFI (to anything but "" or "0")
// before a module is opened leaves the front out: the module is then exactly
// what it is under Lua 5.1.
#pragma once

#include "frame/frame.h"

namespace uw {

namespace fronts {
// The front sources, generated from src/<module>/front.lua.
extern const char utf8[];
extern const char segment[];
extern const char ustring[];
extern const char ufile[];
}  // namespace fronts

// Whether this state gets fronts: it is LuaJIT's (package.loaded.jit is a
// table), its require finds "ffi", and UW_NOFFI is not set. Pushes the ffi
// module when true; nothing when false.
bool push_ffi(lua_State* L);

// Runs the front `source` (chunk name "=<name> front") for the module table
// at `table`, with the ffi module and the table of entries (light userdata
// of C functions and caches) on top of the stack, which it pops. The front is
// called as front(module, capi, ffi, entries), where capi is a table holding
// the module's functions as the opener made them, also stored in the
// registry as "<name> capi" (the specs compare both paths through it).
void run_front(lua_State* L, int table, const char* name, const char* source);

// Sets entries[name] (the table on top of the stack) to the address of the
// function f, as a light userdata.
template <class F>
void set_entry(lua_State* L, const char* name, F* f) {
    lua_pushlightuserdata(L, reinterpret_cast<void*>(f));
    lua_setfield(L, -2, name);
}

}  // namespace uw
