// icu.ustring against ICU's converters called directly and against Lua's
// string library.
#include "bench.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <fstream>
#include <sstream>
#include <algorithm>
#include <vector>

// Appends whole copies of the sample, so no character is cut at the end and the result passes 1
// MiB by less than one copy. The sample must hold at least one byte, since the loop ends only by
// growing the text.
static std::string sample_mib() {
    std::ifstream in(UW_SOURCE_DIR "/bench/data/multilingual.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string unit = ss.str(), text;
    while (text.size() < (1u << 20)) text += unit;
    return text;
}

int main() {
    std::string text = sample_mib();
    lua_State* L = bench::new_state();
    lua_pushlstring(L, text.data(), text.size());
    lua_setglobal(L, "TEXT");
    bench::run(L, "U = require 'icu.ustring'; UTEXT = U(TEXT)");

    // The direct anchors open a converter and convert into a freshly allocated
    // buffer per call, as any caller producing a new string must.
    std::vector<UChar> units(text.size() + 16);
    // Set by the decode run below and read by the encode run, together with units, so decoding has
    // to come first. The text's byte count is room enough in units: one to three UTF-8 bytes
    // become one unit, and four bytes become two.
    int32_t nunits = 0;
    double direct_decode = bench::time_ms([&] {
        UErrorCode st = U_ZERO_ERROR;
        UConverter* c = ucnv_open("utf-8", &st);
        UChar* out = static_cast<UChar*>(std::malloc((text.size() + 16) * sizeof(UChar)));
        UChar* t = out;
        const char* s = text.data();
        // The flush argument is true because the whole input is passed in one call. The converter
        // moves t past the last unit written, which makes t - out the unit count.
        ucnv_toUnicode(c, &t, out + text.size() + 16, &s, text.data() + text.size(), nullptr, true, &st);
        nunits = static_cast<int32_t>(t - out);
        // Keeps the result as the input of the encode measurement; the buffer it came from is
        // freed in the same run.
        std::copy(out, t, units.data());
        std::free(out);
        ucnv_close(c);
    });
    double ours_decode = bench::time_lua(L, "local u = U.decode(TEXT)");
    bench::report("decode 1 MiB UTF-8", ours_decode, direct_decode, "ucnv_toUnicode");
    double direct_transform = bench::time_ms([&] {
        UErrorCode st = U_ZERO_ERROR;
        int32_t n = 0;
        UChar* out = static_cast<UChar*>(std::malloc((text.size() + 16) * sizeof(UChar)));
        // Ill-formed bytes become U+FFFD instead of stopping the call, and the null pointer says
        // that the number of replacements is not wanted.
        u_strFromUTF8WithSub(out, static_cast<int32_t>(text.size() + 16), &n, text.data(),
                             static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &st);
        std::free(out);
    });
    bench::report("decode 1 MiB UTF-8", ours_decode, direct_transform, "u_strFromUTF8WithSub");
    // The ustring already exists in the pool: measures conversion + lookup.
    double direct_encode = bench::time_ms([&] {
        UErrorCode st = U_ZERO_ERROR;
        UConverter* c = ucnv_open("utf-8", &st);
        // Three bytes a unit is the worst case: a unit outside a surrogate pair takes up to three
        // bytes, while a pair takes four for its two units, where six are reserved.
        size_t cap = 3 * static_cast<size_t>(nunits) + 16;
        char* out = static_cast<char*>(std::malloc(cap));
        char* t = out;
        const UChar* s = units.data();
        ucnv_fromUnicode(c, &t, out + cap, &s, units.data() + nunits, nullptr, true, &st);
        std::free(out);
        ucnv_close(c);
    });
    bench::report("encode 1 MiB UTF-8", bench::time_lua(L, "local s = U.encode(UTEXT)"), direct_encode,
                  "ucnv_fromUnicode");

    // Interning 1,000,000 distinct short texts.
    bench::run(L, "WORDS = {} for i = 1, 1000000 do WORDS[i] = 'w' .. i end "
                  "RAWS = {} for i = 1, 1000000 do RAWS[i] = U.toraw(U(WORDS[i])) end collectgarbage()");
    // The appended '!' makes Lua build a new string for each word; storing W[i] alone would only
    // copy a reference. This one time is the anchor of both reports below.
    double lua_strings = bench::time_lua(L, "local W, t = WORDS, {} for i = 1, #W do t[i] = W[i] .. '!' end", 3);
    bench::report("1e6 distinct ustrings by decode", bench::time_lua(L,
                  "local W, d, t = WORDS, U.decode, {} for i = 1, #W do t[i] = d(W[i]) end", 3),
                  lua_strings, "Lua strings by ..");
    bench::report("1e6 distinct ustrings by fromraw", bench::time_lua(L,
                  "local R, f, t = RAWS, U.fromraw, {} for i = 1, #R do t[i] = f(R[i]) end", 3),
                  lua_strings, "Lua strings by ..");
    // Drops two tables of a million entries each and collects them, so that the cases below do not
    // run with that heap to traverse.
    bench::run(L, "WORDS, RAWS = nil, nil collectgarbage()");

    // Texts of 16 to 31 units: raw UTF-16 keys of these lengths are where
    // Lua 5.1's sparse string hash would see only zero bytes.
    bench::run(L, "MID = {} for i = 1, 20000 do MID[i] = ('%020d'):format(i) end");
    // Each text is a number padded with zeros to 20 digits, so 7 becomes nineteen zeros and a 7:
    // 20 units, or 40 bytes as UTF-16.
    bench::report("2e4 distinct 20-unit ustrings", bench::time_lua(L,
                  "local W, t = MID, {} for i = 1, #W do t[i] = U(W[i]) end", 3),
                  bench::time_lua(L, "local W, t = MID, {} for i = 1, #W do t[i] = W[i] .. '!' end", 3),
                  "Lua strings by ..");

    // String functions on ASCII.
    bench::run(L, "ASCII = ('The quick brown fox jumps over the lazy dog. '):rep(4) UASCII = U(ASCII)");
    // The text is 45 ASCII characters repeated 4 times, 180 in all. As a character is one byte
    // here, sub(5, 40) takes the same 36 characters on both sides.
    struct { const char* name; const char* ours; const char* lua; } cases[] = {
        {"len x1e6 (180 chars)", "local s, f = UASCII, U.len for i = 1, 1e6 do f(s) end",
         "local s, f = ASCII, string.len for i = 1, 1e6 do f(s) end"},
        {"sub(5, 40) x1e6", "local s, f = UASCII, U.sub for i = 1, 1e6 do f(s, 5, 40) end",
         "local s, f = ASCII, string.sub for i = 1, 1e6 do f(s, 5, 40) end"},
        {"upper x2e5 (180 chars)", "local s, f = UASCII, U.upper for i = 1, 2e5 do f(s) end",
         "local s, f = ASCII, string.upper for i = 1, 2e5 do f(s) end"},
    };
    for (auto& c : cases)
        bench::report(c.name, bench::time_lua(L, c.ours), bench::time_lua(L, c.lua), "string library");
    lua_close(L);
}
