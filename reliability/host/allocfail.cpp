// Allocation-failure injection: for every step of the workload and every k
// up to the number of growing allocations the step makes, a fresh state runs
// the step with its k-th growing allocation refused. Required: the step fails
// with Lua's memory error (nothing else, and not silently), the pool is
// consistent afterwards, the same step then runs again in that state with
// the result of an undisturbed run, and closing the state returns every byte
// to the allocator. Leaks of memory outside Lua are LeakSanitizer's to find.
#include "options.h"
#include "workload.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <cstdio>
#include <mutex>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace rh {
namespace {

struct step_info {
    std::string name;
    std::string file;
    bool opening = false;     // one of the opening steps
    int index = 0;            // 1-based in uw_steps (not for opening steps)
    uint64_t points = 0;      // growing allocations of an undisturbed run
    std::string digest;
    std::atomic<uint64_t> tried{0}, injected{0}, survived{0}, failed{0};
};

struct item {
    int step;
    uint64_t k;
};

std::mutex print_mutex;
std::atomic<int> printed{0};

void report(const step_info& s, uint64_t k, const std::string& what) {
    std::lock_guard<std::mutex> lock(print_mutex);
    if (printed++ < 200) std::printf("FAIL %s k=%llu: %s\n", s.name.c_str(), static_cast<unsigned long long>(k), what.c_str());
}

const char* opener_fn(const step_info& s) { return s.name == open_steps[0] ? "open" : "open_all"; }

// One injection; returns true when every requirement held.
bool inject(step_info& s, uint64_t k, const char* filter, const std::string& first_digest) {
    allocator a;
    lua_State* L = s.opening ? workload_state(&a, false, nullptr)
                             : workload_state(&a, true, s.name.c_str(), s.file.c_str());
    if (!L) {
        report(s, k, "setup failed without injection");
        return false;
    }
    a.grows = 0;
    a.fail_at = k;
    step_result r = s.opening ? run_runner(L, opener_fn(s), &a) : run_step(L, 1, &a);
    a.fail_at = 0;
    ++s.tried;
    bool ok = true;
    if (!a.injected) {
        // The run made fewer allocations than the reference (table layouts
        // follow addresses): nothing was injected, the result must be normal.
        if (r.status != 0 || (!s.opening && r.digest != s.digest)) {
            report(s, k, "undisturbed run differs: " + r.error);
            ok = false;
        }
        run_runner(L, "cleanup");
        lua_close(L);
        return ok;
    }
    ++s.injected;
#if LUA_VERSION_NUM >= 504
    // Lua 5.4 may absorb a refused allocation itself (a string table or a
    // stack that cannot grow is kept as it is): the run must then give the
    // undisturbed result. A stack that could not grow is reported as
    // "stack overflow (...)" (luaL_checkstack) or, by table.unpack, as "too
    // many results to unpack".
    bool absorbed = r.status == 0 && (s.opening || r.digest == s.digest);
    bool lua_message = r.status != 0 && (r.error.find("too many results to unpack") != std::string::npos ||
                                         r.error.find("stack overflow") != std::string::npos);
#else
    bool absorbed = false, lua_message = false;
#endif
    if (r.status == 0 && !absorbed) {
        report(s, k, "the refused allocation did not surface as an error");
        ok = false;
    } else if (r.status != 0 && r.error != "not enough memory" && !lua_message) {
        report(s, k, "surfaced as another error: " + r.error);
        ok = false;
    }
    // The state must stay usable.
    if (s.opening) {
        run_runner(L, "reset");
        step_result again = run_runner(L, opener_fn(s));
        if (again.status != 0 || !gather_steps(L, filter)) {
            report(s, k, "opening again failed: " + again.error);
            ok = false;
        } else {
            step_result first = run_step(L, 1);
            if (first.status != 0 || first.digest != first_digest) {
                report(s, k, "first step after reopening differs: " + first.error);
                ok = false;
            }
        }
    } else {
        step_result pool = run_runner(L, "check_pool");
        if (pool.status != 0) {
            report(s, k, "pool inconsistent: " + pool.error);
            ok = false;
        }
        step_result again = run_step(L, 1);
        if (again.status != 0 || again.digest != s.digest) {
            report(s, k, "rerun in the same state differs: " + (again.status ? again.error : std::string("other result")));
            ok = false;
        }
    }
    run_runner(L, "cleanup");
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_close(L);
    if (a.in_use != 0) {
        report(s, k, "state closed with " + std::to_string(a.in_use) + " bytes still allocated");
        ok = false;
    }
    if (ok) ++s.survived;
    return ok;
}

}  // namespace

