// Side-by-side benchmark helpers: a Lua state with the module loaded, timing
// of Lua snippets and of C++ code, and ratio lines.
//
// Every benchmark program prints lines of the form
//   <case>: <ours> ms vs <anchor> ms (<anchor name>) ratio <ours/anchor>
// so that the ratios can be read off in one run on one machine.
#pragma once

#include <lua.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace bench {

// Best-of-N wall time in milliseconds of f().
inline double time_ms(const std::function<void()>& f, int rounds = 5) {
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        auto t1 = std::chrono::steady_clock::now();
        double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
        if (ms < best) best = ms;
    }
    return best;
}

// A Lua state with the standard libraries, LUA_CPATH pointing at the build
// tree (UW_BINARY_DIR, set by CMake at compile time) and icu loaded.
inline lua_State* new_state() {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    std::string setup = std::string("package.cpath = '") + UW_BINARY_DIR + "/?.so;' .. package.cpath\n"
                        "require 'icu.ustring'; require 'icu.utf8'";
    if (luaL_dostring(L, setup.c_str())) {
        std::fprintf(stderr, "setup: %s\n", lua_tostring(L, -1));
        std::exit(1);
    }
    return L;
}

// Runs a chunk once (for setup: globals it defines stay).
inline void run(lua_State* L, const std::string& code) {
    if (luaL_dostring(L, code.c_str())) {
        std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
        std::exit(1);
    }
}

// Compiles `code` as a function body once and times calling it.
inline double time_lua(lua_State* L, const std::string& code, int rounds = 5) {
    if (luaL_loadstring(L, code.c_str())) {
        std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
        std::exit(1);
    }
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    double ms = time_ms([&] {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        if (lua_pcall(L, 0, 0, 0)) {
            std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
            std::exit(1);
        }
    }, rounds);
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    lua_gc(L, LUA_GCCOLLECT, 0);
    return ms;
}

inline void report(const char* name, double ours, double anchor, const char* anchor_name) {
    std::printf("%-44s %9.3f ms vs %9.3f ms (%s)  ratio %.2f\n", name, ours, anchor, anchor_name,
                anchor > 0 ? ours / anchor : 0.0);
    std::fflush(stdout);
}

}  // namespace bench
