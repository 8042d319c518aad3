// Position indexes of UTF-8 Lua strings, owned by the Lua state.
//
// icu.utf8 takes and gives UTF-16 positions over UTF-8 bytes. Without help,
// every positional call on a long string walks it from one end, so a loop
// over its characters costs the square of its length. The functions that
// seek a position therefore ask for the string's index (pattern/utf8_units.h:
// marks every 64 bytes and the last position reached), kept in a small cache
// of recent strings in the registry ("icu.utf8 positions"):
//
// - the cache holds each indexed string (a reference in its table), so an
//   entry is never taken for another string that reuses the address;
// - it holds at most `slots` strings, and at every collection cycle drops
//   those not used since the cycle before, so a string the script dropped is
//   released after two cycles at most;
// - an index takes a sixteenth of its string's size.
//
// The functions of icu.utf8 hold the cache and its control block as upvalues
// 1 and 2. The cache table's function `switch(false)` switches the index off
// (positions are then found by walking, as for short strings) and
// `switch(true)` on again; tests compare the two. Its function `walked()`
// gives the number of bytes the positional functions walked to find
// positions since the last call (and starts counting again): with the index,
// a few dozen per position looked up, however long the text; tests check
// that no loop walks further.
#pragma once

#include "frame/frame.h"
#include "pattern/utf8_units.h"

namespace uw::utf8 {

inline constexpr const char* positions_registry = "icu.utf8 positions";

// Strings shorter than this (bytes) are walked: that is as fast as a lookup.
inline constexpr int32_t indexed_from = 256;
// Positions up to this are reached from the start without the index, and
// negative positions down to -near_start from the end.
inline constexpr int32_t near_start = 64;

// Pushes the state's position cache (made on first use) and its control
// block: the upvalues of the functions that seek. Two false values when the
// registry field is false (then no index is ever used).
void push_positions_cache(lua_State* L);

// The index of the string s (n bytes) at stack index arg: found in the cache
// or built and cached. It is pushed on the stack, which keeps it alive for
// the rest of the call. Returns nullptr with nothing pushed when s is shorter
// than indexed_from or the index is switched off. With cache_index
// lua_upvalueindex(1), the running function's upvalues 1 and 2 are the cache
// and its control block (as push_positions_cache pushed them); with 0, the
// registry's cache is used. Raises only Lua's memory errors (before anything
// is pushed).
pattern::utf8_index* push_index(lua_State* L, int arg, const char* s, int32_t n, int cache_index = 0);

// Adds to the count that the cache's walked() reports: the running function's
// upvalue 2 is the control block (as for push_index with lua_upvalueindex(1)).
void count_walked(lua_State* L, int64_t bytes);
// The same for code that must not call Lua, given the control block (or null).
void count_walked(void* control_block, int64_t bytes);

// For code that must not call Lua (the LuaJIT FFI path): the cached index of
// s, given the control block push_positions_cache pushed (its address; null
// when the registry field is false). Null when s is not indexed: *missing is
// then true when push_index would make an index, which only a call through
// the Lua API can do.
pattern::utf8_index* cached_index(void* control_block, const char* s, int32_t n, bool* missing);

}  // namespace uw::utf8
