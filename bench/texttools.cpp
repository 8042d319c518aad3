// icu.transliterator, icu.spoof and icu.char against the same ICU functions
// called directly from C++.
//
// The names are 100,000 short names made from syllables of six scripts
// (Latin with accents, Cyrillic, Greek, Arabic, Han, Hangul), fixed seed.
#include "bench.h"

#include <unicode/uchar.h>
#include <unicode/uspoof.h>
#include <unicode/ustring.h>
#include <unicode/utrans.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::u16string to_utf16(const std::string& s) {
    // One unit per input byte is enough even for ill-formed input, since each U+FFFD put in
    // replaces at least one byte.
    std::u16string out(s.size() + 1, u'\0');
    int32_t n = 0;
    UErrorCode st = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(&out[0]), static_cast<int32_t>(out.size()), &n, s.data(),
                         static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &st);
    out.resize(static_cast<size_t>(n));
    return out;
}

// Each name takes all its syllables from one script. The seed is a constant, so every run times
// the same list; names may repeat.
std::vector<std::string> make_names(size_t count) {
    static const char* const parts[][8] = {
        {"Ær", "øs", "kø", "bing", "Zü", "rich", "Lódź", "Gdańsk"},
        {"Мо", "ск", "ва", "Ки", "ев", "Но", "вго", "род"},
        {"Αθ", "ήνα", "Θεσ", "σαλ", "ονί", "κη", "Πά", "τρα"},
        {"القا", "هرة", "دمش", "ق", "بير", "وت", "تون", "س"},
        {"東", "京", "北", "上", "海", "広", "島", "都"},
        {"서", "울", "부", "산", "대", "구", "광", "주"},
    };
    std::vector<std::string> names;
    names.reserve(count);
    uint64_t seed = 0x9e3779b97f4a7c15u;
    auto next = [&seed](unsigned n) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        // The low bits of a generator modulo 2^64 repeat after short periods, so the top 31 bits
        // are used. The order of the draws (script, length, syllables) is part of what fixes the
        // list.
        return static_cast<unsigned>(seed >> 33) % n;
    };
    for (size_t i = 0; i < count; ++i) {
        const auto& script = parts[next(6)];
        std::string name;
        // next(3) is 0 to 2, so a name has 2 to 4 syllables.
        unsigned syllables = 2 + next(3);
        for (unsigned k = 0; k < syllables; ++k) name += script[next(8)];
        names.push_back(name);
    }
    return names;
}

void set_string_table(lua_State* L, const char* name, const std::vector<std::string>& list) {
    lua_createtable(L, static_cast<int>(list.size()), 0);
    for (size_t i = 0; i < list.size(); ++i) {
        lua_pushlstring(L, list[i].data(), list[i].size());
        // Lua arrays start at 1, hence i + 1. The call pops the string, which leaves the table on
        // top for the next round and for lua_setglobal.
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    lua_setglobal(L, name);
}

// Best-of-N time of a chunk, with a full collection before each round so
// that results made by an earlier round are not found in the pool again.
double time_lua_fresh(lua_State* L, const std::string& code, int rounds = 5) {
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        // The collection runs before the timed call, so its cost stays out of the result.
        lua_gc(L, LUA_GCCOLLECT, 0);
        double ms = bench::time_lua(L, code, 1);
        if (ms < best) best = ms;
    }
    return best;
}

