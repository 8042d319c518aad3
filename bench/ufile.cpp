// icu.ufile reading and writing a 10 MiB UTF-8 text, against Lua's own io
// library on the same file and against ICU's file functions called directly.
#include "bench.h"

#include <unicode/ustdio.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string sample(size_t bytes) {
    std::ifstream in(UW_SOURCE_DIR "/bench/data/multilingual.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string unit = ss.str(), text;
    while (text.size() < bytes) text += unit;
    return text;
}

std::string temp_path() {
    char name[] = "/tmp/uw-bench-ufile-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) {
        std::perror("mkstemp");
        std::exit(1);
    }
    close(fd);
    return name;
}

}  // namespace

int main() {
    const std::string text = sample(10u << 20);
    const std::string in_path = temp_path(), out_path = temp_path(), direct_path = temp_path(),
                      lua_path = temp_path();
    {
        std::ofstream out(in_path, std::ios::binary);
        out << text;
    }
    lua_State* L = bench::new_state();
    lua_pushstring(L, in_path.c_str());
    lua_setglobal(L, "IN");
    lua_pushstring(L, out_path.c_str());
    lua_setglobal(L, "OUT");
    lua_pushstring(L, lua_path.c_str());
    lua_setglobal(L, "LUAOUT");
    bench::run(L, "ufile = require 'icu.ufile'; U = require 'icu.ustring'");

    // Reading by lines. The direct loop has a buffer large enough for every
    // line of the sample, so it calls u_fgets once per line.
    size_t direct_lines = 0;
    double direct = bench::time_ms([&] {
        UFILE* f = u_fopen(in_path.c_str(), "r", nullptr, "utf-8");
        UChar line[4096];
        direct_lines = 0;
        while (u_fgets(line, 4096, f)) ++direct_lines;
        u_fclose(f);
    });
    // The same loop making a Lua userdata of every line's units: what producing
    // the lines as Lua values costs at the least.
    double direct_values = bench::time_ms([&] {
        UFILE* f = u_fopen(in_path.c_str(), "r", nullptr, "utf-8");
        UChar line[4096];
        while (u_fgets(line, 4096, f)) {
            size_t n = std::char_traits<char16_t>::length(reinterpret_cast<const char16_t*>(line));
            if (n && line[n - 1] == u'\n') --n;
            std::memcpy(lua_newuserdata(L, n * sizeof(UChar)), line, n * sizeof(UChar));
            lua_pop(L, 1);
        }
        u_fclose(f);
    });
    double ours = bench::time_lua(L,
        "local f = ufile.open(IN, 'r', 'utf-8'); local n = 0\n"
        "for l in f:lines() do n = n + 1 end; f:close(); LINES = n");
    bench::report("read 10 MiB by lines", ours, direct_values, "u_fgets loop making userdata");
    double lua = bench::time_lua(L, "local n = 0; for l in io.lines(IN) do n = n + 1 end");
    bench::report("read 10 MiB by lines", ours, direct, "u_fgets loop");
    bench::report("read 10 MiB by lines", ours, lua, "io.lines");
    lua_getglobal(L, "LINES");
    if (static_cast<size_t>(lua_tointeger(L, -1)) != direct_lines) {
        std::fprintf(stderr, "line counts differ\n");
        return 1;
    }
    lua_pop(L, 1);

    // Reading the whole file. The direct loop grows one buffer as a caller
    // that does not know the length in advance must.
    direct = bench::time_ms([&] {
        UFILE* f = u_fopen(in_path.c_str(), "r", nullptr, "utf-8");
        std::vector<UChar> all(1 << 16);
        size_t n = 0;
        for (;;) {
            if (all.size() - n < 8192) all.resize(all.size() * 2);
            int32_t got = u_file_read(all.data() + n, 8192, f);
            n += static_cast<size_t>(got);
            if (got < 8192) break;
        }
        u_fclose(f);
    });
    ours = bench::time_lua(L, "local f = ufile.open(IN, 'r', 'utf-8'); local u = f:read('*a'); f:close()");
    lua = bench::time_lua(L, "local f = io.open(IN, 'rb'); local s = f:read('*a'); f:close()");
    bench::report("read 10 MiB whole", ours, direct, "u_file_read loop");
    // The same loop copying the units into one Lua userdata at the end.
    double direct_value = bench::time_ms([&] {
        UFILE* f = u_fopen(in_path.c_str(), "r", nullptr, "utf-8");
        std::vector<UChar> all(1 << 16);
        size_t n = 0;
        for (;;) {
            if (all.size() - n < 8192) all.resize(all.size() * 2);
            int32_t got = u_file_read(all.data() + n, 8192, f);
            n += static_cast<size_t>(got);
            if (got < 8192) break;
        }
        u_fclose(f);
        std::memcpy(lua_newuserdata(L, n * sizeof(UChar)), all.data(), n * sizeof(UChar));
        lua_pop(L, 1);
    });
    bench::report("read 10 MiB whole", ours, direct_value, "u_file_read loop making userdata");
    bench::report("read 10 MiB whole", ours, lua, "file:read('*a')");

    // Writing the same text back, whole and line by line. Each side writes its
    // own file, and the sides take turns, so that the page cache's write-back
    // of one run weighs on all of them alike.
    bench::run(L,
        "local f = ufile.open(IN, 'r', 'utf-8'); WHOLE = f:read('*a'); f:rewind()\n"
        "ULINES = {}; for l in f:lines() do ULINES[#ULINES + 1] = l end; f:close()\n"
        "NL = U'\\n'\n"
        "local h = io.open(IN, 'rb'); SWHOLE = h:read('*a'); h:close()\n"
        "SLINES = {}; for l in io.lines(IN) do SLINES[#SLINES + 1] = l end");
    std::vector<UChar> units;
    std::vector<std::pair<size_t, int32_t>> line_spans;
    {
        UFILE* f = u_fopen(in_path.c_str(), "r", nullptr, "utf-8");
        units.resize(text.size() + 16);
        int32_t n = u_file_read(units.data(), static_cast<int32_t>(units.size()), f);
        units.resize(static_cast<size_t>(n));
        u_fclose(f);
        size_t start = 0;
        for (size_t i = 0; i < units.size(); ++i)
            if (units[i] == u'\n') {
                line_spans.emplace_back(start, static_cast<int32_t>(i - start));
                start = i + 1;
            }
    }
    auto turns = [&](const std::function<double()>& d, const std::string& o, const std::string& l) {
        direct = ours = lua = 1e300;
        for (int round = 0; round < 3; ++round) {
            direct = std::min(direct, d());
            ours = std::min(ours, bench::time_lua(L, o, 2));
            lua = std::min(lua, bench::time_lua(L, l, 2));
        }
    };
    turns([&] {
        return bench::time_ms([&] {
            UFILE* f = u_fopen(direct_path.c_str(), "w", nullptr, "utf-8");
            u_file_write(units.data(), static_cast<int32_t>(units.size()), f);
            u_fclose(f);
        }, 2);
    }, "local f = ufile.open(OUT, 'w', 'utf-8'); f:write(WHOLE); f:close()",
       "local f = io.open(LUAOUT, 'wb'); f:write(SWHOLE); f:close()");
    bench::report("write 10 MiB whole", ours, direct, "u_file_write");
    bench::report("write 10 MiB whole", ours, lua, "file:write");

    const UChar nl = u'\n';
    turns([&] {
        return bench::time_ms([&] {
            UFILE* f = u_fopen(direct_path.c_str(), "w", nullptr, "utf-8");
            for (auto [start, len] : line_spans) {
                u_file_write(units.data() + start, len, f);
                u_file_write(&nl, 1, f);
            }
            u_fclose(f);
        }, 2);
    }, "local f = ufile.open(OUT, 'w', 'utf-8'); local nl = NL\n"
       "for _, l in ipairs(ULINES) do f:write(l, nl) end; f:close()",
       "local f = io.open(LUAOUT, 'wb')\n"
       "for _, l in ipairs(SLINES) do f:write(l, '\\n') end; f:close()");
    bench::report("write 10 MiB by lines", ours, direct, "u_file_write loop");
    bench::report("write 10 MiB by lines", ours, lua, "file:write");

    // Numbers, one a write: "%.14g" in the file's locale against io's own.
    turns([&] { return 0.0; },
          "local f = ufile.open(OUT, 'w', 'utf-8', 'en_US_POSIX') for i = 1, 200000 do f:write(i / 7) end f:close()",
          "local f = io.open(LUAOUT, 'wb') for i = 1, 200000 do f:write(i / 7) end f:close()");
    bench::report("write 2e5 numbers", ours, lua, "file:write(number)");
    turns([&] { return 0.0; },
          "local f = ufile.open(OUT, 'w', 'utf-8', 'de_DE') for i = 1, 200000 do f:write(i / 7) end f:close()",
          "local f = io.open(LUAOUT, 'wb') for i = 1, 200000 do f:write(i / 7) end f:close()");
    bench::report("write 2e5 numbers (de_DE)", ours, lua, "file:write(number)");

    lua_close(L);
    std::remove(in_path.c_str());
    for (const std::string* p : {&out_path, &direct_path, &lua_path}) std::remove(p->c_str());
    return 0;
}
