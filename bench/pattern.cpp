// Pattern functions of icu.utf8 and icu.ustring against Lua's string library
// on the same bytes: a 1 MiB ASCII text and a 1 MiB mixed-script UTF-8 text.
#include "bench.h"

#include <string>

namespace {

// Runs a table of small Lua snippets through three libraries, with Lua's own string library as the
// anchor. This script prepares the shared globals: an ASCII and a mixed text, their lines, their
// ustring twins and the replacement tables. run_case then puts a prelude of locals before a
// snippet, so the same body works on whichever library and text was chosen. The script needs
// UW_SOURCE_DIR set and a global icu table, and has to run before any case.
const char* setup = R"(
  local U = icu.ustring
  -- ASCII: generated prose with words, identifiers and number ranges.
  local words = { "the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "pattern", "matching",
    "unicode", "text", "lua", "engine", "snake_case", "value", "index", "string", "library", "module" }
  local seed = 42
  local function rnd(n) seed = (seed * 1103515245 + 12345) % 2147483648 return math.floor(seed / 65536) % n + 1 end
  local parts, size = {}, 0
  while size < 1048576 do
    local line = {}
    for _ = 1, rnd(12) + 3 do
      local r = rnd(10)
      if r == 1 then line[#line + 1] = rnd(999) .. "-" .. rnd(999) else line[#line + 1] = words[rnd(#words)] end
    end
    local s = "  " .. table.concat(line, " ") .. (rnd(3) == 1 and ".  " or ", ") .. "\n"
    parts[#parts + 1] = s
    size = size + #s
  end
  ascii = table.concat(parts) .. "zyzzyva\n"
  local f = assert(io.open(UW_SOURCE_DIR .. "/bench/data/multilingual.txt", "rb"))
  local sample = f:read("*a")
  f:close()
  mixed = sample:rep(math.ceil(1048576 / #sample)) .. "zyzzyva\n"
  for _, name in ipairs { "ascii", "mixed" } do
    local t = _G[name]
    local lines = {}
    for l in t:gmatch("[^\n]+") do lines[#lines + 1] = l end
    _G[name .. "_lines"] = lines
    local ulines = {}
    for i = 1, #lines do ulines[i] = U(lines[i]) end
    _G[name .. "_ulines"] = ulines
    _G[name .. "_u"] = U(t)
  end
  repl = {}
  for _, w in ipairs(words) do repl[w] = w:upper() end
  urepl = {}
  for _, w in ipairs(words) do urepl[U(w)] = U(w:upper()) end
  P = setmetatable({}, { __index = function(t, k) local v = U(k) rawset(t, k, v) return v end })
)";

// A body may use only the locals that run_case declares: lib, text, lines, tbl and pat. A new case
// must keep to them to run on all three libraries.
struct bench_case {
    const char* name;
    const char* body;  // uses S (the library), T (the text), L (its lines), p(...) (a pattern)
};

// Each body runs with: lib, text, lines, pat (pattern maker), tbl (gsub table).
const bench_case cases[] = {
    {"find literal word", "for _ = 1, 10 do assert(lib.find(text, pat'zyzzyva')) end"},
    {"find absent literal", "for _ = 1, 10 do assert(not lib.find(text, pat'zebra!')) end"},
    {"find absent literal, plain", "for _ = 1, 10 do assert(not lib.find(text, pat'quick brown zebra', 1, true)) end"},
    {"find %a+ per line", "local f, p = lib.find, pat'%a+' for i = 1, #lines do f(lines[i], p) end"},
    {"match (%d+)-(%d+) per line", "local m, p = lib.match, pat'(%d+)-(%d+)' for i = 1, #lines do m(lines[i], p) end"},
    {"match trim ^%s*(.-)%s*$ per line", "local m, p = lib.match, pat'^%s*(.-)%s*$' for i = 1, #lines do m(lines[i], p) end"},
    {"gmatch %a+", "local n = 0 for w in lib.gmatch(text, pat'%a+') do n = n + 1 end"},
    {"gmatch [%w_]+", "local n = 0 for w in lib.gmatch(text, pat'[%w_]+') do n = n + 1 end"},
    {"gmatch (%d+)-(%d+)", "local n = 0 for a, b in lib.gmatch(text, pat'(%d+)-(%d+)') do n = n + 1 end"},
    {"gsub %a+ with a table", "lib.gsub(text, pat'%a+', tbl)"},
    {"gsub literal word with a template", "lib.gsub(text, pat'fox', pat'<%0>')"},
};

// Compiles prelude and body as one chunk and returns its best time in milliseconds. The text name
// doubles as the stem of global names: "ascii" leads to ascii and ascii_lines, or to ascii_u and
// ascii_ulines for ustrings.
double run_case(lua_State* L, const char* family, const char* textname, const bench_case& c) {
    std::string t = textname;
    std::string pre;
    if (std::string(family) == "string") {
        // Here pat returns its argument unchanged, but it is still called, so that the bodies read
        // the same for every library.
        pre = "local lib, text, lines, tbl = string, " + t + ", " + t + "_lines, repl local pat = function(s) return s end ";
    } else if (std::string(family) == "utf8") {
        pre = "local lib, text, lines, tbl = icu.utf8, " + t + ", " + t + "_lines, repl local pat = function(s) return s end ";
    } else {
        // Any family other than string and utf8 ends up here. P builds a ustring the first time a
        // pattern is asked for and stores it, so a body calling pat in a loop pays for a table
        // lookup and not for a conversion.
        pre = "local lib, text, lines, tbl = icu.ustring, " + t + "_u, " + t + "_ulines, urepl local pat = function(s) return P[s] end ";
    }
    return bench::time_lua(L, pre + c.body);
}

}  // namespace

int main() {
    lua_State* L = bench::new_state();
    // Has to come before the setup script, which opens the multilingual sample under this
    // directory.
    bench::run(L, std::string("UW_SOURCE_DIR = '") + UW_SOURCE_DIR + "'");
    // Building the texts here keeps it out of all timings. The generator starts from a fixed seed,
    // so runs see the same ASCII text, and the word zyzzyva is appended last, so finding it means
    // scanning to the end.
    bench::run(L, setup);
    for (const char* text : {"ascii", "mixed"}) {
        std::printf("-- %s text, 1 MiB\n", text);
        for (const bench_case& c : cases) {
            // The anchor is measured again for every case and text, so both ratios below compare
            // runs of the same body on the same content.
            double anchor = run_case(L, "string", text, c);
            double u8 = run_case(L, "utf8", text, c);
            double us = run_case(L, "ustring", text, c);
            std::string n8 = std::string("utf8 ") + c.name;
            std::string nu = std::string("ustring ") + c.name;
            bench::report(n8.c_str(), u8, anchor, "string");
            bench::report(nu.c_str(), us, anchor, "string");
        }
    }
    lua_close(L);
    return 0;
}
