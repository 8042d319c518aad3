// icu.bidi against ICU's ubidi driven directly from C++: reorder and runs
// over the lines of 1 MiB of mixed Arabic, Hebrew and English text, against a
// loop of ubidi_setPara + ubidi_writeReordered over the same lines (for Lua
// strings, with the conversions from and to UTF-8 a C++ program needs too);
// wrap against icu.segment.wrap plus that loop over its lines. Also the growth
// of each function's time over doublings of hostile texts.
#include "bench.h"

#include <unicode/ubidi.h>
#include <unicode/ustring.h>

#include <string>
#include <vector>

namespace {

const char* const sentences[] = {
    "مرحبا بكم في القاهرة! The meeting is on 12 May at 10:30, قاعة رقم 4 في الطابق الثاني.",
    "הפגישה (בחדר 12) ב-2024, לא [בקומה 3].",
    "The report says \"السلام عليكم\" means peace be upon you (2023 edition).",
    "שלום עולם, this line mixes עברית and English 3.14 times.",
    "قال المدير: \"the deadline is 5 PM\" ثم غادر المكتب مبكرا.",
    "Plain left-to-right text with numbers 42, 1999 and words.",
};

std::u16string to_utf16(const std::string& s) {
    std::u16string out(s.size() + 1, u'\0');
    int32_t n = 0;
    UErrorCode st = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(&out[0]), static_cast<int32_t>(out.size()), &n, s.data(),
                         static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &st);
    out.resize(static_cast<size_t>(n));
    return out;
}

// setPara + writeReordered over each line; with `utf8`, each line converted
// from UTF-8 first and its result back to UTF-8, as a program holding UTF-8
// must do.
long reorder_loop(UBiDi* b, const std::vector<std::string>& lines, const std::vector<std::u16string>& units,
                  bool utf8) {
    long sum = 0;
    std::vector<UChar> in(1 << 16), out(1 << 16);
    std::vector<char> bytes(3 << 16);
    for (size_t k = 0; k < lines.size(); ++k) {
        UErrorCode st = U_ZERO_ERROR;
        const UChar* u = reinterpret_cast<const UChar*>(units[k].data());
        int32_t n = static_cast<int32_t>(units[k].size());
        if (utf8) {
            u_strFromUTF8WithSub(in.data(), static_cast<int32_t>(in.size()), &n, lines[k].data(),
                                 static_cast<int32_t>(lines[k].size()), 0xFFFD, nullptr, &st);
            u = in.data();
        }
        ubidi_setPara(b, u, n, UBIDI_DEFAULT_LTR, nullptr, &st);
        int32_t m = ubidi_writeReordered(b, out.data(), static_cast<int32_t>(out.size()), UBIDI_DO_MIRRORING, &st);
        if (utf8) {
            int32_t w = 0;
            u_strToUTF8WithSub(bytes.data(), static_cast<int32_t>(bytes.size()), &w, out.data(), m, 0xFFFD, nullptr, &st);
            m = w;
        }
        sum += m;
    }
    return sum;
}

void set_string(lua_State* L, const char* name, const std::string& s) {
    lua_pushlstring(L, s.data(), s.size());
    lua_setglobal(L, name);
}

}  // namespace

