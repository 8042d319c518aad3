// icu.locale against ICU called directly from C++ with formatters opened once
// (each function of the second set too, in bench_more):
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

#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/msgfmt.h>
#include <unicode/ucal.h>
#include <unicode/udateintervalformat.h>
#include <unicode/ufieldpositer.h>
#include <unicode/uformattedvalue.h>
#include <unicode/uldnames.h>
#include <unicode/ulistformatter.h>
#include <unicode/unumberrangeformatter.h>
#include <unicode/ureldatefmt.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The Lua snippets spell this bound out as the literal 100000, so the two must change together. If
// they differ, the two sides of a ratio do different amounts of work, and the per-call figures
// that divide by it are off.
constexpr int calls = 100000;

// Keeps the compiler from dropping the direct calls.
volatile int32_t sink;

// Lets a u"" literal be passed where ICU takes UChar, whichever 16-bit type UChar is built as. No
// length comes with the pointer, so callers pass -1 and rely on the terminating zero of the
// literal.
const UChar* u16(const char16_t* s) { return reinterpret_cast<const UChar*>(s); }

// Besides its own figures this leaves the Lua global FIRST behind, the locale list that bench_date
// and bench_plural index in their first-call cases. It therefore has to run before them, on the
// same Lua state.
void bench_number(lua_State* L) {
    // The value varies from 1234.5 to 2233.5 while skeleton and locale stay fixed, so the
    // formatting work is repeated but the settings are not new after the first call. time_lua
    // keeps the best of five rounds, which pushes the cost of that first opening out of the
    // figure.
    double ours = bench::time_lua(L,
        "local number = LOC.number for i = 1, 100000 do number(1234.5 + i % 1000, 'currency/EUR', 'de') end");
    UErrorCode st = U_ZERO_ERROR;
    UNumberFormatter* f = unumf_openForSkeletonAndLocale(u16(u"currency/EUR"), -1, "de", &st);
    // One result object serves both direct loops of this function, since each unumf_formatDouble
    // replaces its contents. It must stay open until the open-per-call loop further down has
    // finished.
    UFormattedNumber* r = unumf_openResult(&st);
    UChar buf[64];
    double direct = bench::time_ms([&] {
        for (int i = 1; i <= calls; ++i) {
            // A fresh status for each iteration: ICU functions return at once when handed a status
            // that already holds a failure, so one shared across iterations could turn the rest of
            // the loop into empty calls.
            UErrorCode s = U_ZERO_ERROR;
            unumf_formatDouble(f, 1234.5 + i % 1000, r, &s);
            // The stored value is the length of the text. Writing it to a volatile makes the
            // result of the call observable.
            sink = unumf_resultToString(r, buf, 64, &s);
        }
    });
    bench::report("number(n, 'currency/EUR', 'de') x1e5", ours, direct, "unumf_formatDouble + toString");

    // First calls: 200 locales in turn, more than the cache holds, so that
    // every call opens its formatter; against ICU opening one per call.
    std::vector<std::string> locales;
    // Takes every third available locale, indexes 0, 3, 6 and so on up to 597, and stops earlier
    // if ICU offers fewer. bench_plural recomputes the same indexes, so a change of the step or of
    // the limit has to be made there too.
    for (int32_t i = 0; i < uloc_countAvailable() && locales.size() < 200; i += 3) locales.push_back(uloc_getAvailable(i));
    // Builds a Lua table constructor as source text. The comma left after the last element is
    // legal in Lua, and locale IDs hold no quotes or backslashes that would need escaping.
    std::string list = "FIRST = {";
    for (const auto& l : locales) list += "'" + l + "',";
    bench::run(L, list + "}");
    // Signed copy of the size for i % n below. Lua's f[i % #f + 1] is one-based and locales[i % n]
    // zero-based, so both pick the same locale: i = 1 gives f[2] and locales[1], the same entry.
    int n = static_cast<int>(locales.size());
    double first = bench::time_lua(L,
        "local number, f = LOC.number, FIRST for i = 1, 2000 do number(1234.5, 'currency/EUR', f[i % #f + 1]) end", 3);
    double first_direct = bench::time_ms([&] {
        for (int i = 1; i <= 2000; ++i) {
            UErrorCode s = U_ZERO_ERROR;
            // Opening and closing inside the loop is the cost being measured here. With 200
            // locales, 2000 iterations open each of them ten times per round.
            UNumberFormatter* g = unumf_openForSkeletonAndLocale(u16(u"currency/EUR"), -1, locales[i % n].c_str(), &s);
            unumf_formatDouble(g, 1234.5, r, &s);
            sink = unumf_resultToString(r, buf, 64, &s);
            unumf_close(g);
        }
    }, 3);
    bench::report("number, new settings each call x2000", first, first_direct, "open + format + close");
    // Milliseconds times 1000 over the number of calls gives microseconds per call: 50 ms for
    // 100,000 calls is 50 * 1000 / 100000 = 0.5 us. The first-call figures divide by 2000, the
    // bound of their own loops.
    std::printf("  per call: first %.2f us, cached %.3f us (direct: open %.2f us, format %.3f us)\n",
                first * 1000 / 2000, ours * 1000 / calls, first_direct * 1000 / 2000, direct * 1000 / calls);
    unumf_closeResult(r);
    unumf_close(f);
}

