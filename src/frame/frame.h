// Shared helpers of every uniweave module: the type test, the failure forms,
// the sized ICU call and the opener steps.
//
// Every Lua error is a longjmp that skips C++ destructors, so nothing here owns
// memory across a call that can raise: scratch memory comes from Lua itself
// (userdata left to the collector) or from fixed buffers on the C stack.
#pragma once

#include "frame/compat.h"
#include <unicode/utypes.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(_WIN32)
#define UW_EXPORT extern "C" __declspec(dllexport)
#else
#define UW_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace uw {

// icu._VERSION: the version of the Lua interface, which stays "4.2.1" while
// the functions, their arguments and their results do. The package version
// (CMakeLists.txt, the rockspec, CHANGELOG.md) counts the releases.
inline constexpr const char* version = "4.2.1";

// require "icu.ustring", raising when the global require is missing.
void require_ustring(lua_State* L);

// The module table `name` ("icu.utf8"): package.loaded[name] when that is a
// table, otherwise the table at the dotted path `name` of the globals
// (created as needed), stored as package.loaded[name]. The functions of
// `fns` (may be null) are set in it. Leaves the table on the stack and
// returns its absolute index. This is what luaL_register(L, name, fns) does
// on Lua 5.1, for every version.
int open_module(lua_State* L, const char* name, const luaL_Reg* fns);

// True when the value at idx is a full userdata whose metatable is raw-equal
// to the value at mt_index (normally an upvalue index). Leaves the stack as is.
inline bool has_type(lua_State* L, int idx, int mt_index) {
    if (lua_type(L, idx) != LUA_TUSERDATA || !lua_getmetatable(L, idx)) return false;
    bool same = lua_rawequal(L, -1, mt_index) != 0;
    lua_pop(L, 1);
    return same;
}

// The type test: raises the argument error "expecting <word>" for arg unless
// it passes has_type. Returns the userdata block.
void* check_type(lua_State* L, int arg, int mt_index, const char* word);

// A ustring argument, tested against the ustring metatable at mt_index.
// Returns its code units and (optionally) their number.
inline const UChar* check_ustring(lua_State* L, int arg, int mt_index, int32_t* len = nullptr) {
    void* p = check_type(L, arg, mt_index, "ustring");
    if (len) *len = static_cast<int32_t>(lua_objlen(L, arg) / 2);
    return static_cast<const UChar*>(p);
}

// Soft failure: nil and the ICU error name. Returns 2 (use as `return soft_failure(...)`).
int soft_failure(lua_State* L, UErrorCode status);

// Hard failure: an error whose value is the bare ICU error name.
[[noreturn]] void hard_failure(lua_State* L, UErrorCode status);

// ICU 72 does not survive every failed allocation while it builds a service
// (DateFormatSymbols, for one, uses a hash table it could not allocate), so
// the module opens formatters, break iterators and case maps only with room
// to spare: icu_has_room() is true when a block of icu_room bytes can be had
// from the C heap (it is given back at once, so it stays there for ICU).
// Otherwise the caller fails as for U_MEMORY_ALLOCATION_ERROR.
inline constexpr size_t icu_room = 4u << 20;
bool icu_has_room();

// Scratch memory for one call, taken from Lua as a userdata without
// metatable and pushed on the stack (the collector reclaims it, so an error
// raised while it is in use leaks nothing). Raises Lua's memory error when
// no memory can be had.
inline void* push_scratch(lua_State* L, size_t bytes) {
    return lua_newuserdata(L, bytes ? bytes : 1);
}

// Number of units that fit in the stack buffer tried first by sized_call.
inline constexpr int32_t stack_units_bytes = 1024;

// The sized call. `fill(dest, capacity, &status)` is an ICU function that
// writes at most capacity units and returns the length it needs. It is tried
// first with a small buffer on the C stack; when that is too small, an exactly
// sized scratch block is taken from Lua and the call is made once more. On
// success `done(units, n)` is called with the result and the scratch block (if
// any) is removed from the stack afterwards. The status is returned; on a
// failure nothing is left on the stack and `done` is not called.
template <class Unit, class Fill, class Done>
UErrorCode sized_call(lua_State* L, Fill fill, Done done) {
    Unit local[stack_units_bytes / sizeof(Unit)];
    const int32_t local_cap = static_cast<int32_t>(sizeof local / sizeof(Unit));
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = fill(local, local_cap, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR || (U_SUCCESS(status) && n > local_cap)) {
        if (n < 0) return U_INTERNAL_PROGRAM_ERROR;
        // n units of 4 bytes can exceed a 32-bit size_t.
        if constexpr (sizeof(Unit) > 2) {
            if (static_cast<size_t>(n) > SIZE_MAX / sizeof(Unit)) return U_MEMORY_ALLOCATION_ERROR;
        }
        Unit* heap = static_cast<Unit*>(push_scratch(L, static_cast<size_t>(n) * sizeof(Unit)));
        status = U_ZERO_ERROR;
        int32_t m = fill(heap, n, &status);
        if (U_FAILURE(status)) {
            lua_pop(L, 1);
            return status;
        }
        done(heap, m < n ? m : n);
        lua_remove(L, -2);
        return status;
    }
    if (U_FAILURE(status)) return status;
    done(local, n);
    return status;
}

