// icu.regex against ICU's uregex_* functions called directly from C++ and,
// where installed, against lrexlib's PCRE2 binding (Debian's lua-rex-pcre2)
// on the same patterns.
//
// The subject is the multilingual sample repeated to 1 MiB of UTF-8. The
// patterns are chosen so that both engines find the same matches (ASCII
// classes only); lrexlib works on the UTF-8 bytes, the others on UTF-16.
#include "bench.h"

#include <unicode/uregex.h>
#include <unicode/ustring.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Searches, replaces and splits one large subject with icu.regex, with ICU's uregex calls from C++
// and, if it can be loaded, with the rex_pcre2 binding. The subject exists as UTF-8 for that
// binding, as UTF-16 units for the direct calls and as a ustring for icu.regex. The compiled
// patterns live in Lua globals and in URegularExpression objects, and a direct round starts by
// setting the text again, which puts the search back at the beginning.
const char* const word = "[A-Za-z]+";
const char* const space = "[ \\n]+";

// Appends whole copies of the file until 1 MiB is reached, so no character is cut in half and the
// result is usually a little longer than 1 MiB.
std::string sample_mib() {
    std::ifstream in(UW_SOURCE_DIR "/bench/data/multilingual.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string unit = ss.str(), text;
    while (text.size() < (1u << 20)) text += unit;
    return text;
}

// The caller owns the returned expression and must close it. A pattern that does not compile ends
// the program, so callers need no check.
URegularExpression* open(const char* pattern) {
    UErrorCode st = U_ZERO_ERROR;
    UParseError pe;
    URegularExpression* re = uregex_openC(pattern, 0, &pe, &st);
    if (U_FAILURE(st)) {
        std::fprintf(stderr, "uregex_openC: %s\n", u_errorName(st));
        std::exit(1);
    }
    return re;
}

}  // namespace

