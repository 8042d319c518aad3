// The scripted workload (reliability/workloads/runner.lua) driven from C++.
#pragma once

#include "host.h"

#include <string>
#include <vector>

namespace rh {

// Names of the two opening steps, run before the steps of runner.steps().
inline const char* const open_steps[] = {"open:require", "open:luaopen"};
inline constexpr int open_step_count = 2;

struct step_result {
    int status = 0;          // lua_pcall status
    std::string digest;      // on success
    std::string error;       // on failure
};

// A state with the runner loaded as the global uw_runner. With `open`, the
// modules are opened and the step list is gathered into the global uw_steps.
// Returns null (message on stderr) when that fails.
// With `only_file`, just the step named `filter` of that step file is
// gathered (a quicker start when one step is all that will run).
lua_State* workload_state(allocator* a, bool open, const char* filter, const char* only_file = nullptr);

// Gathers uw_steps in a state whose modules are open; returns false on error.
bool gather_steps(lua_State* L, const char* filter, const char* only_file = nullptr);

// Names of the gathered steps, and the step files they come from.
std::vector<std::string> step_names(lua_State* L);
std::vector<std::string> step_files(lua_State* L);

// Runs step i (1-based) of uw_steps. With `arm`, that allocator is armed
// for exactly the duration of the protected call.
step_result run_step(lua_State* L, int i, allocator* arm = nullptr);

// Runs runner.<fn>() in protected mode (open, open_all, reset, check_pool).
step_result run_runner(lua_State* L, const char* fn, allocator* arm = nullptr);

}  // namespace rh
