// icu.utf8 len, sub, reverse and upper against Lua's string library on the
// same bytes.
#include "bench.h"

#include <string>

namespace {

const char* setup = R"(
  local f = assert(io.open(UW_SOURCE_DIR .. "/bench/data/multilingual.txt", "rb"))
  local sample = f:read("*a")
  f:close()
  mixed = sample:rep(math.ceil(1048576 / #sample))
  local ascii_sample = "The quick brown fox jumps over the lazy dog, 0123456789.\n"
  ascii = ascii_sample:rep(math.ceil(1048576 / #ascii_sample))
  for _, name in ipairs { "ascii", "mixed" } do
    local lines = {}
    for l in _G[name]:gmatch("[^\n]+") do lines[#lines + 1] = l end
    _G[name .. "_lines"] = lines
  end
)";

struct bench_case {
    const char* name;
    const char* body;
};

const bench_case cases[] = {
    {"len of 1 MiB x20", "for _ = 1, 20 do lib.len(text) end"},
    {"len per line", "local f = lib.len for i = 1, #lines do f(lines[i]) end"},
    {"sub(2, 40) per line", "local f = lib.sub for i = 1, #lines do f(lines[i], 2, 40) end"},
    {"sub(-10) per line", "local f = lib.sub for i = 1, #lines do f(lines[i], -10) end"},
    {"reverse of 1 MiB", "lib.reverse(text)"},
    {"reverse per line", "local f = lib.reverse for i = 1, #lines do f(lines[i]) end"},
    {"upper of 1 MiB", "lib.upper(text)"},
    {"upper per line", "local f = lib.upper for i = 1, #lines do f(lines[i]) end"},
};

}  // namespace

int main() {
    lua_State* L = bench::new_state();
    bench::run(L, std::string("UW_SOURCE_DIR = '") + UW_SOURCE_DIR + "'");
    bench::run(L, setup);
    for (const char* text : {"ascii", "mixed"}) {
        std::printf("-- %s text, 1 MiB\n", text);
        for (const bench_case& c : cases) {
            std::string t = text;
            std::string vars = "local text, lines = " + t + ", " + t + "_lines ";
            double anchor = bench::time_lua(L, vars + "local lib = string " + c.body);
            double ours = bench::time_lua(L, vars + "local lib = icu.utf8 " + c.body);
            bench::report(c.name, ours, anchor, "string");
        }
    }
    // Ordering of long texts that share a long prefix, against Lua's own <.
    bench::run(L, "local p = mixed:sub(1, 4000) A, B = p .. 'a', p .. 'b' AS, BS = ('x'):rep(4000) .. 'a', ('x'):rep(4000) .. 'b'");
    for (const char* pair : {"AS, BS", "A, B"}) {
        std::string vars = std::string("local a, b = ") + pair + " ";
        double ours = bench::time_lua(L, vars + "local lt = icu.utf8.lessthan for _ = 1, 100000 do lt(a, b) end");
        double lua = bench::time_lua(L, vars + "local lt = function(x, y) return x < y end for _ = 1, 100000 do lt(a, b) end");
        std::string name = std::string("lessthan, 4000 common bytes (") + (pair[1] == 'S' ? "ASCII" : "mixed") + ")";
        bench::report(name.c_str(), ours, lua, "Lua's < in a function");
    }
    lua_close(L);
    return 0;
}
