// One libFuzzer target per Lua driver (fuzz/drivers/<name>.lua, compiled in
// as UW_FUZZ_DRIVER). Every input runs in a fresh Lua state with the module
// linked in and a bounded allocator; the driver splits the input into
// texts and numbers and calls the module through its Lua interface. A
// driver that finds its module missing makes the target skip (exit 0 at
// start). Drivers check results with uw_fail, which aborts so that
// libFuzzer records the input.
//
// Growth check: now and then an input is also run replicated 8 and 16 times
// (up to a size bound). Work that grows linearly doubles between the two; a
// ratio above 2.5 means a path that is super-linear in the input's size,
// which the small inputs of fuzzing could never make slow. Such an input is
// saved (as <target>-growth-<hash> in UW_FUZZ_FINDINGS) and reported with
// "GROWTH:" in the log.
#include "host.h"

#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <ctime>
#include <string>
#include <sys/time.h>
#include <unistd.h>

namespace {

std::string driver_source;
std::string tmp_path;

int uw_fail(lua_State* L) {
    std::fprintf(stderr, "INVARIANT VIOLATED: %s\n", luaL_optstring(L, 1, "(no message)"));
    std::abort();
}

// An instruction budget, so that no input runs Lua code for ever.
void budget_hook(lua_State* L, lua_Debug*) {
    lua_getfield(L, LUA_REGISTRYINDEX, "uw fuzz budget");
    lua_Number left = lua_tonumber(L, -1) - 1;
    lua_pop(L, 1);
    lua_pushnumber(L, left);
    lua_setfield(L, LUA_REGISTRYINDEX, "uw fuzz budget");
    if (left < 0) luaL_error(L, "instruction budget exhausted");
}

// A time limit for one run of the driver, in CPU seconds, far below
// libFuzzer's -timeout. Lua's patterns backtrack, in the module's matcher as
// in string.find: a pattern of thousands of optional items against a text
// that matches a few of them takes polynomial time of a high degree, and the
// matcher stops only when the host interrupts it. The fuzz target does that
// as lua.c does on SIGINT: a signal handler (SIGVTALRM; libFuzzer's own
// -timeout uses SIGALRM) sets a hook, the matcher sees the hooks change and
// raises "interrupted", and the hook ends the rest of the run. The growth
// check's runs of replicated inputs get longer; a run the limit stopped
// gives no time to compare.
constexpr long run_cpu_seconds = 1;
constexpr long growth_cpu_seconds = 3;
lua_State* volatile running = nullptr;
volatile sig_atomic_t limit_hit = 0;

void stop_hook(lua_State* L, lua_Debug*) { luaL_error(L, "fuzz time limit"); }

void on_time_limit(int) {
    if (lua_State* L = running) {
        limit_hit = 1;
        lua_sethook(L, stop_hook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
    }
}

// A fresh state with the driver's function on top; null when the driver
// reports that its module is missing (the reason is left in `why`).
lua_State* driver_state(rh::allocator* a, std::string* why) {
    lua_State* L = rh::new_state(a);
    if (!L) return nullptr;
    lua_pushcfunction(L, uw_fail);
    lua_setglobal(L, "uw_fail");
    lua_pushstring(L, tmp_path.c_str());
    lua_setglobal(L, "uw_tmpname");
    lua_getglobal(L, "package");
    std::string path = std::string(rh::reliability_dir()) + "/fuzz/?.lua;" +
                       rh::reliability_dir() + "/workloads/?.lua";
    lua_pushstring(L, path.c_str());
    lua_setfield(L, -2, "path");
    lua_pop(L, 1);
    if (luaL_loadbuffer(L, driver_source.data(), driver_source.size(), "=driver") != 0 ||
        lua_pcall(L, 0, 2, 0) != 0) {
        std::fprintf(stderr, "driver: %s\n", lua_tostring(L, -1));
        std::abort();
    }
    if (!lua_isfunction(L, -2)) {
        if (why) *why = lua_isstring(L, -1) ? lua_tostring(L, -1) : "module missing";
        lua_close(L);
        return nullptr;
    }
    lua_pop(L, 1);
    return L;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FILE* f = std::fopen(UW_FUZZ_DRIVER, "rb");
    if (!f) {
        std::perror(UW_FUZZ_DRIVER);
        std::exit(2);
    }
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) driver_source.append(buf, n);
    std::fclose(f);
    const char* tmp = std::getenv("TMPDIR");
    tmp_path = std::string(tmp && *tmp ? tmp : "/tmp") + "/uw-fuzz-" + std::to_string(getpid());
    struct sigaction sa {};
    sa.sa_handler = on_time_limit;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGVTALRM, &sa, nullptr);
    rh::allocator a;
    std::string why;
    lua_State* L = driver_state(&a, &why);
    if (!L) {
        std::printf("SKIP: %s\n", why.c_str());
        std::fflush(stdout);
        std::_Exit(0);
    }
    lua_close(L);
    return 0;
}

