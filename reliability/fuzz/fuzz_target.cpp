// One libFuzzer target per Lua driver (fuzz/drivers/<name>.lua, compiled in
// as UW_FUZZ_DRIVER). Every input runs in a fresh Lua state with the module
// linked in and a bounded allocator; the driver splits the input into
// texts and numbers and calls the module through its Lua interface. A
// driver that finds its module missing makes the target skip (exit 0 at
// start). Drivers check results with uw_fail, which aborts so that
// libFuzzer records the input.
#include "host.h"

#include <cstdio>
#include <cstdlib>
#include <string>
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
    lua_pushnumber(L, 200);
    lua_setfield(L, LUA_REGISTRYINDEX, "uw fuzz budget");
    lua_sethook(L, budget_hook, LUA_MASKCOUNT, 100000);
    lua_getglobal(L, "uw_driver");
    lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
    lua_pcall(L, 1, 0, 0);  // errors are expected results of bad input
    lua_settop(L, 0);
    lua_sethook(L, nullptr, 0, 0);
    if (reuse == 1) close_state();
    unlink(tmp_path.c_str());
    return 0;
}
