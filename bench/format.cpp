// icu.utf8.format and icu.ustring.format against Lua's string.format on the
// same directives, and icu.utf8.loadstring of a 1 MiB chunk against Lua's
// loadstring.
#include "bench.h"

#include <unicode/ustdio.h>
#include <unicode/ustring.h>

#include <string>
#include <vector>

namespace {

struct format_case {
    const char* name;
    const char* format;  // a Lua string literal
    const char* args;    // Lua expressions, the same for every library
    const char* uargs;   // the ustring twin's arguments (ustrings for s and q)
};

const format_case cases[] = {
    {"integers %d %5d %x %X", "'n=%d %5d %x %X'", "i, -i, i, 255", "i, -i, i, 255"},
    {"floats %.2f %e", "'%.2f %e'", "i / 7, i * 1e10", "i / 7, i * 1e10"},
    {"%g and %.14g", "'%g %.14g'", "i / 7, -i / 3", "i / 7, -i / 3"},
    {"%s short", "'[%s] [%s]'", "SHORT, SHORT", "USHORT, USHORT"},
    {"%s 1 KiB", "'%s|'", "LONG", "ULONG"},
    {"%q 200 bytes", "'%q'", "QUOTE", "UQUOTE"},
    {"literal text only", "'a format with no directive at all'", "", ""},
};

// ICU called directly: u_snprintf_u of each number directive of a case, as
// many times as the Lua loops run. The limit ustring.format can approach.
double direct_icu(const std::vector<const char*>& dirs, bool floats) {
    std::vector<std::vector<UChar>> udirs;
    for (const char* d : dirs) {
        std::vector<UChar> u(32);
        u_uastrcpy(u.data(), d);
        udirs.push_back(u);
    }
    auto run = [&] {
        UChar out[512];
        for (int i = 1; i <= 200000; ++i)
            for (auto& d : udirs) {
                if (floats)
                    u_snprintf_u(out, 512, d.data(), i / 7.0);
                else
                    u_snprintf_u(out, 512, d.data(), i);
            }
    };
    return bench::time_ms(run, 3);
}

std::string loop(const char* fn, const char* fmt, const char* args) {
    std::string a = *args ? std::string(", ") + args : "";
    return std::string("local f, fmt = ") + fn + ", " + fmt + " for i = 1, 200000 do local s = f(fmt" + a + ") end";
}

}  // namespace

int main() {
    lua_State* L = bench::new_state();
    bench::run(L,
               "U = require 'icu.ustring'; utf8 = require 'icu.utf8'\n"
               "SHORT = 'grüße'; LONG = ('été ✓ '):rep(100):sub(1, 1024)\n"
               "QUOTE = ('line \"one\"\\nback\\\\slash \\0 ü'):rep(8):sub(1, 200)\n"
               "USHORT, ULONG, UQUOTE = U(SHORT), U(LONG), U(QUOTE)");

    double ustring_ms[sizeof cases / sizeof cases[0]];
    int k = 0;
    for (const format_case& c : cases) {
        double lua = bench::time_lua(L, loop("string.format", c.format, c.args));
        double u8 = bench::time_lua(L, loop("utf8.format", c.format, c.args));
        std::string ufmt = std::string("U(") + c.format + ")";
        double us = bench::time_lua(L, loop("U.format", ufmt.c_str(), c.uargs), 3);
        ustring_ms[k++] = us;
        std::string n8 = std::string("utf8.format ") + c.name;
        std::string nu = std::string("ustring.format ") + c.name;
        bench::report(n8.c_str(), u8, lua, "string.format");
        bench::report(nu.c_str(), us, lua, "string.format");
    }
    bench::report("ustring.format integers %d %5d %x %X", ustring_ms[0],
                  direct_icu({"%d", "%5d", "%x", "%X"}, false), "u_snprintf_u");
    bench::report("ustring.format floats %.2f %e", ustring_ms[1], direct_icu({"%.2f", "%e"}, true),
                  "u_snprintf_u");
    // Short distinct results: interning cost without hash collisions.
    bench::report("ustring.format '%d' (short results)", bench::time_lua(L,
                  "local f, fmt = U.format, U'%d' for i = 1, 200000 do local s = f(fmt, i) end", 3),
                  direct_icu({"%d"}, false), "u_snprintf_u");

    // A 1 MiB chunk: a table constructor of strings and numbers, with a BOM.
    bench::run(L,
               "local parts, n = {'\\239\\187\\191return {'}, 0\n"
               "local total = 0\n"
               "while total < 1048576 do n = n + 1\n"
               "  local line = string.format('{ %d, %q, %.3f },\\n', n, 'grüße ' .. n, n / 7)\n"
               "  parts[#parts + 1] = line; total = total + #line end\n"
               "parts[#parts + 1] = '}'\n"
               "CHUNK = table.concat(parts); PLAIN = CHUNK:sub(4)");
    double ours = bench::time_lua(L, "local f = assert(utf8.loadstring(CHUNK, '=chunk'))", 5);
    double lua = bench::time_lua(L, "local f = assert(loadstring(PLAIN, '=chunk'))", 5);
    bench::report("utf8.loadstring 1 MiB chunk", ours, lua, "loadstring");
    lua_close(L);
    return 0;
}
