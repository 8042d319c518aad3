// The Lua functions of icu.utf8, by file. They are plain functions without
// upvalues, but for those of case.cpp.
#pragma once

#include "frame/frame.h"

namespace uw::utf8 {

// strings.cpp
int unescape(lua_State* L);
int lessthan(lua_State* L);
int lessorequal(lua_State* L);
int equals(lua_State* L);
int len(lua_State* L);
int rep(lua_State* L);
int sub(lua_State* L);
int reverse(lua_State* L);
int upper(lua_State* L);
int lower(lua_State* L);
int codepoint(lua_State* L);
int char_(lua_State* L);

// pattern.cpp (match and find are registered again over the position
// cache, as sub and codepoint are)
int match(lua_State* L);
int find(lua_State* L);
int gsub(lua_State* L);
int gmatch(lua_State* L);
// One step of the loop of the function gmatch returned, given as argument 1:
// the step of every such loop under the LuaJIT front, one C function whose
// identity LuaJIT's traces can keep.
int gmatch_resume(lua_State* L);

// The functions the LuaJIT front (front.lua) calls through the FFI, on a Lua
// string s of n bytes, positions read as the functions above read them
// (to_int32). They never call Lua and keep nothing of s. `control` is the
// control block of the position cache (see positions.h), or null.
size_t count_chars(const char* s, size_t n);
// sub(s, i, j): 1 with the bytes [out[0], out[1]) of s, 0 for the empty
// string, -1 when s needs its position index made first (through sub).
int32_t sub_range(void* control, const char* s, int32_t n, double i, double j, int32_t* out);
// codepoint(s, i): the unit, -1 for no result, -2 when codepoint itself must
// answer (an index to make).
int32_t codepoint_at(void* control, const char* s, int32_t n, double i);

// units, byteindex and unitindex of the number v for the front: the result,
// 0 for nil, -1 when s needs its position index made first (through the
// module's function). code_at: the code point of codes at byte b < n, *next
// the byte after it.
double units_of(void* control, const char* s, int32_t n);
double byteindex_at(void* control, const char* s, int32_t n, double v);
double unitindex_at(void* control, const char* s, int32_t n, double v);
int32_t code_at(const uint8_t* s, int32_t n, int32_t b, int32_t* next);

// front.cpp: runs the LuaJIT front over the module table at `module`, the
// position cache's control block at `control` (when this state gets fronts).
void open_front(lua_State* L, int module, int control);

// format.cpp
int format(lua_State* L);

// case.cpp: folding and title casing, registered after the functions of the
// list, with one upvalue, the case map cache
int fold(lua_State* L);
int title(lua_State* L);
extern const luaL_Reg case_functions[];

// units.cpp, registered after the functions above: units, byteindex and
// unitindex over the position cache (upvalues 1 and 2, as sub's); codes as
// pushed by push_codes_closure (its upvalues: the shared step function and
// the loop state's metatable); isvalid and sanitize plain.
int units(lua_State* L);
int byteindex(lua_State* L);
int unitindex(lua_State* L);
int codes(lua_State* L);
int isvalid(lua_State* L);
int sanitize(lua_State* L);
void push_codes_closure(lua_State* L);

// load.cpp
int loadstring(lua_State* L);
int loadfile(lua_State* L);
int dofile(lua_State* L);

}  // namespace uw::utf8
