/*
 * Builds Lua states that hold the workload and runs its parts in protected mode. workload_state
 * leaves the runner and, when asked to open, the step list in two globals, which run_step and
 * run_runner read later. Both push one function, call it through armed_pcall and let finish turn
 * its single result or error into a step_result, leaving the stack as they found it.
 */
#include "workload.h"

#include <cstdio>

namespace rh {

namespace {

int armed_pcall(lua_State* L, allocator* arm) {
    // Armed for the call alone: the lookups before it and the copying after it run unprotected,
    // where a Lua memory error would end in a panic.
    if (arm) arm->armed = true;
    int status = lua_pcall(L, 0, 1, 0);
    if (arm) arm->armed = false;
    return status;
}

step_result finish(lua_State* L, int status) {
    step_result r;
    r.status = status;
    if (status == 0) {
        size_t n = 0;
        const char* s = lua_tolstring(L, -1, &n);
        // Copying by length keeps embedded zeros; a result with no string form, such as nil or a
        // table, is recorded by its type name.
        if (s) r.digest.assign(s, n);
        else r.digest = luaL_typename(L, -1);
    } else {
        const char* s = lua_tostring(L, -1);
        r.error = s ? s : "(error object is not a string)";
    }
    lua_pop(L, 1);
    return r;
}

}  // namespace

lua_State* workload_state(allocator* a, bool open, const char* filter, const char* only_file) {
    lua_State* L = new_state(a);
    if (!L) return nullptr;
    if (!load_script(L, "workloads/runner.lua")) {
        lua_close(L);
        return nullptr;
    }
    lua_setglobal(L, "uw_runner");
    if (open) {
        step_result r = run_runner(L, "open");
        if (r.status != 0) {
            std::fprintf(stderr, "opening the modules: %s\n", r.error.c_str());
            lua_close(L);
            return nullptr;
        }
        if (!gather_steps(L, filter, only_file)) {
            lua_close(L);
            return nullptr;
        }
    }
    return L;
}

bool gather_steps(lua_State* L, const char* filter, const char* only_file) {
    lua_getglobal(L, "uw_runner");
    lua_getfield(L, -1, "steps");
    lua_remove(L, -2);
    if (filter) lua_pushstring(L, filter);
    else lua_pushnil(L);
    if (only_file) lua_pushstring(L, only_file);
    else lua_pushnil(L);
    if (lua_pcall(L, 2, 1, 0) != 0) {
        std::fprintf(stderr, "gathering the steps: %s\n", lua_tostring(L, -1));
        lua_pop(L, 1);
        return false;
    }
    lua_setglobal(L, "uw_steps");
    return true;
}

namespace {

std::vector<std::string> step_field(lua_State* L, const char* field) {
    std::vector<std::string> values;
    lua_getglobal(L, "uw_steps");
    int n = static_cast<int>(lua_objlen(L, -1));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, -1, i);
        lua_getfield(L, -1, field);
        values.emplace_back(lua_tostring(L, -1));
        lua_pop(L, 2);
    }
    lua_pop(L, 1);
    return values;
}

}  // namespace

std::vector<std::string> step_names(lua_State* L) { return step_field(L, "name"); }
std::vector<std::string> step_files(lua_State* L) { return step_field(L, "file"); }

step_result run_step(lua_State* L, int i, allocator* arm) {
    lua_getglobal(L, "uw_steps");
    lua_rawgeti(L, -1, i);
    lua_getfield(L, -1, "run");
    // The stack holds uw_steps, the step and its function: the function takes the lowest slot,
    // replacing the list, and the pop drops the step.
    lua_replace(L, -3);
    lua_pop(L, 1);
    return finish(L, armed_pcall(L, arm));
}

step_result run_runner(lua_State* L, const char* fn, allocator* arm) {
    lua_getglobal(L, "uw_runner");
    lua_getfield(L, -1, fn);
    lua_remove(L, -2);
    return finish(L, armed_pcall(L, arm));
}

}  // namespace rh
