// Growth of the costs that hostile input used to make superlinear: transforms
// that change the length of long texts, long runs of combining marks through
// UTS #46, the spoof checker and sort keys at IDENTICAL strength, names of
// many labels, and rule texts for transforms and tailorings. Each case is
// timed over sizes that double; the growth exponent is log2 of the time ratio
// of the last doubling (1.0 linear, 2.0 quadratic). The transforms are also
// set beside ICU's utrans_transUChars over one buffer, the way the module
// called it before (quadratic in the length of the text).
#include "bench.h"

#include <unicode/ustring.h>
#include <unicode/utrans.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* setup = R"(
  T, I, S, C, U = require "icu.transliterator", require "icu.idna", require "icu.spoof", require "icu.collator", require "icu.ustring"
  IDENT = C.open("en"):strength(C.IDENTICAL)
  function text(unit, n) return unit:rep(math.max(1, math.floor(n / #unit))) end
  function doubling(lines)
    local t = { "$s0 = [a-z];" }
    for i = 1, lines do t[#t + 1] = ("$s%d = [$s%d $s%d];"):format(i, i - 1, i - 1) end
    t[#t + 1] = ("$s%d > x;"):format(lines)
    return table.concat(t, "\n")
  end
  function set_size(n)
    N = n
    CYR = text("Москва Щука ", n)
    EACUTE, SZ, SHCHA, ASCII_SRC = text("é", n), text("ß", n), text("Щ", n), text("ßæ", n)
    PAIRS = text("ab", n)
    MARKS = "a" .. text("\204\129\204\150", n)
    UMARKS = U(MARKS)
    LABELS = text("b\195\188cher.", n)
    RULE_UNITS = math.floor(n / 4)
    NESTED = ('('):rep(RULE_UNITS) .. 'a' .. (')'):rep(RULE_UNITS) .. ' > b;'
    DOUBLING = doubling(math.floor(n / 64))
    RESETS = ('&a<b'):rep(RULE_UNITS)
    STARS = '&a<*' .. ('a-z'):rep(RULE_UNITS)
    return n
  end
  HEX, NFD, UPPER, LATIN, TOASCII = T.open("Any-Hex"), T.open("NFD"), T.open("Any-Upper"), T.open("Any-Latin"), T.open("Latin-ASCII")
  SEGMENTS = T.openrules("segments", "([a-z]) > $1 $1;")
)";

struct growth_case {
    const char* name;
    const char* code;
};

const growth_case cases[] = {
    {"Any-Hex of Cyrillic", "HEX(CYR)"},
    {"NFD of é", "NFD(EACUTE)"},
    {"Any-Upper of ß", "UPPER(SZ)"},
    {"Any-Latin of Щ", "LATIN(SHCHA)"},
    {"Latin-ASCII of ßæ", "TOASCII(ASCII_SRC)"},
    {"rules copying segments ($1 $1)", "SEGMENTS(PAIRS)"},
    {"nametoascii of a run of 2 mark classes", "I.nametoascii(MARKS)"},
    {"nametounicode of the run (ustring)", "I.nametounicode(UMARKS)"},
    {"labeltoascii of the run", "I.labeltoascii(MARKS)"},
    {"labeltounicode of the run (ustring)", "I.labeltounicode(UMARKS)"},
    {"spoof.skeleton of the run", "S.skeleton(MARKS)"},
    {"spoof.check of the run", "S.check(MARKS)"},
    {"spoof.confusable of the run", "S.confusable(MARKS, UMARKS)"},
    {"sortkey at IDENTICAL of the run", "IDENT:sortkey(MARKS)"},
    {"sort at IDENTICAL of two copies of the run", "IDENT:sort({MARKS, 'a' .. MARKS})"},
    {"nametoascii of bücher. labels", "I.nametoascii(LABELS)"},
    {"nametounicode of bücher. labels", "I.nametounicode(LABELS)"},
    {"transform rules nested N/4 deep", "T.openrules('x', NESTED)"},
    {"transform rules: N/64 doubling variables", "T.openrules('x', DOUBLING)"},
    {"collation rules ('&a<b'):rep(N/4)", "C.openrules(RESETS)"},
    {"collation rules '&a<*' .. ('a-z'):rep(N/4)", "C.openrules(STARS)"},
};

// ICU's transform over one buffer, as the module called it before.
double plain_transform_ms(const char* id, const std::string& unit, size_t bytes) {
    std::string s;
    while (s.size() < bytes) s += unit;
    std::vector<UChar> u(s.size() * 8 + 16);
    UErrorCode st = U_ZERO_ERROR;
    int32_t n = 0;
    u_strFromUTF8(u.data(), static_cast<int32_t>(u.size()), &n, s.data(), static_cast<int32_t>(s.size()), &st);
    UParseError pe;
    std::u16string uid(id, id + std::char_traits<char>::length(id));
    UTransliterator* t = utrans_openU(reinterpret_cast<const UChar*>(uid.data()), static_cast<int32_t>(uid.size()),
                                      UTRANS_FORWARD, nullptr, 0, &pe, &st);
    std::vector<UChar> work(u.size());
    double ms = bench::time_ms([&] {
        std::copy(u.begin(), u.begin() + n, work.begin());
        int32_t len = n, limit = n;
        UErrorCode s2 = U_ZERO_ERROR;
        utrans_transUChars(t, work.data(), &len, static_cast<int32_t>(work.size()), 0, &limit, &s2);
    }, 1);
    utrans_close(t);
    return ms;
}

}  // namespace

int main() {
    lua_State* L = bench::new_state();
    bench::run(L, setup);
    long max_kb = 512;
    if (const char* e = std::getenv("UW_BENCH_MAX_KB")) max_kb = std::atol(e);
    std::printf("-- growth (sizes doubling from 32 KiB to %ld KiB; times in ms)\n", max_kb);
    for (const growth_case& c : cases) {
        std::vector<double> sizes, times;
        for (long kb = 32; kb <= max_kb; kb *= 2) {
            lua_getglobal(L, "set_size");
            lua_pushnumber(L, static_cast<lua_Number>(kb * 1024));
            lua_call(L, 1, 1);
            sizes.push_back(lua_tonumber(L, -1));
            lua_pop(L, 1);
            times.push_back(bench::time_lua(L, c.code, kb >= 256 ? 3 : 5));
        }
        size_t k = times.size();
        std::printf("%-44s", c.name);
        for (double t : times) std::printf(" %.3g", t);
        double growth = k >= 2 ? std::log2(times[k - 1] / times[k - 2]) / std::log2(sizes[k - 1] / sizes[k - 2]) : 0;
        std::printf(" ms; growth %.2f\n", growth);
    }
    // Side by side at 128 KiB with one ICU call over one buffer.
    bench::run(L, "set_size(128 * 1024)");
    struct plain {
        const char* name;
        const char* id;
        const char* unit;
        const char* code;
    } plains[] = {
        {"Any-Hex of 128 KiB of Cyrillic", "Any-Hex", "Москва Щука ", "HEX(CYR)"},
        {"NFD of 128 KiB of é", "NFD", "é", "NFD(EACUTE)"},
        {"Any-Latin of 128 KiB of Щ", "Any-Latin", "Щ", "LATIN(SHCHA)"},
    };
    for (const plain& p : plains) {
        double ours = bench::time_lua(L, p.code, 3);
        double anchor = plain_transform_ms(p.id, p.unit, 128 * 1024);
        bench::report(p.name, ours, anchor, "utrans_transUChars over one buffer");
    }
    lua_close(L);
    return 0;
}
