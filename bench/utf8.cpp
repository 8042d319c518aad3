// icu.utf8 len, sub, reverse and upper against Lua's string library on the
// same bytes; the loop idioms over growing texts (sub and codepoint from
// either end, codes, byteindex and unitindex, #u, find
// and match advancing init, unescape, interning) with their growth exponents;
// case mapping against ICU's UTF-8 case mapping called directly.
#include "bench.h"

#include <unicode/ucasemap.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Lua source that fills the globals the other chunks read: ascii and mixed, each at least 1 MiB,
// and ascii_lines and mixed_lines. The repeat count is rounded up, so the 57-byte ASCII sentence
// is repeated 18397 times for 1048629 bytes. The pattern [^\n]+ leaves out the newlines and skips
// empty lines, so no per-line case sees an empty string. It reads the global UW_SOURCE_DIR, which
// has to be set before it runs.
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

// One operation timed on both libraries. The same Lua text runs twice, first with lib bound to
// string and then to icu.utf8, so a body may only call functions that exist under the same name in
// both.
struct bench_case {
    const char* name;
    // Refers to the locals text, lines and lib, which main declares in front of it; it does not
    // compile to anything useful on its own.
    const char* body;
};

// The cases on the whole text show the cost per byte, while the per-line ones are dominated by the
// cost of a call on a short string. The per-line bodies fetch the function into a local first, so
// that the table lookup is not timed on each iteration.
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