int main() {
    lua_State* L = bench::new_state();
    bench::run(L, "bidi = require 'icu.bidi'; segment = require 'icu.segment'; U = require 'icu.ustring'");
    // Lines of one or two sentences; paragraphs of eight.
    std::vector<std::string> lines;
    std::string text, paragraphs;
    size_t count = sizeof sentences / sizeof sentences[0];
    for (size_t k = 0; text.size() < (1u << 20); ++k) {
        std::string line = sentences[k % count];
        if (k % 3 == 0) line += std::string(" ") + sentences[(k + 1) % count];
        lines.push_back(line);
        text += line + "\n";
        paragraphs += sentences[k % count];
        paragraphs += (k % 8 == 7) ? "\n" : " ";
    }
    std::vector<std::u16string> units;
    for (const std::string& l : lines) units.push_back(to_utf16(l));
    set_string(L, "text", text);
    set_string(L, "paragraphs", paragraphs);
    bench::run(L, "lines = {} for l in text:gmatch('[^\\n]+') do lines[#lines + 1] = l end "
                  "ulines = {} for k = 1, #lines do ulines[k] = U(lines[k]) end "
                  "uparagraphs = U(paragraphs)");
    volatile long sink = 0;
    UErrorCode st = U_ZERO_ERROR;
    UBiDi* b = ubidi_openSized(0, 0, &st);

    double anchor8 = bench::time_ms([&] { sink += reorder_loop(b, lines, units, true); });
    double anchor16 = bench::time_ms([&] { sink += reorder_loop(b, lines, units, false); });
    std::printf("(%zu lines, %zu bytes)\n", lines.size(), text.size());
    double ours = bench::time_lua(L, "local r = bidi.reorder for k = 1, #lines do r(lines[k]) end");
    bench::report("reorder, string lines (1 MiB)", ours, anchor8, "C++ setPara+writeReordered, UTF-8");
    ours = bench::time_lua(L, "local r = bidi.reorder for k = 1, #ulines do r(ulines[k]) end");
    bench::report("reorder, ustring lines (1 MiB)", ours, anchor16, "C++ setPara+writeReordered");
    ours = bench::time_lua(L, "local r = bidi.runs for k = 1, #lines do r(lines[k]) end");
    bench::report("runs, string lines (1 MiB)", ours, anchor8, "C++ setPara+writeReordered, UTF-8");
    ours = bench::time_lua(L, "local r = bidi.runs for k = 1, #ulines do r(ulines[k]) end");
    bench::report("runs, ustring lines (1 MiB)", ours, anchor16, "C++ setPara+writeReordered");
    // What the result of runs costs by itself: the same tables made in Lua.
    bench::run(L, "counts = {} for k = 1, #lines do counts[k] = #bidi.runs(lines[k]) end");
    ours = bench::time_lua(L, "for k = 1, #counts do local t = {} for r = 1, counts[k] do t[r] = { k, r, 1 } end end");
    bench::report("  the runs' {i, j, level} tables made in Lua", ours, anchor16, "C++ setPara+writeReordered");

    // wrap: segment.wrap's lines, then the loop over them.
    for (int ustring = 0; ustring < 2; ++ustring) {
        const char* arg = ustring ? "uparagraphs" : "paragraphs";
        bench::run(L, std::string("wrapped = segment.wrap(") + arg + ", 80) "
                      "wrapped8 = {} for k = 1, #wrapped do wrapped8[k] = tostring(wrapped[k]) end");
        lua_getglobal(L, "wrapped8");
        std::vector<std::string> wl;
        for (int k = 1;; ++k) {
            lua_rawgeti(L, -1, k);
            if (lua_isnil(L, -1)) break;
            size_t n;
            const char* s = lua_tolstring(L, -1, &n);
            wl.emplace_back(s, n);
            lua_pop(L, 1);
        }
        lua_pop(L, 2);
        std::vector<std::u16string> wu;
        for (const std::string& l : wl) wu.push_back(to_utf16(l));
        double seg = bench::time_lua(L, std::string("local t = segment.wrap(") + arg + ", 80)");
        double loop = bench::time_ms([&] { sink += reorder_loop(b, wl, wu, !ustring); });
        ours = bench::time_lua(L, std::string("local t = bidi.wrap(") + arg + ", 80)");
        bench::report(ustring ? "wrap to 80 columns, ustring (1 MiB)" : "wrap to 80 columns, string (1 MiB)", ours,
                      seg + loop, "segment.wrap + C++ loop");
    }
    ubidi_close(b);

    // Growth over doublings of hostile paragraphs (one paragraph each): the
    // time per byte at 256 KiB over that at 64 KiB (1 means linear).
    struct hostile {
        const char* name;
        const char* unit;
    };
    const hostile cases[] = {
        {"brackets opened, mixed", "(a\xd7\x90"},
        {"brackets mismatched", "[a(\xd7\x90"},
        {"embeddings", "\xe2\x80\xab" "a\xe2\x80\xaa\xd7\x90 1"},
        {"isolates", "\xe2\x81\xa7" "a(\xd7\x90\xe2\x81\xa9)"},
        {"no breaks, Arabic", "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85"},
    };
    for (const hostile& h : cases) {
        double per[2];
        for (int i = 0; i < 2; ++i) {
            size_t size = i ? (256u << 10) : (64u << 10);
            std::string s;
            while (s.size() < size) s += h.unit;
            set_string(L, "hostile", s);
            double ms = bench::time_lua(L, "bidi.levels(hostile) bidi.runs(hostile) bidi.reorder(hostile) "
                                           "bidi.wrap(hostile, 80) bidi.tovisual(hostile, #hostile - 1)", 3);
            per[i] = ms / static_cast<double>(s.size());
        }
        std::printf("growth %-28s time per byte 256 KiB / 64 KiB: %.2f\n", h.name, per[1] / per[0]);
    }
    lua_close(L);
    return sink == 42 ? 1 : 0;
}
