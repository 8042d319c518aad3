// icu.locale: numbers and dates as parts, for styling each part on its own.
#include "locale/more.h"

#include <unicode/udat.h>
#include <unicode/udisplaycontext.h>
#include <unicode/ufieldpositer.h>
#include <unicode/uformattedvalue.h>
#include <unicode/unumberformatter.h>

#include <cmath>
#include <limits>

namespace uw::loc {

namespace {

const text no_text{"", nullptr, 0, false};
// The pattern dateparts uses when argument 2 is absent; 6 is the length of the word.
const text medium{"medium", nullptr, 6, false};

}  // namespace

// The part types, with their indexes below.
const char* const number_part_types[] = {"literal",  "integer",           "group",     "decimal",
                                    "fraction", "currency",          "percentSign", "minusSign",
                                    "plusSign", "exponentSeparator", "exponentInteger", "exponentMinusSign",
                                    "compact",  "unit",              "perMille",  "nan",
                                    "infinity", "approximatelySign", nullptr};
// The values are indexes into number_part_types, so both must keep the same order. n_literal has
// to stay 0, because clearing the ids to zero is what makes unclaimed units literal.
enum { n_literal, n_integer, n_group, n_decimal, n_fraction, n_currency, n_percent, n_minus, n_plus,
       n_exp_separator, n_exp_integer, n_exp_minus, n_compact, n_unit, n_permill, n_nan, n_infinity, n_approx };

namespace {

// Maps ICU's number field to a part type as far as the field alone can tell. Plus signs, NaN and
// infinity have no field of their own; locale_numberparts sorts them out from the text and the
// value.
uint8_t number_type(int32_t field) {
    switch (field) {
        case UNUM_INTEGER_FIELD: return n_integer;
        case UNUM_FRACTION_FIELD: return n_fraction;
        case UNUM_DECIMAL_SEPARATOR_FIELD: return n_decimal;
        case UNUM_EXPONENT_SYMBOL_FIELD: return n_exp_separator;
        case UNUM_EXPONENT_SIGN_FIELD: return n_exp_minus;
        case UNUM_EXPONENT_FIELD: return n_exp_integer;
        case UNUM_GROUPING_SEPARATOR_FIELD: return n_group;
        case UNUM_CURRENCY_FIELD: return n_currency;
        case UNUM_PERCENT_FIELD: return n_percent;
        case UNUM_PERMILL_FIELD: return n_permill;
        case UNUM_SIGN_FIELD: return n_minus;
        case UNUM_MEASURE_UNIT_FIELD: return n_unit;
        case UNUM_COMPACT_FIELD: return n_compact;
        case UNUM_APPROXIMATELY_SIGN_FIELD: return n_approx;
        // A field without a case here is treated like the text between fields.
        default: return n_literal;
    }
}

}  // namespace

const char* const date_part_types[] = {"literal", "era", "year", "month", "day", "weekday", "hour", "minute",
                                  "second", "fractionalSecond", "dayPeriod", "timeZoneName", "quarter",
                                  "relatedYear", "yearName", "unknown", nullptr};
// Indexes into date_part_types, in the same order. d_literal must be 0, as date_fields clears the
// ids to zero before marking.
enum { d_literal, d_era, d_year, d_month, d_day, d_weekday, d_hour, d_minute, d_second, d_fraction, d_period,
       d_zone, d_quarter, d_related, d_yearname, d_unknown };

namespace {

// Several ICU fields fall together in one part type: the four hour fields, for instance, which
// differ in their range (0 or 1 based, 12 or 24 hours), all give "hour".
uint8_t date_type(int32_t field) {
    switch (field) {
        case UDAT_ERA_FIELD: return d_era;
        case UDAT_YEAR_FIELD:
        case UDAT_YEAR_WOY_FIELD:
        case UDAT_EXTENDED_YEAR_FIELD: return d_year;
        case UDAT_MONTH_FIELD:
        case UDAT_STANDALONE_MONTH_FIELD: return d_month;
        case UDAT_DATE_FIELD: return d_day;
        case UDAT_DAY_OF_WEEK_FIELD:
        case UDAT_DOW_LOCAL_FIELD:
        case UDAT_STANDALONE_DAY_FIELD: return d_weekday;
        case UDAT_HOUR_OF_DAY1_FIELD:
        case UDAT_HOUR_OF_DAY0_FIELD:
        case UDAT_HOUR1_FIELD:
        case UDAT_HOUR0_FIELD: return d_hour;
        case UDAT_MINUTE_FIELD: return d_minute;
        case UDAT_SECOND_FIELD: return d_second;
        case UDAT_FRACTIONAL_SECOND_FIELD: return d_fraction;
        case UDAT_AM_PM_FIELD:
        case UDAT_AM_PM_MIDNIGHT_NOON_FIELD:
        case UDAT_FLEXIBLE_DAY_PERIOD_FIELD: return d_period;
        case UDAT_TIMEZONE_FIELD:
        case UDAT_TIMEZONE_RFC_FIELD:
        case UDAT_TIMEZONE_GENERIC_FIELD:
        case UDAT_TIMEZONE_SPECIAL_FIELD:
        case UDAT_TIMEZONE_LOCALIZED_GMT_OFFSET_FIELD:
        case UDAT_TIMEZONE_ISO_FIELD:
        case UDAT_TIMEZONE_ISO_LOCAL_FIELD: return d_zone;
        case UDAT_QUARTER_FIELD:
        case UDAT_STANDALONE_QUARTER_FIELD: return d_quarter;
        case UDAT_RELATED_YEAR_FIELD: return d_related;
        case UDAT_YEAR_NAME_FIELD: return d_yearname;
        case UDAT_TIME_SEPARATOR_FIELD: return d_literal;
        // Unlike number_type, an unlisted field is reported as "unknown", so that it can be told
        // from literal text.
        default: return d_unknown;
    }
}

// Marks the units [start, limit) as of type t where no narrower field has
// claimed them (fields nest: the groups lie inside the integer).
void mark(uint8_t* ids, int32_t* widths, int32_t n, int32_t start, int32_t limit, uint8_t t) {
    // Clamping comes before the width is taken, so w is the number of units really covered; an
    // empty range marks nothing.
    if (start < 0) start = 0;
    if (limit > n) limit = n;
    int32_t w = limit - start;
    for (int32_t i = start; i < limit; ++i) {
        // A width of 0 means unclaimed. In "1,234" the integer covers [0, 5) with width 5 and the
        // group [1, 2) with width 1, so unit 1 ends as group whichever is marked first. On equal
        // widths the earlier mark stays.
        if (widths[i] == 0 || w < widths[i]) {
            widths[i] = w;
            ids[i] = t;
        }
    }
}


// Room on the C stack for the usual results; longer ones take a scratch
// block.
constexpr int32_t local_units = 256;

}  // namespace

// numberparts(x [, skeleton [, locale]])
int locale_numberparts(lua_State* L) {
    number_arg x = check_number(L, 1);
    text skeleton = opt_any_text(L, 2, ustring_mt, no_text);
    name locale;
    locale_arg(L, 3, lk_for_numbers, &locale);
    // The formatter of number for the same settings.
    key k(kind_number);
    k.add_name(locale.icu, locale.icu_len);
    k.add_text(skeleton);
    cache* c = the_cache(L);
    auto* f = static_cast<UNumberFormatter*>(find(c, k));
    if (!f) {
        int32_t len;
        // The pushed value keeps the units alive while ICU reads the skeleton, so it is popped
        // only after the open call.
        const UChar* units = push_units_of(L, skeleton, &len);
        const char* icu = locale_icu(locale);
        UErrorCode status = U_ZERO_ERROR;
        UParseError pe;
        f = unumf_openForSkeletonAndLocaleWithError(units, len, icu, &pe, &status);
        lua_pop(L, 1);
        if (U_FAILURE(status)) {
            if (f) unumf_close(f);
            return soft_failure(L, status);
        }
        store(c, k, f);
    }
    UErrorCode status = U_ZERO_ERROR;
    UFormattedNumber* r = number_result(c, &status);
    if (U_SUCCESS(status)) {
        if (x.whole)
            unumf_formatInt(f, x.i, r, &status);
        else
            unumf_formatDouble(f, x.d, r, &status);
    }
    const UFormattedValue* value = U_SUCCESS(status) ? unumf_resultAsValue(r, &status) : nullptr;
    int32_t n = 0;
    // The string belongs to the formatted result r, not to this function; it is not freed here and
    // is valid only while r is unchanged.
    const UChar* s = U_SUCCESS(status) ? ufmtval_getString(value, &n, &status) : nullptr;
    if (U_FAILURE(status)) return soft_failure(L, status);
    UChar local_text[local_units];
    uint8_t local_ids[local_units];
    int32_t local_widths[local_units];
    UChar* u = local_text;
    uint8_t* ids = local_ids;
    int32_t* widths = local_widths;
    if (n > local_units) {
        // Taken before the positions are read: the result stays as it is.
        char* block = static_cast<char*>(push_scratch(L, static_cast<size_t>(n) * 7));
        // Seven bytes per unit: 4 for the width, 2 for the unit and 1 for the id, in that order so
        // that each array is aligned. For n = 300 the units start at byte 1200 and the ids at 1800
        // of 2100.
        widths = reinterpret_cast<int32_t*>(block);
        u = reinterpret_cast<UChar*>(block + static_cast<size_t>(n) * 4);
        ids = reinterpret_cast<uint8_t*>(block + static_cast<size_t>(n) * 6);
    }
    std::memcpy(u, s, static_cast<size_t>(n) * sizeof(UChar));
    // Both clearings are needed by mark: id 0 makes a unit literal by default, and width 0 lets
    // the first field claim it.
    std::memset(ids, 0, static_cast<size_t>(n));
    std::memset(widths, 0, static_cast<size_t>(n) * sizeof(int32_t));
    {
        UConstrainedFieldPosition* pos = field_position(c, &status);
        // Restricts the iteration to number fields, since number_type knows only the field values
        // of that category.
        if (U_SUCCESS(status)) ucfpos_constrainCategory(pos, UFIELD_CATEGORY_NUMBER, &status);
        while (U_SUCCESS(status) && ufmtval_nextPosition(value, pos, &status)) {
            int32_t field = ucfpos_getField(pos, &status);
            int32_t start = 0, limit = 0;
            ucfpos_getIndexes(pos, &start, &limit, &status);
            uint8_t t = number_type(field);
            // ICU has one sign field for both signs, so the characters decide: an ASCII plus or
            // the fullwidth plus U+FF0B turns the part into plusSign.
            if (t == n_minus) {
                for (int32_t i = start; i < limit && i < n; ++i)
                    if (u[i] == '+' || u[i] == 0xFF0B) t = n_plus;
            } else if (t == n_integer && std::isnan(x.d)) {
                t = n_nan;
            } else if (t == n_integer && std::isinf(x.d)) {
                t = n_infinity;
            }
            mark(ids, widths, n, start, limit, t);
        }
    }
    // Also catches an error that ended the loop early, so half-marked parts are not returned.
    if (U_FAILURE(status)) return soft_failure(L, status);
    push_parts(L, u, ids, n, word_number_parts, skeleton.is_ustring());
    return 1;
}

namespace {

// Formats t with f into u (capacity cap) and marks the fields; the length
// it needs is returned.
int32_t date_fields(cache* c, UDateFormat* f, double ms, UChar* u, uint8_t* ids, int32_t* widths, int32_t cap,
                    UErrorCode* status) {
    // The iterator comes from the cache; udat_formatForFields fills it with the fields of this
    // text, and the loop below reads them back.
    UFieldPositionIterator* it = field_iterator(c, status);
    int32_t n = 0;
    if (U_SUCCESS(*status)) n = udat_formatForFields(f, ms, u, cap, it, status);
    // ids and widths hold only cap entries, so they are touched only if the text fits. Otherwise n
    // still tells the caller how much room is needed.
    if (U_SUCCESS(*status) && n <= cap) {
        std::memset(ids, 0, static_cast<size_t>(n));
        std::memset(widths, 0, static_cast<size_t>(n) * sizeof(int32_t));
        int32_t start, limit, field;
        // A negative field marks the end of the fields.
        while ((field = ufieldpositer_next(it, &start, &limit)) >= 0)
            mark(ids, widths, n, start, limit, date_type(field));
    }
    return n;
}

}  // namespace

// dateparts(t [, pattern [, locale [, zone]]])
int locale_dateparts(lua_State* L) {
    double ms = check_time(L, 1);
    text pattern = opt_any_text(L, 2, ustring_mt, medium);
    name locale;
    locale_arg(L, 3, lk_for_dates, &locale);
    UErrorCode status = U_ZERO_ERROR;
    // The numbers 2 and 4 are the argument positions of the pattern and the zone.
    UDateFormat* f = date_format(L, pattern, 2, locale, 4, &status);
    if (!f) return soft_failure(L, status);
    UChar local_text[local_units];
    uint8_t local_ids[local_units];
    int32_t local_widths[local_units];
    int32_t n = date_fields(the_cache(L), f, ms, local_text, local_ids, local_widths, local_units, &status);
    // The first try uses the C stack. A text of 300 units does not fit in 256, so n comes back as
    // 300 and the block below is sized by it.
    if (status == U_BUFFER_OVERFLOW_ERROR || (U_SUCCESS(status) && n > local_units)) {
        if (n < 0) return soft_failure(L, U_INTERNAL_PROGRAM_ERROR);
        char* block = static_cast<char*>(push_scratch(L, static_cast<size_t>(n) * 7));
        auto* widths = reinterpret_cast<int32_t*>(block);
        auto* u = reinterpret_cast<UChar*>(block + static_cast<size_t>(n) * 4);
        auto* ids = reinterpret_cast<uint8_t*>(block + static_cast<size_t>(n) * 6);
        // The reset is needed because ICU functions return at once when they are given a failing
        // status.
        status = U_ZERO_ERROR;
        // The capacity is exactly n, without room for a terminator; ICU reports that as a warning,
        // which does not count as failure.
        int32_t m = date_fields(the_cache(L), f, ms, u, ids, widths, n, &status);
        // A second length other than n would leave units, ids and n out of step, so it is treated
        // as an internal error.
        if (U_FAILURE(status) || m != n) return soft_failure(L, U_FAILURE(status) ? status : U_INTERNAL_PROGRAM_ERROR);
        push_parts(L, u, ids, n, word_date_parts, pattern.is_ustring());
        return 1;
    }
    if (U_FAILURE(status)) return soft_failure(L, status);
    push_parts(L, local_text, local_ids, n, word_date_parts, pattern.is_ustring());
    return 1;
}

}  // namespace uw::loc
