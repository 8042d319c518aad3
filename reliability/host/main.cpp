// The reliability host: runs the scripted workload of reliability/workloads
// with the module linked in, under an allocation-failure injector, under
// collector stress, or in many Lua states on many threads.
//
//   uw_host list      [--filter TEXT]
//   uw_host gcstress  [--filter TEXT] [--rounds N] [--gc incremental|generational]
//   uw_host allocfail [--filter TEXT] [--jobs N] [--stride N] [--max N] [--verbose]
//   uw_host threads   [--filter TEXT] [--threads N] [--iterations N]
#include "options.h"
#include "workload.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace rh {

int list_main(const options& o) {
    allocator a;
    lua_State* L = workload_state(&a, true, o.get("--filter"));
    if (!L) return 2;
    std::vector<std::string> names = step_names(L);
    for (size_t i = 0; i < names.size(); ++i) {
        a.grows = 0;
        auto t0 = std::chrono::steady_clock::now();
        step_result r = run_step(L, static_cast<int>(i + 1), &a);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%-28s %8llu allocations %8.1f ms%s%s\n", names[i].c_str(),
                    static_cast<unsigned long long>(a.grows), ms, r.status ? "  ERROR: " : "",
                    r.error.c_str());
    }
    lua_close(L);
    return 0;
}

int gcstress_main(const options& o) {
    const char* filter = o.get("--filter");
    long rounds = o.num("--rounds", 1);
    const char* mode = o.get("--gc", "incremental");
    bool generational = std::strcmp(mode, "generational") == 0;
    if (generational && LUA_VERSION_NUM < 504) {
        std::fprintf(stderr, "--gc generational needs Lua 5.4\n");
        return 2;
    }
    allocator ra;
    lua_State* R = workload_state(&ra, true, filter);
    if (!R) return 2;
    std::vector<std::string> names = step_names(R);
    std::vector<step_result> ref;
    for (size_t i = 0; i < names.size(); ++i) ref.push_back(run_step(R, static_cast<int>(i + 1)));
    lua_close(R);

    allocator a;
    int failures = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (long round = 0; round < rounds; ++round) {
        lua_State* S = new_state(&a);
        gc_every_step(S, generational);
        // The setting works: a value held only weakly is gone after a few
        // allocations, without any explicit collection.
        // (The generational collector makes a minor collection at every
        // percent of growth: a few thousand small tables.)
        const char* check = generational
            ? "local t = setmetatable({}, { __mode = 'v' }) t[1] = {} "
              "local x = {} for i = 1, 20000 do x[i] = {} end return t[1] == nil"
            : "local t = setmetatable({}, { __mode = 'v' }) t[1] = {} "
              "local x = {} for i = 1, 4 do x[i] = {} end return t[1] == nil";
        if (luaL_dostring(S, check) != 0 ||
            !lua_toboolean(S, -1)) {
            std::printf("FAIL the collector does not run at every step\n");
            lua_close(S);
            return 1;
        }
        lua_pop(S, 1);
        if (!load_script(S, "workloads/runner.lua")) return 2;
        lua_setglobal(S, "uw_runner");
        step_result o1 = run_runner(S, "open");
        if (o1.status || !gather_steps(S, filter)) {
            std::printf("FAIL opening under collector stress: %s\n", o1.error.c_str());
            return 1;
        }
        for (size_t i = 0; i < names.size(); ++i) {
            step_result r = run_step(S, static_cast<int>(i + 1));
            bool same = r.status == ref[i].status && r.digest == ref[i].digest;
            step_result pool = run_runner(S, "check_pool");
            if (!same || pool.status) {
                ++failures;
                std::printf("FAIL %s: %s%s\n", names[i].c_str(),
                            r.status ? r.error.c_str() : "result differs from the normal run",
                            pool.status ? (" / pool: " + pool.error).c_str() : "");
            }
        }
        run_runner(S, "cleanup");
        lua_close(S);
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("gcstress (%s, %s collector): %zu steps x %ld rounds with %s, %d failures, %.1f s\n",
                LUA_RELEASE, mode, names.size(), rounds,
                generational ? "a minor collection at every percent of growth"
                             : "a full collection at every collector step",
                failures, s);
    return failures ? 1 : 0;
}

}  // namespace rh

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s list|gcstress|allocfail|threads [options]\n", argv[0]);
        return 2;
    }
    rh::options o{argc - 2, argv + 2};
    std::string cmd = argv[1];
    if (cmd == "list") return rh::list_main(o);
    if (cmd == "gcstress") return rh::gcstress_main(o);
    if (cmd == "allocfail") return rh::allocfail_main(o);
    if (cmd == "threads") return rh::threads_main(o);
    std::fprintf(stderr, "unknown command %s\n", cmd.c_str());
    return 2;
}