// Needs the globals U and NAMES from main, and leaves T, TR and UNAMES behind: bench_open uses T,
// and bench_skeleton reads UNAMES.
void bench_transliterate(lua_State* L, const std::vector<std::string>& names) {
    // The ustrings are made after the strings are timed, so that the
    // collector does not traverse them during those rounds.
    bench::run(L, "T = require 'icu.transliterator' TR = assert(T.open('Any-Latin; Latin-ASCII'))");
    double ours = time_lua_fresh(L, "local t, N, r = TR, NAMES, {} for i = 1, #N do r[i] = t(N[i]) end");
    bench::run(L, "UNAMES = {} for i, w in ipairs(NAMES) do UNAMES[i] = U(w) end");
    double ours_u = time_lua_fresh(L, "local t, N, r = TR, UNAMES, {} for i = 1, #N do r[i] = t(N[i]) end");

    // The conversion to UTF-16 is done ahead, so the direct time covers only the copy and the
    // transliteration.
    std::vector<std::u16string> units;
    for (const auto& n : names) units.push_back(to_utf16(n));
    UErrorCode st = U_ZERO_ERROR;
    UTransliterator* tr = utrans_openU(u"Any-Latin; Latin-ASCII", -1, UTRANS_FORWARD, nullptr, 0, nullptr, &st);
    size_t total = 0;
    double direct = bench::time_ms([&] {
        UChar buf[512];
        for (const auto& u : units) {
            int32_t len = static_cast<int32_t>(u.size());
            // utrans_transUChars rewrites its buffer in place, so each name is copied first and
            // units stays intact for the next round. A name of at most four short syllables fits
            // easily in 512 units.
            std::memcpy(buf, u.data(), u.size() * sizeof(UChar));
            // limit is both input and output: it starts at the end of the text, so the whole name
            // is converted, and the call moves it as the text grows or shrinks. len is updated
            // likewise.
            int32_t limit = len;
            UErrorCode s = U_ZERO_ERROR;
            utrans_transUChars(tr, buf, &len, 512, 0, &limit, &s);
            total += static_cast<size_t>(len);
        }
    });
    utrans_close(tr);
    bench::report("transliterate 1e5 names (strings)", ours, direct, "utrans_transUChars");
    bench::report("transliterate 1e5 names (ustrings)", ours_u, direct, "utrans_transUChars");
    if (total == 0) std::printf("(no output)\n");
}

void bench_open(lua_State* L) {
    const int calls = 1000000;
    // The count in this chunk must equal calls, which only serves as the divisor below. TR already
    // holds a transliterator for the same id.
    double ours = bench::time_lua(L, "local open = T.open for i = 1, 1000000 do open('Any-Latin; Latin-ASCII') end");
    // Opening without a cache is timed over 20 rounds, and the total is divided by 20 when
    // printed.
    double uncached = bench::time_ms([&] {
        for (int i = 0; i < 20; ++i) {
            UErrorCode st = U_ZERO_ERROR;
            UTransliterator* tr =
                utrans_openU(u"Any-Latin; Latin-ASCII", -1, UTRANS_FORWARD, nullptr, 0, nullptr, &st);
            utrans_close(tr);
        }
    }, 3);
    // Times are in milliseconds, so a total of 2000 ms for the million calls prints as 2000 * 1000
    // / 1000000 = 2 us.
    std::printf("%-44s %9.3f us per call (limit 5 us); utrans_openU + utrans_close: %.1f us\n",
                "open of a cached id", ours * 1000.0 / calls, uncached * 1000.0 / 20);
}

void bench_skeleton(lua_State* L, const std::vector<std::string>& names) {
    bench::run(L, "S = require 'icu.spoof'");
    double ours = time_lua_fresh(L, "local sk, N, r = S.skeleton, NAMES, {} for i = 1, #N do r[i] = sk(N[i]) end");
    double ours_u = time_lua_fresh(L, "local sk, N, r = S.skeleton, UNAMES, {} for i = 1, #N do r[i] = sk(N[i]) end");
    UErrorCode st = U_ZERO_ERROR;
    // One checker serves both direct loops and the bare C function, so it is closed only after the
    // last of them has run.
    USpoofChecker* sc = uspoof_open(&st);
    size_t total = 0;
    double direct = bench::time_ms([&] {
        char buf[1024];
        for (const auto& n : names) {
            UErrorCode s = U_ZERO_ERROR;
            total += static_cast<size_t>(
                uspoof_getSkeletonUTF8(sc, 0, n.data(), static_cast<int32_t>(n.size()), buf, sizeof buf, &s));
        }
    });
    std::vector<std::u16string> units;
    for (const auto& n : names) units.push_back(to_utf16(n));
    double direct_u = bench::time_ms([&] {
        UChar buf[512];
        for (const auto& u : units) {
            UErrorCode s = U_ZERO_ERROR;
            total += static_cast<size_t>(uspoof_getSkeleton(sc, 0, reinterpret_cast<const UChar*>(u.data()),
                                                            static_cast<int32_t>(u.size()), buf, 512, &s));
        }
    });
    // The floor of any binding: a bare C function making the same call and
    // pushing its result, called from the same Lua loop.
    lua_pushlightuserdata(L, sc);
    lua_pushcclosure(L, [](lua_State* S) -> int {
        auto* checker = static_cast<USpoofChecker*>(lua_touserdata(S, lua_upvalueindex(1)));
        size_t n;
        // The bytes belong to the Lua string at index 1 and stay valid while it is on the stack,
        // so no copy is needed.
        const char* s = lua_tolstring(S, 1, &n);
        char buf[1024];
        UErrorCode st = U_ZERO_ERROR;
        int32_t m = uspoof_getSkeletonUTF8(checker, 0, s, static_cast<int32_t>(n), buf, sizeof buf, &st);
        // If ICU reports an error the result is an empty string, and m is not used as a length.
        lua_pushlstring(S, buf, U_SUCCESS(st) ? static_cast<size_t>(m) : 0);
        return 1;
    }, 1);
    lua_setglobal(L, "BARE_SKELETON");
    double bare = time_lua_fresh(L, "local sk, N, r = BARE_SKELETON, NAMES, {} for i = 1, #N do r[i] = sk(N[i]) end");
    // The global goes before the checker is closed, so no later chunk can call the function with a
    // dangling pointer.
    lua_pushnil(L);
    lua_setglobal(L, "BARE_SKELETON");
    uspoof_close(sc);
    bench::report("skeleton of 1e5 names (strings)", ours, direct, "uspoof_getSkeletonUTF8");
    bench::report("  (floor: Lua loop calling a bare C function)", bare, direct, "uspoof_getSkeletonUTF8");
    // Set against the bare function, the ratio shows what the binding costs beyond the Lua loop
    // and the ICU call.
    bench::report("skeleton of 1e5 names (strings)", ours, bare, "Lua loop calling a bare C function");
    bench::report("skeleton of 1e5 names (ustrings)", ours_u, direct_u, "uspoof_getSkeleton");
    if (total == 0) std::printf("(no output)\n");
}

