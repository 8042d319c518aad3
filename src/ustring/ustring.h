// The ustring value as other modules see it: interning and accessors.
#pragma once

#include "frame/frame.h"

namespace uw {

// Registry keys of the ustring metatable and the pool.
inline constexpr const char* ustring_registry = "icu.ustring";
inline constexpr const char* ustring_pool_registry = "icu.ustring pool";

// The pool (weak in keys and values) maps a 53-bit hash of a text's code
// units, as a Lua number, to the ustring holding that text; the ustring's
// block is the only copy of the units. A text whose hash slot is taken by
// another text goes into an overflow table keyed by its raw bytes (the
// pool's metatable holds it, at index 1). Besides, pool[u] = n caches the
// length in code points of a long ustring u. Numbers spread in Lua's tables
// whatever the texts look like, so texts that share long prefixes and
// suffixes intern in constant time.

// Hash of a text's bytes (the pool's key, before it is made a Lua number).
uint64_t hash_bytes(const void* p, size_t n);

// Replaces the raw ustring (a Lua string of 2*n bytes) on top of the stack by
// the interned ustring for those bytes, using the ustring metatable at
// `mt_index` and the pool at `pool_index` (normally upvalue indexes).
void push_ustring(lua_State* L, int mt_index, int pool_index);

// Pushes the interned ustring of n code units. A new ustring is made with one
// copy of the units (into its block); an existing one costs a hash and a
// comparison. The units may live anywhere (a stack buffer, scratch memory)
// that stays valid during the call.
void push_units(lua_State* L, const UChar* units, size_t n, int mt_index, int pool_index);

// Converting straight into the ustring: push_ustring_block pushes a new block
// of n code units (not yet a ustring: a userdata without metatable) and
// returns it; the caller writes exactly n units into it and then calls
// intern_block, which replaces the block on top of the stack by the interned
// ustring of its units (the block itself when the text is new, so a new text
// is never copied; the existing ustring otherwise, the block then being
// garbage). Nothing may be pushed between the two calls.
UChar* push_ustring_block(lua_State* L, size_t n);
void intern_block(lua_State* L, int mt_index, int pool_index);

// push_units with the hash given (tests give colliding hashes on purpose).
void push_units_hashed(lua_State* L, const UChar* units, size_t n, uint64_t h, int mt_index, int pool_index);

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

// The length in code points of the ustring at idx (as u_countChar32: a
// surrogate pair counts once, a lone surrogate once). Long ustrings are
// counted once and remembered in the pool at pool_index.
int32_t ustring_codepoints(lua_State* L, int idx, int pool_index);

// Makes the pool's metatable (weak keys and values) for the pool table on top
// of the stack and registers `empty` (the empty ustring at empty_index).
void init_pool(lua_State* L, int pool_index, int empty_index);

}  // namespace uw

// For the modules whose functions answer in ustrings.
namespace uw::svc {

// Pushes the ustring metatable and the ustring pool from the registry and
// stores their absolute stack indexes in *mt and *pool.
inline void push_ustring_values(lua_State* L, int* mt, int* pool) {
    lua_getfield(L, LUA_REGISTRYINDEX, ustring_registry);
    *mt = lua_gettop(L);
    lua_getfield(L, LUA_REGISTRYINDEX, ustring_pool_registry);
    *pool = lua_gettop(L);
}

// Pushes the ustring of the n units at out, the result of a function of the
// ustring at src_index. A result equal to that text is that very ustring
// (texts are interned), so it is pushed as it is, without going through the
// pool: the common case of text that is already normalized, prepared or ASCII.
inline void push_result(lua_State* L, const UChar* out, int32_t n, int src_index, int mt_index,
                        int pool_index) {
    if (n == ustring_length(L, src_index) &&
        std::memcmp(out, ustring_units(L, src_index), static_cast<size_t>(n) * sizeof(UChar)) == 0) {
        lua_pushvalue(L, src_index);
        return;
    }
    push_units(L, out, static_cast<size_t>(n), mt_index, pool_index);
}

}  // namespace uw::svc
