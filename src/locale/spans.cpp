// icu.locale: spans of time and number: date intervals, number ranges and
// durations.
#include "locale/more.h"

#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/numfmt.h>
#include <unicode/udateintervalformat.h>
#include <unicode/unumberrangeformatter.h>
#include <unicode/ustring.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace uw::loc {

namespace {

// Gives Lua three formatting functions, for date intervals, number ranges and durations, which
// share one course. Each reads its arguments, builds a key from what shapes the formatter, and
// looks that key up in the cache. On a miss it opens an ICU formatter and stores it, and only once
// opening has succeeded. The values to format stay out of the key, so one formatter serves many
// calls. Range and duration formatters sit in small malloc'd entries, which close_range and
// close_duration take apart again.
const text default_skeleton{"yMMMd", nullptr, 5, false};
const text no_text{"", nullptr, 0, false};

struct range_entry {
    UNumberRangeFormatter* format;
};

struct duration_entry {
    icu::MeasureFormat* format;
};

}  // namespace

// The formatter goes first, since its pointer lives in the block that is freed next. The block
// comes from malloc in locale_range, so it needs free and not delete.
void close_range(void* h) {
    auto* e = static_cast<range_entry*>(h);
    if (e->format) unumrf_close(e->format);
    std::free(e);
}

// Two allocators meet here: the format is a C++ object made with new, its entry a malloc'd block.
void close_duration(void* h) {
    auto* e = static_cast<duration_entry*>(h);
    delete e->format;
    std::free(e);
}

// interval(t1, t2 [, skeleton [, locale [, zone]]])
int locale_interval(lua_State* L) {
    double from = check_time(L, 1);
    double to = check_time(L, 2);
    text skeleton = opt_any_text(L, 3, ustring_mt, default_skeleton);
    name locale;
    locale_arg(L, 4, lk_for_dates, &locale);
    zone_name zone;
    bool has_zone = check_zone(L, 5, &zone);
    // Locale, zone and skeleton all change what udtitvfmt_open builds, so all three belong in the
    // key; the two times are given afresh to each format call.
    key k(kind_interval);
    k.add_name(locale.icu, locale.icu_len);
    add_zone(&k, has_zone, zone);
    k.add_text(skeleton);
    cache* c = the_cache(L);
    auto* f = static_cast<UDateIntervalFormat*>(find(c, k));
    if (!f) {
        int32_t len;
        // The units are used while the value pushed here is still on the Lua stack, so the pop has
        // to come after the open call.
        const UChar* units = push_units_of(L, skeleton, &len);
        const char* icu = locale_icu(locale);
        UErrorCode status = U_ZERO_ERROR;
        // A null zone of length 0 makes ICU use its default time zone.
        f = udtitvfmt_open(icu, units, len, has_zone ? zone.units : nullptr, has_zone ? zone.n.len : 0, &status);
        lua_pop(L, 1);
        if (U_FAILURE(status)) {
            if (f) udtitvfmt_close(f);
            return soft_failure(L, status);
        }
        store(c, k, f);
    }
    UErrorCode status = sized_call<UChar>(
        L,
        [&](UChar* dest, int32_t cap, UErrorCode* st) {
            return udtitvfmt_format(f, from, to, dest, cap, nullptr, st);
        },
        [&](const UChar* u, int32_t len) { push_result(L, skeleton, u, len); });
    if (U_FAILURE(status)) return soft_failure(L, status);
    return 1;
}