// Expects LOC and FIRST to be set as Lua globals, the second by bench_number. The times given to
// the Lua function are in seconds and those given to ICU in milliseconds, hence the factor of 1000
// on the direct side.
void bench_date(lua_State* L) {
    // Steps of 61 seconds change the minute and second from one call to the next and cover
    // 6,100,000 seconds, about 70 days, so the day and month change as well.
    double ours = bench::time_lua(L,
        "local date = LOC.date for i = 1, 100000 do date(1700000000 + i * 61, 'medium', 'de', 'Europe/Berlin') end");
    UErrorCode st = U_ZERO_ERROR;
    // The two styles are the time style and then the date style. As neither is UDAT_PATTERN, the
    // pattern argument is unused and is passed as null with length 0.
    UDateFormat* f = udat_open(UDAT_MEDIUM, UDAT_MEDIUM, "de", u16(u"Europe/Berlin"), -1, nullptr, 0, &st);
    UChar buf[128];
    double direct = bench::time_ms([&] {
        for (int i = 1; i <= calls; ++i) {
            UErrorCode s = U_ZERO_ERROR;
            sink = udat_format(f, (1700000000.0 + i * 61) * 1000.0, buf, 128, nullptr, &s);
        }
    });
    bench::report("date(t, 'medium', 'de', zone) x1e5", ours, direct, "udat_format");
    // No ICU formatter is opened for this skeleton. The anchor stays the medium German loop above,
    // so the ratio also contains the difference in pattern, locale and zone.
    double skeleton = bench::time_lua(L,
        "local date = LOC.date for i = 1, 100000 do date(1700000000 + i * 61, 'skeleton:yMMMdHm', 'ja', 'Asia/Tokyo') end");
    bench::report("date(t, 'skeleton:yMMMdHm', 'ja', zone) x1e5", skeleton, direct, "udat_format (medium, de)");

    // The time is constant and the locale changes with i, so the settings are what differs between
    // calls. Both loops run 500 times, and the per-call line below divides by the same 500.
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

// Three cases that differ in how much reaches ICU: whole numbers, fractions, and a new locale per
// call. The last one reads the Lua global FIRST made by bench_number.
void bench_plural(lua_State* L) {
    // i % 200 stays within 0 to 199, inside the range of remembered numbers, so after the first
    // pass over these values the Lua side measures lookups while the direct loop selects by rule
    // each time.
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
    // Adding 0.5 gives 0.5 to 199.5, none of them whole, so the remembered categories cannot
    // answer.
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
            // Matches the entry the Lua loop uses when the list has its full 200 locales: for i =
            // 7 this is index 21, and FIRST[8] holds the locale at 7 * 3 = 21. The last modulo
            // keeps the index in range when fewer locales are available.
            UPluralRules* q = uplrules_open(uloc_getAvailable((i % 200) * 3 % uloc_countAvailable()), &s);
            sink = uplrules_select(q, 3, buf, 32, &s);
            uplrules_close(q);
        }
    }, 3);
    bench::report("plural, new settings each call x2000", first, first_direct, "uplrules_open + select + close");
    std::printf("  per call: first %.2f us, cached %.3f us\n", first * 1000 / 2000, ours * 1000 / calls);
    uplrules_close(p);
}

