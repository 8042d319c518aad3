// The ustring value as other modules see it: interning and accessors.
#pragma once

#include "frame/frame.h"

namespace uw {

// Registry keys of the ustring metatable and the pool.
inline constexpr const char* ustring_registry = "icu.ustring";
inline constexpr const char* ustring_pool_registry = "icu.ustring pool";

// Replaces the raw ustring (a Lua string of 2*n bytes) on top of the stack by
// the interned ustring for those bytes, using the ustring metatable at
// `mt_index` and the pool at `pool_index` (normally upvalue indexes).
void push_ustring(lua_State* L, int mt_index, int pool_index);

// Pushes the interned ustring of n code units.
inline void push_units(lua_State* L, const UChar* units, size_t n, int mt_index, int pool_index) {
    lua_pushlstring(L, reinterpret_cast<const char*>(units), n * sizeof(UChar));
    push_ustring(L, mt_index, pool_index);
}

// Code units and length of a value already known to be a ustring.
inline const UChar* ustring_units(lua_State* L, int idx) {
    return static_cast<const UChar*>(lua_touserdata(L, idx));
}
inline int32_t ustring_length(lua_State* L, int idx) {
    return static_cast<int32_t>(lua_objlen(L, idx) / sizeof(UChar));
}

}  // namespace uw