int allocfail_main(const options& o) {
    const char* filter = o.get("--filter");
    long jobs = std::max(1L, o.num("--jobs", 8));
    long stride = std::max(1L, o.num("--stride", 1));
    long max_points = o.num("--max", 0);

    // Reference runs: the number of growing allocations and the result of each step.
    std::vector<std::unique_ptr<step_info>> steps;
    std::string first_digest;
    {
        allocator a;
        lua_State* L = workload_state(&a, true, filter);
        if (!L) return 2;
        std::vector<std::string> names = step_names(L);
        std::vector<std::string> files = step_files(L);
        lua_close(L);
        for (int i = 0; i < open_step_count; ++i) {
            auto s = std::make_unique<step_info>();
            s->name = open_steps[i];
            s->opening = true;
            steps.push_back(std::move(s));
        }
        for (size_t i = 0; i < names.size(); ++i) {
            auto s = std::make_unique<step_info>();
            s->name = names[i];
            s->file = files[i];
            s->index = static_cast<int>(i + 1);
            steps.push_back(std::move(s));
        }
        for (auto& s : steps) {
            allocator b;
            lua_State* S = s->opening ? workload_state(&b, false, nullptr)
                                      : workload_state(&b, true, s->name.c_str(), s->file.c_str());
            if (!S) return 2;
            b.grows = 0;
            step_result r = s->opening ? run_runner(S, opener_fn(*s), &b) : run_step(S, 1, &b);
            if (r.status != 0) {
                std::printf("FAIL %s: the undisturbed run fails: %s\n", s->name.c_str(), r.error.c_str());
                return 1;
            }
            s->points = b.grows;
            s->digest = r.digest;
            if (s->index == 1) first_digest = r.digest;
            run_runner(S, "cleanup");
            lua_close(S);
        }
    }

    std::vector<item> items;
    for (size_t si = 0; si < steps.size(); ++si) {
        uint64_t n = steps[si]->points;
        uint64_t step = static_cast<uint64_t>(stride);
        if (max_points > 0 && n / step > static_cast<uint64_t>(max_points)) step = n / max_points;
        for (uint64_t k = 1; k <= n; k += step) items.push_back({static_cast<int>(si), k});
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("allocfail: %zu steps, %zu injection points, %ld jobs\n", steps.size(), items.size(), jobs);
    std::fflush(stdout);

    // Worker processes rather than threads: states are independent anyway,
    // and processes do not contend for one address space's page tables.
    auto t0 = std::chrono::steady_clock::now();
    std::fflush(stdout);
    std::vector<std::pair<pid_t, int>> children;
    for (long j = 0; j < jobs; ++j) {
        int fds[2];
        if (pipe(fds) != 0) return 2;
        pid_t pid = fork();
        if (pid < 0) return 2;
        if (pid == 0) {
            close(fds[0]);
            for (size_t i = static_cast<size_t>(j); i < items.size(); i += static_cast<size_t>(jobs))
                inject(*steps[items[i].step], items[i].k, filter, first_digest);
            std::vector<uint64_t> counts;
            for (auto& s : steps) {
                counts.push_back(s->tried);
                counts.push_back(s->injected);
                counts.push_back(s->survived);
            }
            counts.push_back(static_cast<uint64_t>(printed.load()));
            const char* p = reinterpret_cast<const char*>(counts.data());
            size_t left = counts.size() * sizeof(uint64_t);
            while (left) {
                ssize_t w = write(fds[1], p, left);
                if (w <= 0) break;
                p += w;
                left -= static_cast<size_t>(w);
            }
            close(fds[1]);
            std::fflush(stdout);
            std::exit(0);  // the leak check runs at exit
        }
        close(fds[1]);
        children.emplace_back(pid, fds[0]);
    }
    int child_failures = 0;
    long reported = 0;
    for (auto& [pid, fd] : children) {
        std::vector<uint64_t> counts(steps.size() * 3 + 1);
        char* p = reinterpret_cast<char*>(counts.data());
        size_t left = counts.size() * sizeof(uint64_t);
        while (left) {
            ssize_t r = read(fd, p, left);
            if (r <= 0) break;
            p += r;
            left -= static_cast<size_t>(r);
        }
        close(fd);
        int status = 0;
        waitpid(pid, &status, 0);
        if (left || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++child_failures;
            std::printf("FAIL worker %d ended with status %d%s\n", static_cast<int>(pid), status,
                        WIFEXITED(status) && WEXITSTATUS(status) == 23 ? " (leaks reported above)" : "");
            continue;
        }
        for (size_t i = 0; i < steps.size(); ++i) {
            steps[i]->tried += counts[3 * i];
            steps[i]->injected += counts[3 * i + 1];
            steps[i]->survived += counts[3 * i + 2];
        }
        reported += static_cast<long>(counts.back());
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    uint64_t tried = 0, injected = 0, survived = 0;
    for (auto& s : steps) {
        std::printf("  %-28s %7llu allocations, %7llu injected, %7llu survived\n", s->name.c_str(),
                    static_cast<unsigned long long>(s->points), static_cast<unsigned long long>(s->injected.load()),
                    static_cast<unsigned long long>(s->survived.load()));
        tried += s->tried;
        injected += s->injected;
        survived += s->survived;
    }
    std::printf("allocfail: %llu runs, %llu failures injected, %llu survived, %llu failed, %.1f s\n",
                static_cast<unsigned long long>(tried), static_cast<unsigned long long>(injected),
                static_cast<unsigned long long>(survived),
                static_cast<unsigned long long>(injected - survived), secs);
    return injected == survived && reported == 0 && child_failures == 0 ? 0 : 1;
}

}  // namespace rh