// The second set of functions, each against a C++ loop of the ICU call it
// makes, with the formatter opened once on both sides.
void bench_more(lua_State* L) {
    // Shared output buffer for the blocks below. Each block is a scope of its own that opens,
    // times and closes its ICU objects, so blocks can be added, moved or removed independently.
    UChar buf[512];
    {
        // The argument table is made once and only its field n changes. The doubled backslashes
        // pass \195\179 on to Lua, which reads them as the same two UTF-8 bytes that the C++
        // pattern writes as \xC3\xB3.
        double ours = bench::time_lua(L,
            "local message, a = LOC.message, {} local p = '{n, plural, one {# plik} few {# pliki} many {# plik\\195\\179w} other {# pliku}}'"
            " for i = 1, 100000 do a.n = i % 100 message(p, a, 'pl') end");
        UErrorCode st = U_ZERO_ERROR;
        // The pattern is parsed here, outside the timed loop, so the direct figure covers
        // formatting with a ready message object.
        icu::MessageFormat f(icu::UnicodeString::fromUTF8("{n, plural, one {# plik} few {# pliki} many {# plik\xC3\xB3w} other {# pliku}}"),
                             icu::Locale("pl"), st);
        double direct = bench::time_ms([&] {
            for (int i = 1; i <= calls; ++i) {
                UErrorCode s = U_ZERO_ERROR;
                // The argument name, the value and the output string are constructed on each pass,
                // so their cost counts in the direct time.
                icu::UnicodeString name(u"n");
                icu::Formattable v(static_cast<double>(i % 100));
                icu::UnicodeString out;
                f.format(&name, &v, 1, out, s);
                sink = out.length();
            }
        });
        bench::report("message(plural, {n}, 'pl') x1e5", ours, direct, "MessageFormat::format");
    }
    {
        // i % 5 - 2 runs from -2 to 2. In English -1, 0 and 1 come out as words (yesterday, today,
        // tomorrow) and the outer two as numbers, so both paths are timed.
        double ours = bench::time_lua(L,
            "local relative = LOC.relative for i = 1, 100000 do relative(i % 5 - 2, 'day', 'en', nil, 'auto') end");
        UErrorCode st = U_ZERO_ERROR;
        URelativeDateTimeFormatter* f = ureldatefmt_open("en", nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, &st);
        double direct = bench::time_ms([&] {
            for (int i = 1; i <= calls; ++i) {
                UErrorCode s = U_ZERO_ERROR;
                sink = ureldatefmt_format(f, i % 5 - 2, UDAT_REL_UNIT_DAY, buf, 512, &s);
            }
        });
        bench::report("relative(n, 'day', 'en', nil, 'auto') x1e5", ours, direct, "ureldatefmt_format");
        ureldatefmt_close(f);
    }
    {
        // The start is a midnight in UTC and the end moves away by 61 seconds per call. Up to i =
        // 1416 (86,376 seconds) both ends fall on the same day and a yMMMd interval shrinks to a
        // single date; from i = 1417 on it is a true range.
        double ours = bench::time_lua(L,
            "local interval = LOC.interval for i = 1, 100000 do interval(1799539200, 1799539200 + i * 61, 'yMMMd', 'en', 'UTC') end");
        UErrorCode st = U_ZERO_ERROR;
        UDateIntervalFormat* f = udtitvfmt_open("en", u16(u"yMMMd"), -1, u16(u"UTC"), -1, &st);
        double direct = bench::time_ms([&] {
            for (int i = 1; i <= calls; ++i) {
                UErrorCode s = U_ZERO_ERROR;
                sink = udtitvfmt_format(f, 1799539200000.0, (1799539200.0 + i * 61) * 1000, buf, 512, nullptr, &s);
            }
        });
        bench::report("interval(t1, t2, 'yMMMd', 'en', 'UTC') x1e5", ours, direct, "udtitvfmt_format");
        udtitvfmt_close(f);
    }
    {
        // The ends run from 0 and 2.5 to 9 and 11.5. They always differ by 2.5, so the identity
        // fallback chosen for the direct formatter does not come into play.
        double ours = bench::time_lua(L,
            "local range = LOC.range for i = 1, 100000 do range(i % 10, i % 10 + 2.5, 'measure-unit/length-kilometer', 'en') end");
        UErrorCode st = U_ZERO_ERROR;
        UParseError pe;
        UNumberRangeFormatter* f = unumrf_openForSkeletonWithCollapseAndIdentityFallback(
            u16(u"measure-unit/length-kilometer"), -1, UNUM_RANGE_COLLAPSE_AUTO, UNUM_IDENTITY_FALLBACK_APPROXIMATELY, "en", &pe, &st);
        UFormattedNumberRange* r = unumrf_openResult(&st);
        double direct = bench::time_ms([&] {
            for (int i = 1; i <= calls; ++i) {
                UErrorCode s = U_ZERO_ERROR;
                unumrf_formatDoubleRange(f, i % 10, i % 10 + 2.5, r, &s);
                int32_t n;
                // The string belongs to the result r and is valid only until r is formatted into
                // again or closed, so it is copied out. n counts 16-bit units, hence n * 2 bytes,
                // and it must not exceed the 512 units of buf.
                const UChar* u = ufmtval_getString(unumrf_resultAsValue(r, &s), &n, &s);
                std::memcpy(buf, u, static_cast<size_t>(n) * 2);
                sink = n;
            }
        });
        bench::report("range(x, y, 'measure-unit/...', 'en') x1e5", ours, direct, "unumrf_formatDoubleRange");
        unumrf_closeResult(r);
        unumrf_close(f);
    }
    {
        // The argument runs from 3600 to 10799 seconds, that is from one hour to 2:59:59, so the
        // hour part is never zero.
        double ours = bench::time_lua(L,
            "local duration = LOC.duration for i = 1, 100000 do duration(3600 + i % 7200, 'short', 'en') end");
        UErrorCode st = U_ZERO_ERROR;
        icu::MeasureFormat f(icu::Locale("en"), UMEASFMT_WIDTH_SHORT, st);
        double direct = bench::time_ms([&] {
            for (int i = 1; i <= calls; ++i) {
                UErrorCode s = U_ZERO_ERROR;
                double v = 3600 + i % 7200;
                // Splits the seconds into whole hours, whole minutes and the rest. For v = 7325: h
                // = 2, m = floor(125 / 60) = 2, sec = 7325 - 7200 - 120 = 5.
                double h = std::floor(v / 3600), m = std::floor((v - h * 3600) / 60), sec = v - h * 3600 - m * 60;
                // The create functions return a unit on the heap and Measure adopts it, so nothing
                // is deleted here. The array goes from the largest unit to the smallest, the order
                // in which the parts are written.
                icu::Measure ms[3] = {icu::Measure(icu::Formattable(h), icu::MeasureUnit::createHour(s), s),
                                      icu::Measure(icu::Formattable(m), icu::MeasureUnit::createMinute(s), s),
                                      icu::Measure(icu::Formattable(sec), icu::MeasureUnit::createSecond(s), s)};
                icu::UnicodeString out;
                icu::FieldPosition pos(icu::FieldPosition::DONT_CARE);
                f.formatMeasures(ms, 3, out, pos, s);
                sink = out.length();
            }
        });
        bench::report("duration(s, 'short', 'en') x1e5", ours, direct, "MeasureFormat::formatMeasures");
    }
    {
        double ours = bench::time_lua(L,
            "local numberparts = LOC.numberparts for i = 1, 100000 do numberparts(1234.5 + i % 1000, 'currency/EUR', 'de') end");
        UErrorCode st = U_ZERO_ERROR;
        UNumberFormatter* f = unumf_openForSkeletonAndLocale(u16(u"currency/EUR"), -1, "de", &st);
        UFormattedNumber* r = unumf_openResult(&st);
        double direct = bench::time_ms([&] {
            for (int i = 1; i <= calls; ++i) {
                UErrorCode s = U_ZERO_ERROR;
                unumf_formatDouble(f, 1234.5 + i % 1000, r, &s);
                // This is a view of r, not an object of its own: it is not closed, and it must not
                // be used after r is.
                const UFormattedValue* v = unumf_resultAsValue(r, &s);
                int32_t n;
                const UChar* u = ufmtval_getString(v, &n, &s);
                std::memcpy(buf, u, static_cast<size_t>(n) * 2);
                // The position object holds the state of the iteration, so a new one starts again
                // from the first field. The constraint limits the walk to number fields, and
                // ufmtval_nextPosition returns false after the last one, which ends the loop.
                UConstrainedFieldPosition* pos = ucfpos_open(&s);
                ucfpos_constrainCategory(pos, UFIELD_CATEGORY_NUMBER, &s);
                int32_t fields = 0;
                while (ufmtval_nextPosition(v, pos, &s)) ++fields;
                ucfpos_close(pos);
                sink = fields;
            }
        });
        bench::report("numberparts(n, 'currency/EUR', 'de') x1e5", ours, direct, "format + ufmtval_nextPosition");
        unumf_closeResult(r);
        unumf_close(f);
    }
    {
        double ours = bench::time_lua(L,
            "local dateparts = LOC.dateparts for i = 1, 100000 do dateparts(1700000000 + i * 61, 'medium', 'de', 'Europe/Berlin') end");
        UErrorCode st = U_ZERO_ERROR;
        UDateFormat* f = udat_open(UDAT_MEDIUM, UDAT_MEDIUM, "de", u16(u"Europe/Berlin"), -1, nullptr, 0, &st);
        double direct = bench::time_ms([&] {
            for (int i = 1; i <= calls; ++i) {
                UErrorCode s = U_ZERO_ERROR;
                UFieldPositionIterator* it = ufieldpositer_open(&s);
                // Formatting also fills the iterator with the fields of this text. sink takes the
                // text length first and is then raised by one per field; ufieldpositer_next
                // signals the end with a negative value.
                sink = udat_formatForFields(f, (1700000000.0 + i * 61) * 1000.0, buf, 512, it, &s);
                int32_t a, b;
                while (ufieldpositer_next(it, &a, &b) >= 0) ++sink;
                ufieldpositer_close(it);
            }
        });
        bench::report("dateparts(t, 'medium', 'de', zone) x1e5", ours, direct, "udat_formatForFields");
        udat_close(f);
    }
    {
        // The arguments are constant, so after any setup this compares the bare cost of a call and
        // of one name lookup.
        double ours = bench::time_lua(L,
            "local displayname = LOC.displayname for i = 1, 100000 do displayname('Cyrl', 'en', 'script') end");
        UErrorCode st = U_ZERO_ERROR;
        ULocaleDisplayNames* d = uldn_open("en", ULDN_STANDARD_NAMES, &st);
        double direct = bench::time_ms([&] {
            for (int i = 1; i <= calls; ++i) {
                UErrorCode s = U_ZERO_ERROR;
                sink = uldn_scriptDisplayName(d, "Cyrl", buf, 512, &s);
            }
        });
        bench::report("displayname('Cyrl', 'en', 'script') x1e5", ours, direct, "uldn_scriptDisplayName");
        uldn_close(d);
    }
    {
        double ours = bench::time_lua(L,
            "local list, items = LOC.list, { 'Anna', 'Ben', 'Chris' } for i = 1, 100000 do list(items, 'en') end");
        UErrorCode st = U_ZERO_ERROR;
        UListFormatter* f = ulistfmt_openForType("en", ULISTFMT_TYPE_AND, ULISTFMT_WIDTH_WIDE, &st);
        double direct = bench::time_ms([&] {
            for (int i = 1; i <= calls; ++i) {
                UErrorCode s = U_ZERO_ERROR;
                // The items arrive as UTF-8, as Lua strings do.
                UChar units[32];
                const UChar* items[3];
                int32_t lengths[3];
                const char* texts[3] = {"Anna", "Ben", "Chris"};
                // p walks through units so that the three texts lie one after another: Anna at 0,
                // Ben at 4, Chris at 7, 12 units in total.
                UChar* p = units;
                for (int k = 0; k < 3; ++k) {
                    int32_t m;
                    u_strFromUTF8(p, 32, &m, texts[k], -1, &s);
                    items[k] = p;
                    // The explicit lengths are required. Any terminating zero written after one
                    // text is overwritten by the start of the next, so passing -1 to the list
                    // formatter would run names together.
                    lengths[k] = m;
                    p += m;
                }
                sink = ulistfmt_format(f, items, lengths, 3, buf, 512, &s);
            }
        });
        bench::report("list({3 items}, 'en') x1e5", ours, direct, "ulistfmt_format");
        ulistfmt_close(f);
    }
    {
        // The numbers are passed as strings because the trailing zero matters to the plural rules:
        // in Polish 12 is "many" but 12.0 is "other", and as a double the two are equal. The 1000
        // strings are built inside the timed chunk, one for every hundred calls.
        double ours = bench::time_lua(L,
            "local plural, t = LOC.plural, {} for i = 1, 1000 do t[i] = (i % 100) .. '.0' end"
            " for i = 1, 100000 do plural(t[i % 1000 + 1], 'pl') end");
        UErrorCode st = U_ZERO_ERROR;
        // The skeleton .0 fixes one fraction digit, so the zero survives formatting.
        // uplrules_selectFormatted then sees the digits as displayed rather than just the numeric
        // value.
        UNumberFormatter* f = unumf_openForSkeletonAndLocale(u16(u".0"), -1, "pl", &st);
        UFormattedNumber* r = unumf_openResult(&st);
        UPluralRules* p = uplrules_open("pl", &st);
        std::vector<std::string> texts;
        for (int i = 1; i <= 1000; ++i) texts.push_back(std::to_string(i % 100) + ".0");
        double direct = bench::time_ms([&] {
            for (int i = 1; i <= calls; ++i) {
                UErrorCode s = U_ZERO_ERROR;
                // Same string as on the Lua side: for i = 12 this is texts[12], made from 13, and
                // Lua reads t[13]; both are "13.0".
                const std::string& t = texts[i % 1000];
                unumf_formatDecimal(f, t.data(), static_cast<int32_t>(t.size()), r, &s);
                sink = uplrules_selectFormatted(p, r, buf, 32, &s);
            }
        });
        bench::report("plural('12.0', 'pl') x1e5", ours, direct, "formatDecimal + selectFormatted");
        uplrules_close(p);
        unumf_closeResult(r);
        unumf_close(f);
    }
    {
        double ours = bench::time_lua(L, "local maximize = LOC.maximize for i = 1, 100000 do maximize('zh-TW') end");
        double direct = bench::time_ms([&] {
            char out[256], name[256];
            for (int i = 1; i <= calls; ++i) {
                UErrorCode s = U_ZERO_ERROR;
                int32_t parsed;
                // Likely subtags work on ICU locale IDs, so the language tag is converted first:
                // zh-TW becomes zh_TW, which is then extended to zh_Hant_TW.
                uloc_forLanguageTag("zh-TW", name, 256, &parsed, &s);
                sink = uloc_addLikelySubtags(name, out, 256, &s);
            }
        });
        bench::report("maximize('zh-TW') x1e5", ours, direct, "forLanguageTag + addLikelySubtags");
    }
    {
        double ours = bench::time_lua(L, "local info = LOC.info for i = 1, 100000 do info('de_CH') end");
        double direct = bench::time_ms([&] {
            char out[256];
            for (int i = 1; i <= calls; ++i) {
                UErrorCode s = U_ZERO_ERROR;
                // The four calls overwrite the same buffer and just their lengths are used: 2 for
                // de, 0 for the script, 2 for CH, 0 for the variant, so 4.
                sink = uloc_getLanguage("de_CH", out, 256, &s) + uloc_getScript("de_CH", out, 256, &s) +
                       uloc_getCountry("de_CH", out, 256, &s) + uloc_getVariant("de_CH", out, 256, &s);
                UEnumeration* e = uloc_openKeywords("de_CH", &s);
                // ICU returns null when a locale has no keywords, as with de_CH, so there may be
                // nothing to close.
                if (e) uenum_close(e);
            }
        });
        bench::report("info('de_CH') x1e5 (facts kept)", ours, direct, "uloc_get* + openKeywords");
    }
    {
        // Both sides run 10,000 times instead of the shared count, because one call lists a whole
        // country's zones. The two literals have to stay equal.
        double ours = bench::time_lua(L, "local zones = LOC.zones for i = 1, 10000 do zones('US') end");
        double direct = bench::time_ms([&] {
            for (int i = 1; i <= 10000; ++i) {
                UErrorCode s = U_ZERO_ERROR;
                // The null is the raw offset filter: zones of the region are listed whatever their
                // offset.
                UEnumeration* e = ucal_openTimeZoneIDEnumeration(UCAL_ZONE_TYPE_CANONICAL, "US", nullptr, &s);
                std::vector<std::string> ids;
                // The pointer belongs to the enumeration and lasts only until the next step, so
                // the loop copies each ID into a std::string before going on. A null marks the
                // end.
                const char* id;
                while ((id = uenum_next(e, nullptr, &s))) ids.emplace_back(id);
                uenum_close(e);
                std::sort(ids.begin(), ids.end());
                sink = static_cast<int32_t>(ids.size());
            }
        });
        bench::report("zones('US') x1e4", ours, direct, "ucal_openTimeZoneIDEnumeration + sort");
    }
    {
        // Steps of 3607 seconds reach about 360.7 million seconds, more than eleven years, so the
        // calls fall on both sides of many daylight saving changes.
        double ours = bench::time_lua(L,
            "local zoneinfo = LOC.zoneinfo for i = 1, 100000 do zoneinfo('Europe/Warsaw', 1700000000 + i * 3607) end");
        UErrorCode st = U_ZERO_ERROR;
        UCalendar* cal = ucal_open(u16(u"Europe/Warsaw"), -1, "", UCAL_GREGORIAN, &st);
        double direct = bench::time_ms([&] {
            for (int i = 1; i <= calls; ++i) {
                UErrorCode s = U_ZERO_ERROR;
                UChar canonical[64];
                UBool system;
                ucal_getCanonicalTimeZoneID(u16(u"Europe/Warsaw"), -1, canonical, 64, &system, &s);
                // Setting the time makes the calendar's fields stale, and the next ucal_get
                // recomputes them, so the zone rules are applied on each pass.
                ucal_setMillis(cal, (1700000000.0 + i * 3607) * 1000, &s);
                // The two fields are in milliseconds and add up to the full distance from UTC: in
                // Warsaw 3600000 + 0 in winter and 3600000 + 3600000 in summer.
                sink = ucal_get(cal, UCAL_ZONE_OFFSET, &s) + ucal_get(cal, UCAL_DST_OFFSET, &s);
            }
        });
        bench::report("zoneinfo('Europe/Warsaw', t) x1e5", ours, direct, "getCanonicalTimeZoneID + ucal_get");
        ucal_close(cal);
    }
    {
        double ours = bench::time_lua(L,
            "local zonename = LOC.zonename for i = 1, 100000 do zonename('Europe/Warsaw', 'en', 'long', 1700000000 + i * 3607) end");
        UErrorCode st = U_ZERO_ERROR;
        // UDAT_PATTERN in both style arguments makes ICU use the pattern given. zzzz writes the
        // long zone name, which differs between standard and summer time, so the moment passed to
        // udat_format affects the text.
        UDateFormat* f = udat_open(UDAT_PATTERN, UDAT_PATTERN, "en", u16(u"Europe/Warsaw"), -1, u16(u"zzzz"), -1, &st);
        double direct = bench::time_ms([&] {
            for (int i = 1; i <= calls; ++i) {
                UErrorCode s = U_ZERO_ERROR;
                UChar canonical[64];
                UBool system;
                ucal_getCanonicalTimeZoneID(u16(u"Europe/Warsaw"), -1, canonical, 64, &system, &s);
                sink = udat_format(f, (1700000000.0 + i * 3607) * 1000, buf, 512, nullptr, &s);
            }
        });
        bench::report("zonename('Europe/Warsaw', 'en', 'long', t) x1e5", ours, direct, "getCanonicalID + udat_format");
        udat_close(f);
    }
}

