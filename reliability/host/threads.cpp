// Many Lua states at once: every thread opens its own state and runs the
// whole workload again and again; each step's result must equal that of a
// single-threaded run made first. Run under ThreadSanitizer, this shows
// that the module shares no unsynchronised state between Lua states.
#include "options.h"
#include "workload.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace rh {

int threads_main(const options& o) {
    const char* filter = o.get("--filter");
    long nthreads = o.num("--threads", 8);
    long iterations = o.num("--iterations", 10);

    std::vector<std::string> names;
    std::vector<step_result> ref;
    {
        allocator a;
        lua_State* L = workload_state(&a, true, filter);
        if (!L) return 2;
        names = step_names(L);
        for (size_t i = 0; i < names.size(); ++i) ref.push_back(run_step(L, static_cast<int>(i + 1)));
        run_runner(L, "cleanup");
        lua_close(L);
    }

    std::atomic<long> mismatches{0}, runs{0};
    std::mutex print_mutex;
    auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (long t = 0; t < nthreads; ++t) {
        threads.emplace_back([&, t] {
            allocator a;
            lua_State* L = workload_state(&a, true, filter);
            if (!L) {
                ++mismatches;
                return;
            }
            for (long it = 0; it < iterations; ++it) {
                // Each thread walks the steps from its own offset, so that
                // different modules run at the same moment.
                for (size_t j = 0; j < names.size(); ++j) {
                    size_t i = (j + static_cast<size_t>(t)) % names.size();
                    step_result r = run_step(L, static_cast<int>(i + 1));
                    ++runs;
                    if (r.status != ref[i].status || r.digest != ref[i].digest) {
                        std::lock_guard<std::mutex> lock(print_mutex);
                        if (++mismatches <= 50)
                            std::printf("FAIL thread %ld iteration %ld %s: %s\n", t, it, names[i].c_str(),
                                        r.status ? r.error.c_str() : "result differs from the single-threaded run");
                    }
                }
                lua_gc(L, LUA_GCCOLLECT, 0);
            }
            run_runner(L, "cleanup");
            lua_close(L);
        });
    }
    for (auto& th : threads) th.join();
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("threads: %ld threads x %ld iterations x %zu steps = %ld step runs, %ld mismatches, %.1f s\n",
                nthreads, iterations, names.size(), runs.load(), mismatches.load(), secs);
    return mismatches ? 1 : 0;
}

}  // namespace rh