// Loop idioms timed over texts of doubling sizes. The growth exponent is
// log2 of the time ratio of the last doubling (1.0 linear, 2.0 quadratic).
const char* growth_setup = R"(
  local f = assert(io.open(UW_SOURCE_DIR .. "/bench/data/multilingual.txt", "rb"))
  mixed_sample = f:read("*a")
  f:close()
  ascii_sample = ("The quick brown fox jumps over the lazy dog, 0123456789.\n"):rep(40)
  ROUND = 0
  HEX = setmetatable({}, { __index = function(t, k) local v = icu.utf8.char(tonumber(k, 16)) t[k] = v return v end })
  function set_text(kind, size)
    local sample = kind == "ascii" and ascii_sample or mixed_sample
    TEXT = sample:rep(math.max(1, math.floor(size / #sample + 0.5)))
    UTEXT = icu.ustring(TEXT)
    N = size
    ESCAPED = ("\\u00e9x"):rep(math.floor(size / 7))
    return #TEXT
  end
)";

// Unlike bench_case, both sides are complete Lua chunks, because their loops differ. They work on
// the globals TEXT, UTEXT, ESCAPED and N that set_text replaces for each size.
struct growth_case {
    const char* name;
    const char* ours;
    const char* anchor;
    const char* anchor_name;
    bool ascii_only;  // the anchor does the same work on ASCII only
};

// The index loops run to the library's own count on one side and to #s on the other, so a ratio
// compares whole passes over the same text, not equal numbers of calls. An escape with its
// trailing x takes 7 bytes, so at 16384 bytes ESCAPED holds 2340 of them. The interning case puts
// ROUND into every string and raises it on each run; without that, a later run would produce
// strings that had already been made.
const growth_case growth_cases[] = {
    {"for i = 1, len: sub(s, i, i)",
     "local s, sub = TEXT, icu.utf8.sub for i = 1, icu.utf8.len(s) do sub(s, i, i) end",
     "local s, sub = TEXT, string.sub for i = 1, #s do sub(s, i, i) end", "string.sub loop", false},
    {"for i = 1, len: codepoint(s, i)",
     "local s, cp = TEXT, icu.utf8.codepoint for i = 1, icu.utf8.len(s) do cp(s, i) end",
     "local s, b = TEXT, string.byte for i = 1, #s do b(s, i) end", "string.byte loop", false},
    {"for i = 1, len: sub(s, -i, -i)",
     "local s, sub = TEXT, icu.utf8.sub for i = 1, icu.utf8.len(s) do sub(s, -i, -i) end",
     "local s, sub = TEXT, string.sub for i = 1, #s do sub(s, -i, -i) end", "string.sub loop", false},
    {"for i = 1, len: codepoint(s, -i)",
     "local s, cp = TEXT, icu.utf8.codepoint for i = 1, icu.utf8.len(s) do cp(s, -i) end",
     "local s, b = TEXT, string.byte for i = 1, #s do b(s, -i) end", "string.byte loop", false},
    {"for p, c, b in codes(s)",
     "local n = 0 for p, c, b in icu.utf8.codes(TEXT) do n = n + 1 end",
     "local s, b = TEXT, string.byte for i = 1, #s do local c = b(s, i) end", "string.byte loop", false},
    {"for i = 1, units: byteindex(s, i)",
     "local s, f = TEXT, icu.utf8.byteindex for i = 1, icu.utf8.units(s) do f(s, i) end",
     "local s, b = TEXT, string.byte for i = 1, #s do b(s, i) end", "string.byte loop", false},
    {"for i = 1, units: byteindex(s, -i)",
     "local s, f = TEXT, icu.utf8.byteindex for i = 1, icu.utf8.units(s) do f(s, -i) end",
     "local s, b = TEXT, string.byte for i = 1, #s do b(s, -i) end", "string.byte loop", false},
    {"for b = 1, #s: unitindex(s, b)",
     "local s, f = TEXT, icu.utf8.unitindex for b = 1, #s do f(s, b) end",
     "local s, b = TEXT, string.byte for i = 1, #s do b(s, i) end", "string.byte loop", false},
    {"for b = 1, #s: unitindex(s, -b)",
     "local s, f = TEXT, icu.utf8.unitindex for b = 1, #s do f(s, -b) end",
     "local s, b = TEXT, string.byte for i = 1, #s do b(s, -i) end", "string.byte loop", false},
    {"while i <= #u over a ustring",
     "local u, i = UTEXT, 1 while i <= #u do i = i + 1 end",
     "local s, i = TEXT, 1 while i <= #s do i = i + 1 end", "#s loop", false},
    {"find %a+ loop advancing init",
     "local s, f, i = TEXT, icu.utf8.find, 1 while true do local a, b = f(s, '%a+', i) if not a then break end i = b + 1 end",
     "local s, f, i = TEXT, string.find, 1 while true do local a, b = f(s, '%a+', i) if not a then break end i = b + 1 end",
     "string.find loop", true},
    {"match (%a+)() loop advancing init",
     "local s, m, i = TEXT, icu.utf8.match, 1 while true do local w, e = m(s, '(%a+)()', i) if not w then break end i = e end",
     "local s, m, i = TEXT, string.match, 1 while true do local w, e = m(s, '(%a+)()', i) if not w then break end i = e end",
     "string.match loop", true},
    {"find 'w' loop advancing init",
     "local s, f, i = TEXT, icu.utf8.find, 1 while true do local a = f(s, 'w', i, true) if not a then break end i = a + 1 end",
     "local s, f, i = TEXT, string.find, 1 while true do local a = f(s, 'w', i, true) if not a then break end i = a + 1 end",
     "string.find loop", true},
    {"utf8.unescape of N/7 escapes", "icu.utf8.unescape(ESCAPED)",
     "ESCAPED:gsub('\\\\u(%x%x%x%x)', HEX)", "string.gsub", false},
    {"ustring.unescape of N/7 escapes", "icu.ustring.unescape(ESCAPED)",
     "ESCAPED:gsub('\\\\u(%x%x%x%x)', HEX)", "string.gsub", false},
    {"interning N/64 URL texts",
     "ROUND = ROUND + 1 local U, fmt, t, r = icu.ustring, string.format, {}, ROUND for i = 1, N / 64 do "
     "t[i] = U(fmt('https://example.com/path/%d/to/resource/%06d', r, i)) end",
     "ROUND = ROUND + 1 local fmt, t, r = string.format, {}, ROUND for i = 1, N / 64 do "
     "t[i] = fmt('https://example.com/path/%d/to/resource/%06d', r, i) end",
     "the same Lua strings", false},
};

// For each kind of text and each case, times both sides over the doubling sizes, then prints our
// times, the growth exponent and a comparison at the largest size. Growth shows whether a loop has
// turned quadratic even where the ratio at one size still looks acceptable.
void run_growth(lua_State* L) {
    // Also creates ROUND, which run_casemap increments later, so this has to run before it.
    bench::run(L, growth_setup);
    long max_kb = 1024;
    if (const char* e = std::getenv("UW_BENCH_MAX_KB")) max_kb = std::atol(e);
    for (const char* kind : {"ascii", "mixed"}) {
        std::printf("-- growth, %s text (sizes doubling from 16 KiB to %ld KiB)\n", kind, max_kb);
        for (const growth_case& c : growth_cases) {
            // The std::string makes this a comparison of the text; comparing two const char* would
            // compare addresses.
            if (c.ascii_only && std::string(kind) != "ascii") continue;
            std::vector<double> sizes, ours, anchor;
            // With the default limit of 1024 this gives seven sizes: 16, 32, 64, 128, 256, 512 and
            // 1024 KiB.
            for (long kb = 16; kb <= max_kb; kb *= 2) {
                lua_getglobal(L, "set_text");
                lua_pushstring(L, kind);
                lua_pushnumber(L, static_cast<lua_Number>(kb * 1024));
                lua_call(L, 2, 1);
                // Keeps the real byte count that set_text returns, not the requested one, because
                // the text is a whole number of samples. The ASCII sample has 2280 bytes, so a
                // request for 16384 gives 7 copies, or 15960 bytes.
                sizes.push_back(lua_tonumber(L, -1));
                lua_pop(L, 1);
                // Shared machines are noisy: the best of several rounds.
                int rounds = kb >= 512 ? 3 : 5;
                // Both sides run on the text set just above, so ours[i], anchor[i] and sizes[i]
                // belong together.
                ours.push_back(bench::time_lua(L, c.ours, rounds));
                anchor.push_back(bench::time_lua(L, c.anchor, rounds));
            }
            size_t k = ours.size();
            std::printf("%-36s", c.name);
            for (size_t i = 0; i < k; ++i) std::printf(" %.3g", ours[i]);
            // The time ratio of the last two sizes is set against their real size ratio, which
            // rounding to whole samples can move away from 2. If the time goes from 10 to 40 ms
            // while the size doubles, this is log2(4) / log2(2) = 2. With a single size there is
            // no ratio, and 0 is printed.
            double growth = k >= 2 ? std::log2(ours[k - 1] / ours[k - 2]) / std::log2(sizes[k - 1] / sizes[k - 2]) : 0;
            std::printf(" ms; growth %.2f\n", growth);
            std::string name = std::string("  at ") + std::to_string(max_kb) + " KiB";
            bench::report(name.c_str(), ours[k - 1], anchor[k - 1], c.anchor_name);
        }
    }
}

// Case mapping of 1 MiB against ICU's UTF-8 case mapping called directly
// (a case map opened per call, as the module does, into a buffer allocated
// per call).
double direct_casemap(const std::string& text, bool upper) {
    // Opening the map, allocating, freeing and closing all stay inside the timed function, so each
    // run pays for them and leaves nothing behind.
    return bench::time_ms([&] {
        UErrorCode st = U_ZERO_ERROR;
        UCaseMap* cm = ucasemap_open("", 0, &st);
        // Case mapping can lengthen UTF-8 text, so the buffer gets half as much again plus 16
        // bytes: 1572880 for a text of exactly 1 MiB.
        int32_t cap = static_cast<int32_t>(text.size() + text.size() / 2 + 16);
        char* out = static_cast<char*>(std::malloc(static_cast<size_t>(cap)));
        int32_t n = upper ? ucasemap_utf8ToUpper(cm, out, cap, text.data(), static_cast<int32_t>(text.size()), &st)
                          : ucasemap_utf8ToLower(cm, out, cap, text.data(), static_cast<int32_t>(text.size()), &st);
        // On overflow the output would be incomplete and its time meaningless, so the benchmark
        // stops instead of reporting it.
        if (st == U_BUFFER_OVERFLOW_ERROR) std::abort();
        (void)n;
        std::free(out);
        ucasemap_close(cm);
    });
}

// Uses the globals mixed and ascii from setup, and ROUND from growth_setup. Mixed text is measured
// against ICU itself, since string.upper and string.lower do not map multibyte characters; ASCII
// text is measured against Lua.
void run_casemap(lua_State* L) {
    std::printf("-- case mapping of 1 MiB\n");
    lua_getglobal(L, "mixed");
    size_t len;
    const char* m = lua_tolstring(L, -1, &len);
    // Copied while the Lua string is still on the stack, because the pointer from lua_tolstring is
    // only guaranteed until the value is popped. Passing the length keeps any zero bytes.
    std::string text(m, len);
    lua_pop(L, 1);
    bench::report("upper of 1 MiB mixed", bench::time_lua(L, "icu.utf8.upper(mixed, '')"), direct_casemap(text, true),
                  "ucasemap_utf8ToUpper");
    bench::report("lower of 1 MiB mixed", bench::time_lua(L, "icu.utf8.lower(mixed, '')"), direct_casemap(text, false),
                  "ucasemap_utf8ToLower");
    bench::report("upper of 1 MiB ASCII", bench::time_lua(L, "icu.utf8.upper(ascii)"),
                  bench::time_lua(L, "string.upper(ascii)"), "string.upper");
    bench::report("lower of 1 MiB ASCII", bench::time_lua(L, "icu.utf8.lower(ascii)"),
                  bench::time_lua(L, "string.lower(ascii)"), "string.lower");
    // A literal found late: repeated on one text (its index is kept), and on
    // a new text each time (the index is built by the call).
    bench::run(L, "late = mixed .. 'zyzzyva'");
    // The word stands at the very end, so string.find has to pass over the whole text before it
    // matches. It contains no pattern characters, so it matches itself without the plain flag.
    bench::report("find literal late in 1 MiB mixed, repeated", bench::time_lua(L, "icu.utf8.find(late, 'zyzzyva')"),
                  bench::time_lua(L, "string.find(late, 'zyzzyva')"), "string.find");
    // ROUND changes on every run, which makes each concatenated text a different string. Both
    // sides build that text inside the timed chunk, so the ratio includes the same concatenation
    // cost twice and understates the difference between the searches.
    bench::report("find literal late, new text each call",
                  bench::time_lua(L, "ROUND = ROUND + 1 icu.utf8.find(mixed .. ROUND .. 'zyzzyva', 'zyzzyva')"),
                  bench::time_lua(L, "ROUND = ROUND + 1 string.find(mixed .. ROUND .. 'zyzzyva', 'zyzzyva')"),
                  "string.find");
}

}  // namespace

// The steps depend on globals left by earlier ones: the source directory first, then setup, then
// the cases, then run_growth and run_casemap in that order.
int main() {
    lua_State* L = bench::new_state();
    // Hands the C++ macro to Lua as a global, since both setup chunks build the path of the sample
    // file from it.
    bench::run(L, std::string("UW_SOURCE_DIR = '") + UW_SOURCE_DIR + "'");
    bench::run(L, setup);
    for (const char* text : {"ascii", "mixed"}) {
        std::printf("-- %s text, 1 MiB\n", text);
        for (const bench_case& c : cases) {
            std::string t = text;
            // For "ascii" the reverse case becomes: local text, lines = ascii, ascii_lines local
            // lib = string lib.reverse(text). Lua needs no separator between statements beyond the
            // trailing space.
            std::string vars = "local text, lines = " + t + ", " + t + "_lines ";
            double anchor = bench::time_lua(L, vars + "local lib = string " + c.body);
            double ours = bench::time_lua(L, vars + "local lib = icu.utf8 " + c.body);
            bench::report(c.name, ours, anchor, "string");
        }
    }
    run_growth(L);
    run_casemap(L);
    // Ordering of long texts that share a long prefix, against Lua's own <.
    bench::run(L, "local p = mixed:sub(1, 4000) A, B = p .. 'a', p .. 'b' AS, BS = ('x'):rep(4000) .. 'a', ('x'):rep(4000) .. 'b'");
    // The two strings of a pair differ only in their last byte, after 4000 equal ones, so a
    // comparison cannot be decided early.
    for (const char* pair : {"AS, BS", "A, B"}) {
        std::string vars = std::string("local a, b = ") + pair + " ";
        double ours = bench::time_lua(L, vars + "local lt = icu.utf8.lessthan for _ = 1, 100000 do lt(a, b) end");
        // The operator is wrapped in a Lua function so that this side also pays for a call on each
        // of the 100000 iterations.
        double lua = bench::time_lua(L, vars + "local lt = function(x, y) return x < y end for _ = 1, 100000 do lt(a, b) end");
        // The second character tells the pairs apart: it is S in "AS, BS" and a comma in "A, B".
        std::string name = std::string("lessthan, 4000 common bytes (") + (pair[1] == 'S' ? "ASCII" : "mixed") + ")";
        bench::report(name.c_str(), ours, lua, "Lua's < in a function");
    }
    lua_close(L);
    return 0;
}