namespace {

// One state serves a run of inputs (opening the modules and loading the
// driver dominate the cost of small inputs); it is replaced after a fixed
// number of inputs, or at once with UW_FUZZ_FRESH=1 (for reproducing).
rh::allocator state_alloc;
lua_State* state = nullptr;
int state_uses = 0;

void close_state() {
    if (!state) return;
    lua_close(state);
    state = nullptr;
    if (state_alloc.in_use != 0) {
        std::fprintf(stderr, "state closed with %zu bytes still allocated\n", state_alloc.in_use);
        std::abort();
    }
}

}  // namespace

namespace {

constexpr size_t growth_bound = 256u << 10;  // largest replicated input
constexpr int growth_every = 16;            // inputs per growth check
constexpr double growth_ratio = 2.5;
constexpr double growth_min_seconds = 0.02;  // shorter runs are too noisy to compare

// Whether the run was stopped by the time limit.
bool run_driver(lua_State* L, const std::string& input, long limit_seconds = run_cpu_seconds) {
    lua_pushnumber(L, 200);
    lua_setfield(L, LUA_REGISTRYINDEX, "uw fuzz budget");
    lua_sethook(L, budget_hook, LUA_MASKCOUNT, 100000);
    lua_getglobal(L, "uw_driver");
    lua_pushlstring(L, input.data(), input.size());
    limit_hit = 0;
    running = L;
    itimerval limit{};
    limit.it_value.tv_sec = limit_seconds;
    setitimer(ITIMER_VIRTUAL, &limit, nullptr);
    lua_pcall(L, 1, 0, 0);  // errors are expected results of bad input
    limit.it_value.tv_sec = 0;
    setitimer(ITIMER_VIRTUAL, &limit, nullptr);
    running = nullptr;
    lua_settop(L, 0);
    lua_sethook(L, nullptr, 0, 0);
    return limit_hit != 0;
}

double cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The least CPU time of a few runs of the driver on `input`.
double timed_run(lua_State* L, const std::string& input, int runs) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        lua_gc(L, LUA_GCCOLLECT, 0);
        double t0 = cpu_seconds();
        if (run_driver(L, input, growth_cpu_seconds)) return -1;  // a capped time measures nothing
        double t = cpu_seconds() - t0;
        if (t < best) best = t;
    }
    return best;
}

std::string replicated(const uint8_t* data, size_t size, int times) {
    std::string s;
    s.reserve(size * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i) s.append(reinterpret_cast<const char*>(data), size);
    return s;
}

void save_growth(const uint8_t* data, size_t size, double t8, double t16) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
    std::string target = UW_FUZZ_DRIVER;
    target = target.substr(target.find_last_of('/') + 1);
    target = target.substr(0, target.find('.'));
    std::fprintf(stderr, "GROWTH: %s input of %zu bytes: %.3f s replicated 8 times, %.3f s 16 times (ratio %.2f)\n",
                 target.c_str(), size, t8, t16, t16 / t8);
    const char* dir = std::getenv("UW_FUZZ_FINDINGS");
    if (!dir || !*dir) return;
    char name[64];
    std::snprintf(name, sizeof name, "-growth-%016llx", static_cast<unsigned long long>(h));
    std::string file = std::string(dir) + "/" + target + name;
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

// Runs the input replicated 8 and 16 times and compares the times.
void growth_check(lua_State* L, const uint8_t* data, size_t size) {
    if (size == 0 || size * 16 > growth_bound) return;
    std::string x8 = replicated(data, size, 8);
    double t8 = timed_run(L, x8, 1);
    if (t8 * 2 < growth_min_seconds) return;  // fast at both sizes: nothing to measure
    std::string x16 = replicated(data, size, 16);
    double t16 = timed_run(L, x16, 1);
    if (t16 < growth_min_seconds || t16 <= growth_ratio * t8) return;
    // Measured again, the least of three, before it counts.
    t8 = timed_run(L, x8, 3);
    t16 = timed_run(L, x16, 3);
    if (t8 > 0 && t16 >= growth_min_seconds && t16 > growth_ratio * t8) save_growth(data, size, t8, t16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int reuse = std::getenv("UW_FUZZ_FRESH") ? 1 : 100;
    if (state && (++state_uses >= reuse || state_alloc.in_use > (64u << 20))) close_state();
    if (!state) {
        state_alloc = rh::allocator{};
        state_alloc.limit = 256u << 20;
        state = driver_state(&state_alloc, nullptr);
        if (!state) return 0;
        lua_setglobal(state, "uw_driver");
        state_uses = 0;
    }
    lua_State* L = state;
    bool stopped = run_driver(L, std::string(reinterpret_cast<const char*>(data), size));
    static int inputs = 0;
    static const bool growth = !std::getenv("UW_FUZZ_NO_GROWTH");
    // (An input already stopped by the time limit has nothing to measure.)
    if (growth && inputs++ % growth_every == 0 && !stopped) growth_check(L, data, size);  // the first one too
    if (reuse == 1) close_state();
    unlink(tmp_path.c_str());
    return 0;
}
