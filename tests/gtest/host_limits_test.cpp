// sources:
// The module in a host's hard places: a thread with a small C stack, and a
// host that stops a running script by setting a hook (as lua.c does on Ctrl-C).
//
// Scripts run in a Lua state that loads the built module with package.loadlib;
// every check is made by the script itself (it raises on a fault) or on the
// values it leaves.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <pthread.h>
#include <signal.h>
#include <sys/time.h>

#include <string>

namespace {

// The C stack a thread gets here. Sanitizers make every frame several times
// larger, and the pattern engine's stack budget grows with them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t stack_scale = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr size_t stack_scale = 4;
#else
constexpr size_t stack_scale = 1;
#endif
#else
constexpr size_t stack_scale = 1;
#endif
constexpr size_t small_stack = 128 * 1024 * stack_scale;

const char* const prelude = R"(
local open = assert(package.loadlib(UW_MODULE_FILE, "luaopen"))
open()
us, u8, R = icu.ustring, icu.utf8, icu.regex
)";

lua_State* new_state() {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushstring(L, UW_MODULE_FILE);
    lua_setglobal(L, "UW_MODULE_FILE");
    if (luaL_dostring(L, prelude) != 0) {
        ADD_FAILURE() << lua_tostring(L, -1);
        lua_settop(L, 0);
    }
    return L;
}

// Runs `script` in L; returns the error message, or "" when it succeeded.
std::string run(lua_State* L, const char* script) {
    if (luaL_dostring(L, script) == 0) return "";
    std::string msg = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(no message)";
    lua_settop(L, 0);
    return msg;
}

struct thread_job {
    lua_State* L;
    const char* script;
    std::string error;
};

void* thread_main(void* p) {
    auto* job = static_cast<thread_job*>(p);
    job->error = run(job->L, job->script);
    return nullptr;
}