// The growth of message's cost with the length of its pattern: the time per
// unit over doublings (1 MB at the end), with a new pattern each time.
void bench_message_growth(lua_State* L) {
    // Zero stands for "no earlier size": the first row then ends without a ratio.
    double last = 0;
    for (int n = 8192; n <= 131072; n *= 2) {
        // The pattern is assembled by rep within the timed chunk, so building the string counts
        // too. A repeated piece is 11 bytes long, which is where n * 11 in the printout comes
        // from; the closing x adds one more byte.
        std::string code = "local message = LOC.message local p = ('{n} words, '):rep(" + std::to_string(n) +
                           ") .. 'x' message(p, { n = 7 }, 'en')";
        double ms = bench::time_lua(L, code, 3);
        std::printf("  message growth: %7d placeholders (%8d bytes) %8.2f ms%s", n, n * 11, ms,
                    last > 0 ? "" : "\n");
        // Finishes the row begun above. As the size doubles from row to row, a factor near 2 means
        // linear cost and one near 4 quadratic.
        if (last > 0) std::printf("   x%.2f over the doubling\n", ms / last);
        last = ms;
    }
}

}  // namespace

// The order matters in two places: LOC must exist before any case runs, and bench_number must come
// before bench_date and bench_plural, which read the FIRST table it creates.
int main() {
    lua_State* L = bench::new_state();
    bench::run(L, "LOC = require 'icu.locale'");
    bench_number(L);
    bench_date(L);
    bench_plural(L);
    bench_more(L);
    bench_message_growth(L);
    lua_close(L);
    return 0;
}