namespace {

// A number argument of range: a double, or the decimal text of a Lua
// integer (so that every digit is kept), or of a string of digits.
struct range_number {
    double d;
    // Holds the longest long long, -9223372036854775808: 20 characters and a terminator.
    char digits[32];
    // Points into digits of this same struct, so a copy of the struct would still point at the
    // original's buffer.
    const char* decimal;  // null for d
    int32_t len;
};

void check_range_number(lua_State* L, int arg, range_number* x) {
    x->decimal = nullptr;
    x->len = 0;
#if LUA_VERSION_NUM >= 503
    // Beyond 2^53 a double no longer tells neighbouring integers apart: 9007199254740993 would
    // turn into 9007199254740992. Smaller integers convert exactly and take the double path below.
    if (lua_isinteger(L, arg) && (lua_tointeger(L, arg) > (1LL << 53) || lua_tointeger(L, arg) < -(1LL << 53))) {
        std::snprintf(x->digits, sizeof x->digits, "%lld", static_cast<long long>(lua_tointeger(L, arg)));
        x->decimal = x->digits;
        x->len = static_cast<int32_t>(std::strlen(x->digits));
        // d stays unset on this path, so readers must test decimal before they use d.
        return;
    }
#endif
    x->d = luaL_checknumber(L, arg);
    // Puts one quiet NaN in place of whatever sign and payload the argument carried.
    if (std::isnan(x->d)) x->d = std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

// range(x, y [, skeleton [, locale]])
int locale_range(lua_State* L) {
    range_number x, y;
    check_range_number(L, 1, &x);
    check_range_number(L, 2, &y);
    text skeleton = opt_any_text(L, 3, ustring_mt, no_text);
    name locale;
    locale_arg(L, 4, lk_for_numbers, &locale);
    key k(kind_range);
    k.add_name(locale.icu, locale.icu_len);
    k.add_text(skeleton);
    cache* c = the_cache(L);
    auto* e = static_cast<range_entry*>(find(c, k));
    if (!e) {
        int32_t len;
        const UChar* units = push_units_of(L, skeleton, &len);
        const char* icu = locale_icu(locale);
        UErrorCode status = U_ZERO_ERROR;
        UParseError pe;
        // With this identity fallback, equal ends such as 5 and 5 are shown as one approximate
        // number, not as a range.
        UNumberRangeFormatter* f = unumrf_openForSkeletonWithCollapseAndIdentityFallback(
            units, len, UNUM_RANGE_COLLAPSE_AUTO, UNUM_IDENTITY_FALLBACK_APPROXIMATELY, icu, &pe, &status);
        lua_pop(L, 1);
        // e is null after an ICU failure and after a failed malloc alike; the status tells them
        // apart below. Either way no entry owns f yet, so it must be closed here.
        e = U_SUCCESS(status) ? static_cast<range_entry*>(std::malloc(sizeof(range_entry))) : nullptr;
        if (!e) {
            if (f) unumrf_close(f);
            return soft_failure(L, U_FAILURE(status) ? status : U_MEMORY_ALLOCATION_ERROR);
        }
        e->format = f;
        store(c, k, e);
    }
    UErrorCode status = U_ZERO_ERROR;
    // The result object of this level of calls (see range_result).
    UFormattedNumberRange* result = range_result(c, &status);
    if (U_FAILURE(status)) return soft_failure(L, status);
    // The decimal call takes both ends as text, so one large integer is enough to have the other
    // end written out too.
    if (x.decimal || y.decimal) {
        char dx[32], dy[32];
        const char* px = x.decimal;
        const char* py = y.decimal;
        int32_t lx = x.len, ly = y.len;
        // A double beside an integer: its shortest exact text.
        if (!px) {
            // Reading 17 significant digits back gives the same double. The longest such text has
            // 24 characters, so it fits.
            std::snprintf(dx, sizeof dx, "%.17g", x.d);
            px = dx;
            lx = static_cast<int32_t>(std::strlen(dx));
        }
        if (!py) {
            std::snprintf(dy, sizeof dy, "%.17g", y.d);
            py = dy;
            ly = static_cast<int32_t>(std::strlen(dy));
        }
        // Infinity and NaN have no decimal digits to pass on, so both ends go as doubles; a large
        // integer beside them is then rounded to the nearest double.
        if ((!x.decimal && !std::isfinite(x.d)) || (!y.decimal && !std::isfinite(y.d)))
            unumrf_formatDoubleRange(e->format, x.decimal ? std::atof(x.decimal) : x.d,
                                y.decimal ? std::atof(y.decimal) : y.d, result, &status);
        else
            unumrf_formatDecimalRange(e->format, px, lx, py, ly, result, &status);
    } else {
        unumrf_formatDoubleRange(e->format, x.d, y.d, result, &status);
    }
    // The string belongs to the result object, so it has to be pushed before that object is used
    // for another format. Each step runs only if the status is still good, and one check after
    // them covers the formatting calls too.
    const UFormattedValue* value = U_SUCCESS(status) ? unumrf_resultAsValue(result, &status) : nullptr;
    int32_t len = 0;
    const UChar* u = U_SUCCESS(status) ? ufmtval_getString(value, &len, &status) : nullptr;
    if (U_FAILURE(status)) return soft_failure(L, status);
    push_result(L, skeleton, u, len);
    return 1;
}

namespace {

// The position of a name here is the index into duration_widths, so both lists must keep the same
// order; locale_duration also relies on "digital" being 3.
const char* const duration_styles[] = {"long", "short", "narrow", "digital", nullptr};
const UMeasureFormatWidth duration_widths[] = {UMEASFMT_WIDTH_WIDE, UMEASFMT_WIDTH_SHORT, UMEASFMT_WIDTH_NARROW,
                                               UMEASFMT_WIDTH_NUMERIC};

// A duration format with a number format of its own, as for relative times
// (see numbers.cpp). Its own function, so that the icu::Locale is gone
// before the caller makes a Lua call that can raise.
icu::MeasureFormat* open_duration_format(const char* icu, int style, UErrorCode& status) {
    icu::Locale where(icu);
    icu::NumberFormat* digits = icu::NumberFormat::createInstance(where, UNUM_DECIMAL, status);
    if (U_FAILURE(status)) {
        delete digits;
        return nullptr;
    }
    icu::MeasureFormat* f = new icu::MeasureFormat(where, duration_widths[style], digits, status);
    // ICU's own operator new returns null when memory runs out, and then no constructor ran to
    // take over digits.
    if (!f) delete digits;  // not adopted
    return f;
}

// Formats hours, minutes and seconds (zero ones left out, except in the
// digital style and when all are zero, which gives zero seconds).
void format_duration(const icu::MeasureFormat* f, bool digital, double seconds, icu::UnicodeString& out,
                     UErrorCode& status) {
    // Only the seconds keep a fraction: 3725.5 gives h = 1, rest = 125.5, m = 2 and s = 5.5.
    double h = std::floor(seconds / 3600);
    double rest = seconds - h * 3600;
    double m = std::floor(rest / 60);
    double s = rest - m * 60;
    if (s < 0) s = 0;
    double amounts[3] = {h, m, s};
    int picked[3];
    int32_t n = 0;
    // Collects indexes into amounts, largest unit first: 3605 gives 1, 0, 5, so picked holds 0 and
    // 2 and n is 2.
    for (int i = 0; i < 3; ++i)
        if (digital || amounts[i] != 0) picked[n++] = i;
    if (n == 0) picked[n++] = 2;
    // The Measure adopts the unit created here, so nothing else may delete it.
    auto make = [&](int i) {
        icu::MeasureUnit* unit = i == 0   ? icu::MeasureUnit::createHour(status)
                                 : i == 1 ? icu::MeasureUnit::createMinute(status)
                                          : icu::MeasureUnit::createSecond(status);
        return icu::Measure(icu::Formattable(amounts[i]), unit, status);
    };
    // formatMeasures takes an array of measures; the unused ones are copies.
    icu::Measure chosen[3] = {make(picked[0]), make(picked[n > 1 ? 1 : 0]), make(picked[n > 2 ? 2 : 0])};
    if (U_FAILURE(status)) return;
    icu::FieldPosition pos(icu::FieldPosition::DONT_CARE);
    // Passing n hides the filler copies: for 3605 chosen holds 1 hour, 5 seconds and 1 hour again,
    // and only the first two are formatted.
    f->formatMeasures(chosen, n, out, pos, status);
}

}  // namespace

// duration(seconds [, style [, locale]])
int locale_duration(lua_State* L) {
    double seconds = luaL_checknumber(L, 1);
    // Written as a negated comparison so that NaN, which fails every comparison, is rejected along
    // with negative numbers.
    if (!(seconds >= 0) || !std::isfinite(seconds)) luaL_argerror(L, 1, "duration out of range");
    int style = check_option(L, 2, duration_styles, 1);
    bool ustring = has_type(L, 2, ustring_mt);
    name locale;
    locale_arg(L, 3, lk_for_numbers, &locale);
    key k(kind_duration);
    k.add_byte(static_cast<char>(style));
    k.add_name(locale.icu, locale.icu_len);
    cache* c = the_cache(L);
    auto* e = static_cast<duration_entry*>(find(c, k));
    if (!e) {
        UErrorCode status = U_ZERO_ERROR;
        icu::MeasureFormat* f = open_duration_format(locale_icu(locale), style, status);
        if (!f && U_SUCCESS(status)) status = U_MEMORY_ALLOCATION_ERROR;
        e = U_SUCCESS(status) ? static_cast<duration_entry*>(std::malloc(sizeof(duration_entry))) : nullptr;
        if (!e) {
            // The format can exist even though the status reports a failure or malloc gave
            // nothing; deleting null does no harm.
            delete f;
            return soft_failure(L, U_FAILURE(status) ? status : U_MEMORY_ALLOCATION_ERROR);
        }
        e->format = f;
        store(c, k, e);
    }
    text like{nullptr, nullptr, 0, ustring};
    bool digital = style == 3;
    UErrorCode status = string_call(
        L, [&](icu::UnicodeString& out, UErrorCode& st) { format_duration(e->format, digital, seconds, out, st); },
        [&](const UChar* u, int32_t len) { push_result(L, like, u, len); });
    if (U_FAILURE(status)) return soft_failure(L, status);
    return 1;
}

}  // namespace uw::loc