// A sized ICU call producing text (units of type Unit) whose size can be guessed. With a
// small guess this is the frame's sized_call (a buffer on the C stack first).
// Otherwise the first call goes to a scratch block of `guess` units taken from
// Lua; only when that is too small is the exact size it reported taken and
// the call made a second time. So the usual case costs one ICU call, and no
// more than two are ever made. `fill` and `done` are as for sized_call.
template <class Unit = UChar, class Fill, class Done>
UErrorCode guessed_call(lua_State* L, uint64_t guess, Fill fill, Done done) {
    if (guess <= stack_units_bytes / sizeof(Unit)) return sized_call<Unit>(L, fill, done);
    int32_t cap = guess > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(guess);
    Unit* buf = static_cast<Unit*>(push_scratch(L, static_cast<size_t>(cap) * sizeof(Unit)));
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = fill(buf, cap, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        lua_pop(L, 1);
        if (n < 0) return U_INTERNAL_PROGRAM_ERROR;
        cap = n;
        buf = static_cast<Unit*>(push_scratch(L, static_cast<size_t>(cap) * sizeof(Unit)));
        status = U_ZERO_ERROR;
        n = fill(buf, cap, &status);
    }
    if (U_FAILURE(status)) {
        lua_pop(L, 1);
        return status;
    }
    done(buf, n < cap ? n : cap);
    lua_remove(L, -2);
    return status;
}

// Stores the closures of `fns` in the table at `table` (absolute index), each
// with copies of the values at the absolute stack indexes `upvalues[0..nup)`.
void set_closures(lua_State* L, int table, const luaL_Reg* fns, const int* upvalues, int nup);

// A constant of a module: name and 32-bit value.
struct constant {
    const char* name;
    int32_t value;
};

// Stores the constants (ended by a null name) in the table at `table` as numbers.
void set_constants(lua_State* L, int table, const constant* list);

// Number argument converted to a 32-bit integer without undefined behaviour:
// out-of-range values saturate, NaN becomes 0.
int32_t to_int32(lua_Number n);

// The same for 64 bits: truncated toward zero, saturating, NaN becomes 0.
int64_t to_int64(lua_Number n);

// Integer arguments that mean the same on 32- and 64-bit targets. Lua's
// luaL_checkinteger yields a lua_Integer (ptrdiff_t), which has 32 bits on a
// 32-bit target, where Lua 5.1 moreover rounds the number and wraps it into
// that range (2^32 gives 0, 3.5 gives 4). These read the number and apply
// to_int64 instead; their argument errors are those of luaL_checkinteger.
inline int64_t check_integer(lua_State* L, int arg) { return to_int64(luaL_checknumber(L, arg)); }
inline int64_t opt_integer(lua_State* L, int arg, int64_t def) {
    return lua_isnoneornil(L, arg) ? def : check_integer(L, arg);
}

// An optional integer argument as 32 bits, read as a number and truncated
// (saturating): it accepts and refuses what luaL_optinteger does, without
// its undefined conversion of huge numbers.
inline int32_t opt_int32(lua_State* L, int arg, int32_t def) {
    return lua_isnoneornil(L, arg) ? def : to_int32(luaL_checknumber(L, arg));
}

// The index of a format function's argument `arg`, refused as Lua 5.1
// refuses an absent argument ("<expected> expected, got no value") when it is
// past `top`, the caller's last argument read before the string buffer was
// opened: from Lua 5.4 on, luaL_buffinit pushes a placeholder that a later
// index would see.
inline int format_arg(lua_State* L, int arg, int top, const char* expected) {
    if (arg > top) {
        lua_pushfstring(L, "%s expected, got no value", expected);
        luaL_argerror(L, arg, lua_tostring(L, -1));
    }
    return arg;
}

// An option bit set (flags, options): the low 32 bits of the number's integer
// part, two's complement for negative numbers, so 2^32 + 2 gives 2 and -1 all
// bits; NaN and the infinities give 0. (Counts, limits and positions saturate
// instead: to_int32.) The number's argument errors are luaL_checknumber's.
uint32_t to_bits32(lua_Number n);
uint32_t check_bits32(lua_State* L, int arg);
inline uint32_t opt_bits32(lua_State* L, int arg, uint32_t def) {
    return lua_isnoneornil(L, arg) ? def : check_bits32(L, arg);
}

// A Lua string argument that ICU can take: its length fits in 32 bits.
inline const char* check_text(lua_State* L, int arg, int32_t* len) {
    size_t l;
    const char* s = luaL_checklstring(L, arg, &l);
    if (l > static_cast<size_t>(INT32_MAX)) luaL_argerror(L, arg, "string too long");
    *len = static_cast<int32_t>(l);
    return s;
}

// Interruption of long matches. A host stops a running script by setting a
// hook on its state (lua.c does so on Ctrl-C, a sandbox from a watchdog); the
// hook runs at the next instruction, which a long match inside one C call
// never reaches. Matchers therefore take a watch when the call starts and look
// at it now and then: a hook set (or changed) since then ends the call with
// the error "interrupted", after which the host's hook runs as usual. Hooks
// already in place when the call starts (a debugger, a coverage tool, a count
// hook) do not interrupt it.
struct hook_watch {
    lua_State* L;
    lua_Hook hook;
    int mask;
};

inline hook_watch watch_hooks(lua_State* L) { return {L, lua_gethook(L), lua_gethookmask(L)}; }

inline bool hooks_changed(const hook_watch& w) {
    return lua_gethook(w.L) != w.hook || lua_gethookmask(w.L) != w.mask;
}

// The error of an interrupted call: the bare message "interrupted".
[[noreturn]] inline void raise_interrupted(lua_State* L) {
    lua_pushliteral(L, "interrupted");
    lua_error(L);
    for (;;) {}
}

}  // namespace uw
