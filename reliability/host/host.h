// A Lua state (5.1 or 5.4, as built) for the reliability tools: its own allocator (with a byte
// limit and a failure injector), the standard libraries, and every uniweave
// module reachable through require by package.preload.
#pragma once

#include "frame/compat.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace rh {

// Bookkeeping of one state's allocator. A "growing" allocation is a new
// block or a reallocation to a larger size: the only requests a real
// allocator can refuse and the only ones Lua 5.1 can survive being refused.
struct allocator {
    size_t in_use = 0;       // bytes held by the state now
    size_t peak = 0;
    size_t limit = 0;        // 0: none; otherwise growing past it fails
    uint64_t grows = 0;      // growing allocations while armed
    uint64_t fail_at = 0;    // the fail_at-th growing allocation while armed fails (0: none)
    bool armed = false;
    bool injected = false;   // the injected failure happened
    // Lua 5.4 answers a refused allocation with an emergency collection and
    // asks once more for the same block: the retry is refused too, so that
    // the failure reaches the code under test as it does on Lua 5.1.
    bool retry_pending = false;
    void* refused_ptr = nullptr;
    size_t refused_size = 0;
};

void* lua_alloc(void* ud, void* ptr, size_t osize, size_t nsize);

// New state on `a` with the standard libraries, package.preload holding the
// module openers, package.path reaching reliability/workloads and the global
// uw_luaopen (the all-in-one opener). Returns null if the state cannot be made.
lua_State* new_state(allocator* a);

// Directory of the reliability sources (for scripts and corpora).
const char* reliability_dir();

// Runs dofile(reliability_dir()/relpath) in protected mode leaving its first
// result on the stack. Returns false (message on stderr) on error.
bool load_script(lua_State* L, const std::string& relpath);

// Collector settings under which every collector step runs a whole cycle.
// With `generational` (Lua 5.4 only), the generational collector instead,
// with a minor collection at every percent of growth and a major one at
// every tenth.
void gc_every_step(lua_State* L, bool generational = false);

}  // namespace rh