int main() {
    std::string text = sample_mib();
    // UTF-16 never needs more units than UTF-8 needs bytes: ü takes 2 bytes and 1 unit, an emoji 4
    // bytes and 2 units. The extra element leaves room for a terminator.
    std::vector<UChar> units(text.size() + 1);
    int32_t n = 0;
    UErrorCode st = U_ZERO_ERROR;
    u_strFromUTF8(units.data(), static_cast<int32_t>(units.size()), &n, text.data(),
                  static_cast<int32_t>(text.size()), &st);
    units.resize(static_cast<size_t>(n));

    lua_State* L = bench::new_state();
    lua_pushlstring(L, text.data(), text.size());
    lua_setglobal(L, "TEXT");
    lua_pushstring(L, word);
    lua_setglobal(L, "WORD");
    lua_pushstring(L, space);
    lua_setglobal(L, "SPACE");
    // pcall keeps a missing binding from stopping the program. On failure rex would hold the error
    // message, so it is set to nil, which the check below relies on.
    bench::run(L, "U = require 'icu.ustring'; R = require 'icu.regex'; UTEXT = U(TEXT) "
                  "RW, RS = R(WORD), R(SPACE) "
                  "ok, rex = pcall(require, 'rex_pcre2') "
                  "if ok then XW, XS = rex.new(WORD), rex.new(SPACE) else rex = nil end");
    lua_getglobal(L, "rex");
    bool have_rex = !lua_isnil(L, -1);
    lua_pop(L, 1);
    std::printf("subject: %zu bytes of UTF-8, %d UTF-16 code units\n", text.size(), n);
    if (!have_rex) std::printf("lrexlib (rex_pcre2) not installed: its columns are skipped\n");

    URegularExpression* rw = open(word);
    URegularExpression* rs = open(space);
    const UChar* subject = units.data();
    // A match has at least one unit and the template <$0> adds two, so the result is at most three
    // times the subject, as when "a" becomes "<a>". The 64 leaves room for the terminator.
    std::vector<UChar> dest(3 * units.size() + 64);

    // gmatch: every match's text is produced, as a match object carries it.
    long count = 0;
    double direct = bench::time_ms([&] {
        UErrorCode s = U_ZERO_ERROR;
        uregex_setText(rw, subject, n, &s);
        // Reset in each round, so the printed number is that of one pass and not the sum of all
        // rounds.
        count = 0;
        while (uregex_findNext(rw, &s)) {
            int32_t a = uregex_start(rw, 0, &s), b = uregex_end(rw, 0, &s);
            std::u16string m(reinterpret_cast<const char16_t*>(subject) + a, static_cast<size_t>(b - a));
            // Using the copied string keeps the copy from being optimized away.
            count += static_cast<long>(m.size() > 0);
        }
    });
    double ours = bench::time_lua(L, "local n = 0 for m in RW:gmatch(UTEXT) do n = n + 1 end", 3);
    std::printf("gmatch finds %ld matches\n", count);
    bench::report("gmatch [A-Za-z]+", ours, direct, "uregex_findNext");
    if (have_rex)
        bench::report("gmatch [A-Za-z]+", ours,
                      bench::time_lua(L, "local n = 0 for w in rex.gmatch(TEXT, XW) do n = n + 1 end", 3),
                      "rex_pcre2.gmatch");

    // gmatch and replace with a function of \w+: Unicode words, lrexlib in
    // PCRE2's UTF and UCP modes without its UTF check.
    bench::run(L, "RU = R'\\\\w+' "
                  "if rex then local f = rex.flags() XU = rex.new('\\\\w+', f.UTF + f.UCP) NOCHECK = f.NO_UTF_CHECK end");
    URegularExpression* ru = open("\\w+");
    // Reuses direct, and ours below, so from here on they hold the \w+ times and no longer those
    // of the first pattern.
    direct = bench::time_ms([&] {
        UErrorCode s = U_ZERO_ERROR;
        uregex_setText(ru, subject, n, &s);
        count = 0;
        while (uregex_findNext(ru, &s)) {
            int32_t a = uregex_start(ru, 0, &s), b = uregex_end(ru, 0, &s);
            std::u16string m(reinterpret_cast<const char16_t*>(subject) + a, static_cast<size_t>(b - a));
            count += static_cast<long>(m.size() > 0);
        }
    });
    ours = bench::time_lua(L, "local n = 0 for m in RU:gmatch(UTEXT) do n = n + 1 end", 3);
    std::printf("gmatch \\w+ finds %ld matches\n", count);
    bench::report("gmatch \\w+", ours, direct, "uregex_findNext");
    double ours_value = bench::time_lua(L, "local n = 0 for m in RU:gmatch(UTEXT) do local v = m.value n = n + 1 end", 3);
    bench::report("gmatch \\w+ reading m.value", ours_value, direct, "uregex_findNext");
    // The least a match object can cost: the same loop making, per match, a
    // table with start, stop, index 0 and a metatable, as match objects are.
    lua_newtable(L);
    // An absolute index stays right while the loop pushes and pops above it, provided each pass
    // leaves the stack as it found it.
    int floor_mt = lua_gettop(L);
    double direct_tables = bench::time_ms([&] {
        UErrorCode s = U_ZERO_ERROR;
        uregex_setText(ru, subject, n, &s);
        while (uregex_findNext(ru, &s)) {
            int32_t a = uregex_start(ru, 0, &s), b = uregex_end(ru, 0, &s);
            lua_createtable(L, 0, 4);
            // ICU gives a zero-based start and an exclusive end. For units 3 up to 7 the table
            // gets start 4 and stop 7, so only the start needs the added 1.
            lua_pushinteger(L, a + 1);
            lua_setfield(L, -2, "start");
            lua_pushinteger(L, b);
            lua_setfield(L, -2, "stop");
            // Pushes a second reference to the new table and stores it in the table's own slot 0,
            // so index 0 is the table itself.
            lua_pushvalue(L, -1);
            lua_rawseti(L, -2, 0);
            lua_pushvalue(L, floor_mt);
            lua_setmetatable(L, -2);
            // Drops the finished table, which keeps the stack level and leaves the table to the
            // garbage collector, whose work thus falls into the timing.
            lua_pop(L, 1);
        }
    });
    // Removes the metatable pushed before the loop, after its last use.
    lua_pop(L, 1);
    bench::report("gmatch \\w+", ours, direct_tables, "findNext loop making match tables");
    if (have_rex) {
        double x = bench::time_lua(L, "local n = 0 for w in rex.gmatch(TEXT, XU, nil, NOCHECK) do n = n + 1 end", 3);
        bench::report("gmatch \\w+", ours, x, "rex_pcre2.gmatch UTF+UCP");
        bench::report("gmatch \\w+ reading m.value", ours_value, x, "rex_pcre2.gmatch UTF+UCP");
    }
    // Made once, so the callback returns an existing ustring and the row measures the replacing
    // and the calls.
    bench::run(L, "UNDERSCORE = U'_'");
    double ours_ufn = bench::time_lua(L, "local r = RU:replace(UTEXT, function(m) return UNDERSCORE end)", 3);
    if (have_rex)
        bench::report("replace \\w+ by function", ours_ufn,
                      bench::time_lua(L, "local r = rex.gsub(TEXT, XU, function(w) return '_' end, nil, nil, NOCHECK)", 3),
                      "rex_pcre2.gsub UTF+UCP");
    // Closes only the C++ expression; the Lua object RU is separate. The [A-Za-z]+ and separator
    // expressions are still needed below.
    uregex_close(ru);

    // replace with a $ template and with a plain replacement.
    static const UChar tmpl[] = u"<$0>";
    // Contains no $, so uregex_replaceAll copies it as it stands, through the same call as the
    // template.
    static const UChar plain[] = u"_";
    double direct_tmpl = bench::time_ms([&] {
        UErrorCode s = U_ZERO_ERROR;
        uregex_setText(rw, subject, n, &s);
        // A length of -1 marks the template as zero-terminated. The output buffer is shared by all
        // rounds, so this anchor has no allocation of its own for the result.
        uregex_replaceAll(rw, tmpl, -1, dest.data(), static_cast<int32_t>(dest.size()), &s);
    });
    double ours_tmpl = bench::time_lua(L, "local r = RW:replace(UTEXT, U'<$0>')");
    bench::report("replace [A-Za-z]+ by template <$0>", ours_tmpl, direct_tmpl, "uregex_replaceAll");
    if (have_rex)
        bench::report("replace [A-Za-z]+ by template <$0>", ours_tmpl,
                      bench::time_lua(L, "local r = rex.gsub(TEXT, XW, '<%0>')"), "rex_pcre2.gsub");

    double direct_plain = bench::time_ms([&] {
        UErrorCode s = U_ZERO_ERROR;
        uregex_setText(rw, subject, n, &s);
        uregex_replaceAll(rw, plain, -1, dest.data(), static_cast<int32_t>(dest.size()), &s);
    });
    double ours_plain = bench::time_lua(L, "local r = RW:replace(UTEXT, U'_')");
    bench::report("replace [A-Za-z]+ by plain _", ours_plain, direct_plain, "uregex_replaceAll");
    if (have_rex)
        bench::report("replace [A-Za-z]+ by plain _", ours_plain,
                      bench::time_lua(L, "local r = rex.gsub(TEXT, XW, '_')"), "rex_pcre2.gsub");

    // replace with a function: the direct anchor appends what a callback
    // would return for every match.
    double direct_fn = bench::time_ms([&] {
        UErrorCode s = U_ZERO_ERROR;
        uregex_setText(rw, subject, n, &s);
        std::u16string out;
        // One unit replaces a match of one or more, so the output never outgrows the subject and
        // this one reservation is enough.
        out.reserve(units.size());
        int32_t p = 0;
        const char16_t* u = reinterpret_cast<const char16_t*>(subject);
        while (uregex_findNext(rw, &s)) {
            int32_t a = uregex_start(rw, 0, &s), b = uregex_end(rw, 0, &s);
            // Copies the text between the previous match and this one. For "ab, cd" the steps add
            // nothing, "_", ", " and "_", giving "_, _".
            out.append(u + p, u + a);
            out.append(u"_");
            p = b;
        }
        // Adds what follows the last match, or the whole subject if there was none.
        out.append(u + p, u + n);
    });
    bench::run(L, "UNDER = U'_'");
    double ours_fn = bench::time_lua(L, "local r = RW:replace(UTEXT, function(m) return UNDER end)", 3);
    bench::report("replace [A-Za-z]+ by function", ours_fn, direct_fn, "uregex_findNext loop");
    if (have_rex)
        bench::report("replace [A-Za-z]+ by function", ours_fn,
                      bench::time_lua(L, "local r = rex.gsub(TEXT, XW, function(w) return '_' end)", 3),
                      "rex_pcre2.gsub");

    // split: every field is produced as a string.
    size_t fields = 0;
    double direct_split = bench::time_ms([&] {
        UErrorCode s = U_ZERO_ERROR;
        uregex_setText(rs, subject, n, &s);
        std::vector<std::u16string> out;
        const char16_t* u = reinterpret_cast<const char16_t*>(subject);
        int32_t p = 0;
        while (uregex_findNext(rs, &s)) {
            int32_t a = uregex_start(rs, 0, &s);
            // A field runs from the end of the last separator to the start of this one, so a
            // separator at the very start gives an empty first field.
            out.emplace_back(u + p, u + a);
            p = uregex_end(rs, 0, &s);
        }
        // The rest is added even when empty, so the fields always number one more than the
        // separators: "a b" has one separator and gives two.
        out.emplace_back(u + p, u + n);
        fields = out.size();
    });
    double ours_split = bench::time_lua(L, "local t = RS:split(UTEXT)", 3);
    std::printf("split gives %zu fields\n", fields);
    bench::report("split [ \\n]+", ours_split, direct_split, "uregex_findNext loop");
    if (have_rex)
        bench::report("split [ \\n]+", ours_split,
                      bench::time_lua(L, "local t, n = {}, 0 for f in rex.split(TEXT, XS) do n = n + 1 t[n] = f end", 3),
                      "rex_pcre2.split");

    uregex_close(rw);
    uregex_close(rs);
    lua_close(L);
    return 0;
}
