// The ustring value as other modules see it: interning and accessors.
#pragma once

#include "frame/frame.h"

namespace uw {

// Registry keys of the ustring metatable and the pool.
inline constexpr const char* ustring_registry = "icu.ustring";
inline constexpr const char* ustring_pool_registry = "icu.ustring pool";

// Pool keys. Lua 5.1 hashes a string of 32 bytes or more from only some of
// its bytes, every other byte for 32 to 63 bytes: over raw UTF-16 of Latin
// text those are all the zero high bytes, so every such text of one length
// would share one hash chain in Lua's string table and in the pool. A key is
// therefore the raw ustring followed by one marker byte, which makes the
// sampled bytes the low ones on a little-endian machine; big-endian machines
// sample the low bytes of raw ustrings already, and their keys are the raw
// ustrings themselves.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
inline constexpr size_t key_extra = 0;
#else
inline constexpr size_t key_extra = 1;
#endif
inline constexpr char key_marker = '\x01';

// Replaces the pool key on top of the stack (see above) by the interned
// ustring for its text.
void push_ustring_key(lua_State* L, int mt_index, int pool_index);

// Replaces the raw ustring (a Lua string of 2*n bytes) on top of the stack by
// the interned ustring for those bytes, using the ustring metatable at
// `mt_index` and the pool at `pool_index` (normally upvalue indexes).
// Producers that hold the units elsewhere should use push_units or
// push_buffer_ustring instead, which make no raw Lua string.
void push_ustring(lua_State* L, int mt_index, int pool_index);

// Pushes the interned ustring of n code units.
void push_units(lua_State* L, const UChar* units, size_t n, int mt_index, int pool_index);

// Ends a Lua string buffer holding raw UTF-16 bytes and pushes the interned
// ustring of its text (in place of luaL_pushresult).
void push_buffer_ustring(luaL_Buffer* b, int mt_index, int pool_index);

// Code units and length of a value already known to be a ustring.
inline const UChar* ustring_units(lua_State* L, int idx) {
    return static_cast<const UChar*>(lua_touserdata(L, idx));
}
inline int32_t ustring_length(lua_State* L, int idx) {
    return static_cast<int32_t>(lua_objlen(L, idx) / sizeof(UChar));
}

}  // namespace uw