// Runs `script` in L on a new thread with a C stack of `bytes`.
std::string run_on_thread(lua_State* L, const char* script, size_t bytes) {
    thread_job job{L, script, {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, bytes);
    pthread_t t;
    int rc = pthread_create(&t, &attr, thread_main, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) return "pthread_create failed";
    pthread_join(t, nullptr);
    return job.error;
}

// The deepest patterns the engine accepts, for each family of pattern
// function and several shapes of nesting, run to their end: the search for
// the limit itself runs them all.
const char* const deepest_patterns = R"(
local shapes = {
  function(n) return ("a"):rep(n), ("a?"):rep(n) end,
  function(n) return ("a"):rep(n), ("a*"):rep(n) end,
  function(n) return ("a"):rep(n) .. "b", ("a-"):rep(n) .. "b" end,
  function(n) return ("ab"):rep(n), ("[%a]?"):rep(n) end,
  function(n) return ("a"):rep(n), ("()a?"):rep(20) .. ("a?"):rep(n) end,
}
local found = {}
for _, lib in ipairs { u8, us } do
  local T = lib == us and us.decode or function(s) return s end
  local drivers = {
    function(s, p) return lib.find(s, p) end,
    function(s, p) return lib.match(s, p) end,
    function(s, p) return lib.gsub(s, p, T"x") end,
    function(s, p) for _ in lib.gmatch(s, p) do end end,
  }
  for _, shape in ipairs(shapes) do
    for _, driver in ipairs(drivers) do
      local function try(n)
        local s, p = shape(n)
        local ok, err = pcall(driver, T(s), T(p))
        if not ok and not tostring(err):find("pattern too complex", 1, true) then
          error("unexpected error at depth " .. n .. ": " .. tostring(err))
        end
        return ok
      end
      -- the search for the deepest accepted depth runs it, and its
      -- neighbours, to their end
      local lo, hi = 1, 2000
      assert(try(lo))
      while lo < hi do
        local n = math.floor((lo + hi + 1) / 2)
        if try(n) then lo = n else hi = n - 1 end
      end
      assert(try(lo) and not try(lo + 1))
      found[#found + 1] = lo
    end
  end
end
depths = table.concat(found, " ")
)";

TEST(SmallStack, DeepestPatternsRunOnA128KThread) {
    lua_State* L = new_state();
    EXPECT_EQ("", run_on_thread(L, deepest_patterns, small_stack));
    lua_getglobal(L, "depths");
    ASSERT_TRUE(lua_isstring(L, -1));
    // Every shape accepts patterns of a depth that written patterns reach.
    std::string depths = lua_tostring(L, -1);
    size_t pos = 0;
    while (pos < depths.size()) {
        size_t next = depths.find(' ', pos);
        if (next == std::string::npos) next = depths.size();
        EXPECT_GE(std::stoi(depths.substr(pos, next - pos)), 150) << depths;
        pos = next + 1;
    }
    lua_close(L);
}

// ---------------------------------------------------------------------------
// Interruption, as lua.c does it: a signal handler sets a hook that raises at
// the next instruction.

lua_State* volatile signalled_state = nullptr;
volatile sig_atomic_t hook_runs = 0;

void stop_hook(lua_State* L, lua_Debug*) {
    lua_sethook(L, nullptr, 0, 0);
    ++hook_runs;
}

void on_alarm(int) {
    if (signalled_state)
        lua_sethook(signalled_state, stop_hook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
}

// Runs `script` with an alarm that sets the hook after `ms` milliseconds.
std::string run_with_alarm(lua_State* L, const char* script, int ms) {
    struct sigaction sa {};
    sa.sa_handler = on_alarm;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGALRM, &sa, nullptr);
    signalled_state = L;
    hook_runs = 0;
    itimerval tv{};
    tv.it_value.tv_sec = ms / 1000;
    tv.it_value.tv_usec = (ms % 1000) * 1000;
    setitimer(ITIMER_REAL, &tv, nullptr);
    std::string err = run(L, script);
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    signalled_state = nullptr;
    lua_sethook(L, nullptr, 0, 0);
    return err;
}

// Each case is a call that would run for hours; the script checks that it
// stops with "interrupted" and that the hook then ran.
struct interrupt_case {
    const char* name;
    const char* call;
};

const interrupt_case interrupt_cases[] = {
    {"regex match", "local r = R'(a+)+$'; return r:match(us.decode(('a'):rep(40) .. 'b'))"},
    {"regex find", "local r = R'(a+)+$'; r:text(us.decode(('a'):rep(40) .. 'b')); return r:find()"},
    {"regex gmatch", "for m in R'(\\\\w+\\\\s?)+$':gmatch(us.decode(('ab '):rep(40) .. '!')) do end"},
    {"regex split", "return R'(a+)+$':split(us.decode(('a'):rep(40) .. 'b'))"},
    {"regex replace", "return R'(a+)+$':replace(us.decode(('a'):rep(40) .. 'b'), us.decode'x')"},
    {"utf8 find", "return u8.find(('a'):rep(60), ('a*'):rep(60) .. 'b')"},
    {"ustring find", "return us.find(us.decode(('a'):rep(60)), us.decode(('a*'):rep(60) .. 'b'))"},
    {"utf8 gsub", "return u8.gsub(('a'):rep(60), ('a*'):rep(60) .. 'b', 'x')"},
    {"ustring gmatch", "for m in us.gmatch(us.decode(('a'):rep(60)), us.decode(('a-'):rep(60) .. 'b')) do end"},
};

TEST(Interrupt, HookSetDuringALongMatchStopsIt) {
    lua_State* L = new_state();
    for (const auto& c : interrupt_cases) {
        std::string script = std::string("local ok, err = pcall(function() ") + c.call +
                             " end)\n"
                             "assert(not ok and err == 'interrupted', tostring(err))\n"
                             "local x = 0 for i = 1, 10 do x = x + i end\n";
        EXPECT_EQ("", run_with_alarm(L, script.c_str(), 100)) << c.name;
        EXPECT_EQ(1, hook_runs) << c.name;
    }
    // The state, the pattern functions and a regex that was interrupted all
    // keep working.
    EXPECT_EQ("", run(L, R"(
      local r = R'(a+)+$'
      local s = us.decode(('a'):rep(40) .. 'b')
      r:timelimit(5)
      assert(select(2, pcall(r.match, r, s)) == 'U_REGEX_TIME_OUT')
      assert(tostring(r:match(us.decode'aaa')) == 'match: "aaa"')
      assert(u8.find('xaay', 'a+') == 2)
    )"));
    lua_close(L);
}

TEST(Interrupt, HooksInPlaceBeforeTheCallDoNotStopIt) {
    lua_State* L = new_state();
    EXPECT_EQ("", run(L, R"(
      local calls = 0
      debug.sethook(function() calls = calls + 1 end, "", 1000)
      local m = R'(a|b)*c':match(us.decode(('ab'):rep(2000) .. 'c'))
      assert(m and m.stop == 4001)
      assert(u8.find(('a'):rep(3000) .. 'b', ('a?'):rep(20) .. 'a*b') == 1)
      assert(us.gsub(us.decode(('ab'):rep(2000)), us.decode'(a)(b)', us.decode'%2%1') == us.decode(('ba'):rep(2000)))
      debug.sethook()
    )"));
    lua_close(L);
}

}  // namespace
