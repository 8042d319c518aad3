// icu.locale against ICU called directly from C++ with formatters opened once:
// number (unumf_formatDouble), date (udat_format) and plural (uplrules_select),
// 100,000 calls each; and the first call with new settings (a formatter opened
// per call, on both sides) next to the cached calls. plural remembers the
// categories of the whole numbers 0 to 255 per formatter, so it is measured
// with whole numbers and with fractions (which ask ICU every time).
#include "bench.h"

#include <unicode/udat.h>
#include <unicode/uloc.h>
#include <unicode/unumberformatter.h>
#include <unicode/upluralrules.h>
#include <unicode/ustring.h>

#include <string>
#include <vector>

namespace {

// Times number, date and plural formatting through Lua against ICU called from C++, once with
// settings that repeat and once with a locale that changes from call to call. main loads the Lua
// module into the global LOC, which all three benchmarks read. bench_number must run first,
// because it also builds the global locale list FIRST that the other two use. The direct loops
// store ICU's returned lengths in a volatile, so their calls cannot be optimized away.
constexpr int calls = 100000;

// Keeps the compiler from dropping the direct calls.
volatile int32_t sink;

// Lets u"" literals be passed to ICU whether its UChar is char16_t or another 16-bit type. The
// pointer is only reinterpreted, so the literal must stay alive, as literals do.
const UChar* u16(const char16_t* s) { return reinterpret_cast<const UChar*>(s); }

void bench_number(lua_State* L) {
    // The amount runs through 1000 values, 1234.5 to 2233.5, while the settings stay fixed, so a
    // formatter can be reused but one remembered result would not do.
    double ours = bench::time_lua(L,
        "local number = LOC.number for i = 1, 100000 do number(1234.5 + i % 1000, 'currency/EUR', 'de') end");
    UErrorCode st = U_ZERO_ERROR;
    UNumberFormatter* f = unumf_openForSkeletonAndLocale(u16(u"currency/EUR"), -1, "de", &st);
    // One result object serves both direct loops below; each format call overwrites what it held.
    UFormattedNumber* r = unumf_openResult(&st);
    UChar buf[64];
    double direct = bench::time_ms([&] {
        for (int i = 1; i <= calls; ++i) {
            UErrorCode s = U_ZERO_ERROR;
            unumf_formatDouble(f, 1234.5 + i % 1000, r, &s);
            sink = unumf_resultToString(r, buf, 64, &s);
        }
    });
    bench::report("number(n, 'currency/EUR', 'de') x1e5", ours, direct, "unumf_formatDouble + toString");

    // First calls: 200 locales in turn, more than the cache holds, so that
    // every call opens its formatter; against ICU opening one per call.
    std::vector<std::string> locales;
    // Takes every third locale, indexes 0, 3, 6 and so on, until there are 200 or ICU's list ends.
    // A shorter list is fine, as both sides wrap by its real length.
    for (int32_t i = 0; i < uloc_countAvailable() && locales.size() < 200; i += 3) locales.push_back(uloc_getAvailable(i));
    std::string list = "FIRST = {";
    for (const auto& l : locales) list += "'" + l + "',";
    bench::run(L, list + "}");
    int n = static_cast<int>(locales.size());
    // Lua counts from 1 and C++ from 0, so i = 1 picks f[2] here and locales[1] below, which are
    // the same locale.
    double first = bench::time_lua(L,
        "local number, f = LOC.number, FIRST for i = 1, 2000 do number(1234.5, 'currency/EUR', f[i % #f + 1]) end", 3);
    double first_direct = bench::time_ms([&] {
        for (int i = 1; i <= 2000; ++i) {
            UErrorCode s = U_ZERO_ERROR;
            UNumberFormatter* g = unumf_openForSkeletonAndLocale(u16(u"currency/EUR"), -1, locales[i % n].c_str(), &s);
            unumf_formatDouble(g, 1234.5, r, &s);
            sink = unumf_resultToString(r, buf, 64, &s);
            // Closing belongs to the timed work, since a formatter opened for one call must also
            // be released.
            unumf_close(g);
        }
    }, 3);
    bench::report("number, new settings each call x2000", first, first_direct, "open + format + close");
    // Times are in milliseconds for the whole loop, so 100 ms over 2000 calls prints as 100 * 1000
    // / 2000 = 50 us.
    std::printf("  per call: first %.2f us, cached %.3f us (direct: open %.2f us, format %.3f us)\n",
                first * 1000 / 2000, ours * 1000 / calls, first_direct * 1000 / 2000, direct * 1000 / calls);
    unumf_closeResult(r);
    unumf_close(f);
}

void bench_date(lua_State* L) {
    // Steps of 61 seconds change both the minute and the second, so consecutive calls format
    // different text.
    double ours = bench::time_lua(L,
        "local date = LOC.date for i = 1, 100000 do date(1700000000 + i * 61, 'medium', 'de', 'Europe/Berlin') end");
    UErrorCode st = U_ZERO_ERROR;
    UDateFormat* f = udat_open(UDAT_MEDIUM, UDAT_MEDIUM, "de", u16(u"Europe/Berlin"), -1, nullptr, 0, &st);
    UChar buf[128];
    double direct = bench::time_ms([&] {
        for (int i = 1; i <= calls; ++i) {
            UErrorCode s = U_ZERO_ERROR;
            // Lua passes seconds but ICU's dates are milliseconds: i = 1 gives 1700000061 in Lua
            // and 1700000061000.0 here.
            sink = udat_format(f, (1700000000.0 + i * 61) * 1000.0, buf, 128, nullptr, &s);
        }
    });
    bench::report("date(t, 'medium', 'de', zone) x1e5", ours, direct, "udat_format");
    double skeleton = bench::time_lua(L,
        "local date = LOC.date for i = 1, 100000 do date(1700000000 + i * 61, 'skeleton:yMMMdHm', 'ja', 'Asia/Tokyo') end");
    // The anchor is still the medium German format from above, as its label says, so this ratio
    // compares two different formats.
    bench::report("date(t, 'skeleton:yMMMdHm', 'ja', zone) x1e5", skeleton, direct, "udat_format (medium, de)");

    // Reads FIRST from bench_number, and the time stays fixed so that only the locale varies.
    double first = bench::time_lua(L,
        "local date, f = LOC.date, FIRST for i = 1, 500 do date(1700000000, 'medium', f[i % #f + 1], 'UTC') end", 3);
    double first_direct = bench::time_ms([&] {
        for (int i = 1; i <= 500; ++i) {
            UErrorCode s = U_ZERO_ERROR;
            UDateFormat* g = udat_open(UDAT_MEDIUM, UDAT_MEDIUM, uloc_getAvailable(i % 200), u16(u"UTC"), -1, nullptr, 0, &s);
            sink = udat_format(g, 1700000000000.0, buf, 128, nullptr, &s);
            udat_close(g);
        }
    }, 3);
    bench::report("date, new settings each call x500", first, first_direct, "udat_open + format + close");
    std::printf("  per call: first %.2f us, cached %.3f us\n", first * 1000 / 500, ours * 1000 / calls);
    udat_close(f);
}

void bench_plural(lua_State* L) {
    // i % 200 stays within 0 to 199, inside the range whose categories are remembered, so most of
    // these calls need no question to ICU.
    double ours = bench::time_lua(L, "local plural = LOC.plural for i = 1, 100000 do plural(i % 200, 'pl') end");
    UErrorCode st = U_ZERO_ERROR;
    UPluralRules* p = uplrules_open("pl", &st);
    UChar buf[32];
    double direct = bench::time_ms([&] {
        for (int i = 1; i <= calls; ++i) {
            UErrorCode s = U_ZERO_ERROR;
            sink = uplrules_select(p, i % 200, buf, 32, &s);
        }
    });
    bench::report("plural(n, 'pl') x1e5, whole n (remembered)", ours, direct, "uplrules_select");
    // The added 0.5 makes every operand a fraction, from 0.5 to 199.5, which the remembered whole
    // numbers cannot answer.
    double fraction = bench::time_lua(L, "local plural = LOC.plural for i = 1, 100000 do plural(i % 200 + 0.5, 'pl') end");
    double fraction_direct = bench::time_ms([&] {
        for (int i = 1; i <= calls; ++i) {
            UErrorCode s = U_ZERO_ERROR;
            sink = uplrules_select(p, i % 200 + 0.5, buf, 32, &s);
        }
    });
    bench::report("plural(n + 0.5, 'pl') x1e5 (asks ICU)", fraction, fraction_direct, "uplrules_select");
    double first = bench::time_lua(L,
        "local plural, f = LOC.plural, FIRST for i = 1, 2000 do plural(3, f[i % #f + 1]) end", 3);
    double first_direct = bench::time_ms([&] {
        for (int i = 1; i <= 2000; ++i) {
            UErrorCode s = U_ZERO_ERROR;
            // Multiplying by 3 follows the stride used to fill FIRST: i = 1 gives index 3, the
            // second locale of that list. The last modulo keeps the index within ICU's list.
            UPluralRules* q = uplrules_open(uloc_getAvailable((i % 200) * 3 % uloc_countAvailable()), &s);
            sink = uplrules_select(q, 3, buf, 32, &s);
            uplrules_close(q);
        }
    }, 3);
    bench::report("plural, new settings each call x2000", first, first_direct, "uplrules_open + select + close");
    std::printf("  per call: first %.2f us, cached %.3f us\n", first * 1000 / 2000, ours * 1000 / calls);
    uplrules_close(p);
}

}  // namespace

int main() {
    lua_State* L = bench::new_state();
    bench::run(L, "LOC = require 'icu.locale'");
    bench_number(L);
    bench_date(L);
    bench_plural(L);
    lua_close(L);
    return 0;
}