void bench_category(lua_State* L) {
    bench::run(L, "CH = require 'icu.char'");
    // This is 1,114,112 calls, surrogates and unassigned code points included. The local cat saves
    // a table lookup in each one.
    double ours = bench::time_lua(L, "local cat = CH.category for cp = 0, 0x10FFFF do local c = cat(cp) end");
    volatile int sink = 0;
    double direct = bench::time_ms([&] {
        int s = 0;
        for (UChar32 c = 0; c <= 0x10FFFF; ++c) s += u_charType(c);
        // Storing the sum in a volatile keeps the loop from being optimized away. Category values
        // are below 30, so the sum stays under 34 million and fits an int.
        sink = s;
    });
    // The same loop made through the Lua API from C: a call of a C function
    // per code point, as a script makes, with the ICU work done inline.
    lua_pushcfunction(L, [](lua_State* S) -> int {
        lua_pushinteger(S, u_charType(static_cast<UChar32>(lua_tointeger(S, 1))));
        return 1;
    });
    lua_setglobal(L, "BARE");
    double bare = bench::time_lua(L, "local f = BARE for cp = 0, 0x10FFFF do local c = f(cp) end");
    bench::report("category of every code point", ours, direct, "C++ loop of u_charType");
    bench::report("  (floor: Lua loop calling a bare u_charType)", bare, direct, "C++ loop of u_charType");
    bench::report("category of every code point", ours, bare, "Lua loop calling bare u_charType");
    (void)sink;
}

}  // namespace

// With an argument, runs only the cases whose group it names
// (transliterate, skeleton, category).
int main(int argc, char** argv) {
    // Only the first argument counts. With none, every group runs; a name that matches no group
    // runs nothing.
    auto wanted = [&](const char* group) { return argc < 2 || std::strcmp(argv[1], group) == 0; };
    lua_State* L = bench::new_state();
    bench::run(L, "U = require 'icu.ustring' T = require 'icu.transliterator'");
    std::vector<std::string> names = make_names(100000);
    set_string_table(L, "NAMES", names);
    if (wanted("transliterate")) {
        bench_transliterate(L, names);
        bench_open(L);
    }
    if (wanted("skeleton")) {
        // UNAMES exists already if the transliterate group ran; it is built here when skeleton was
        // chosen alone.
        bench::run(L, "if not UNAMES then UNAMES = {} for i, w in ipairs(NAMES) do UNAMES[i] = U(w) end end");
        bench_skeleton(L, names);
    }
    if (wanted("category")) bench_category(L);
    lua_close(L);
    return 0;
}
