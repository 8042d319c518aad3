// icu.locale: numbers, plural categories, lists and relative times, each
// through a formatter from the cache.
#include "locale/functions.h"
#include "ustring/ustring.h"

#include <unicode/ulistformatter.h>
#include <unicode/unum.h>
#include <unicode/upluralrules.h>
#include <unicode/ureldatefmt.h>
#include <unicode/ustring.h>

#include <cmath>
#include <limits>

namespace uw::loc {

namespace {

const text no_text{"", nullptr, 0, false};

// The value of a number argument for ICU: a whole number that a double
// holds exactly (|n| <= 2^53, and every Lua integer) goes to ICU as an
// integer, so that it keeps every digit.
struct number_arg {
    double d;
    int64_t i;
    bool whole;
};

number_arg check_number(lua_State* L, int arg) {
#if LUA_VERSION_NUM >= 503
    if (lua_isinteger(L, arg)) {
        lua_Integer i = lua_tointeger(L, arg);
        return number_arg{static_cast<double>(i), static_cast<int64_t>(i), true};
    }
#endif
    double d = luaL_checknumber(L, arg);
    // A NaN made by 0/0 has its sign bit set on x86; ICU would print it as "-NaN".
    if (std::isnan(d)) d = std::numeric_limits<double>::quiet_NaN();
    if (std::floor(d) == d && std::fabs(d) <= 9007199254740992.0 && !(d == 0 && std::signbit(d)))
        return number_arg{d, static_cast<int64_t>(d), true};
    return number_arg{d, 0, false};
}

const char* const plural_words[] = {"zero", "one", "two", "few", "many", "other", nullptr};
const size_t plural_lengths[] = {4, 3, 3, 3, 4, 5};

// Pushes a plural keyword as a Lua string, or as a ustring.
void push_category(lua_State* L, const char* w, size_t n, bool ustring) {
    if (!ustring) {
        lua_pushlstring(L, w, n);
        return;
    }
    UChar units[32];
    for (size_t i = 0; i < n; ++i) units[i] = static_cast<UChar>(static_cast<unsigned char>(w[i]));
    push_units(L, units, n, ustring_mt, ustring_pool);
}

}  // namespace

// number(n [, skeleton [, locale]])
int locale_number(lua_State* L) {
    number_arg n = check_number(L, 1);
    text skeleton = opt_any_text(L, 2, ustring_mt, no_text);
    name locale;
    check_locale(L, 3, &locale);
    key k(kind_number);
    k.add_name(locale.s, locale.len);
    k.add_text(skeleton);
    cache* c = the_cache(L);
    auto* f = static_cast<UNumberFormatter*>(find(c, k));
    if (!f) {
        int32_t len;
        const UChar* units = push_units_of(L, skeleton, &len);
        char icu[name_capacity];
        icu_locale(locale, icu);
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
        if (n.whole)
            unumf_formatInt(f, n.i, r, &status);
        else
            unumf_formatDouble(f, n.d, r, &status);
    }
    if (U_SUCCESS(status)) {
        status = sized_call<UChar>(
            L, [&](UChar* dest, int32_t cap, UErrorCode* st) { return unumf_resultToString(r, dest, cap, st); },
            [&](const UChar* u, int32_t len) { push_result(L, skeleton, u, len); });
    }
    if (U_FAILURE(status)) return soft_failure(L, status);
    return 1;
}

// parse(s [, locale])
int locale_parse(lua_State* L) {
    text s = check_any_text(L, 1, ustring_mt);
    name locale;
    check_locale(L, 2, &locale);
    int32_t len;
    const UChar* units = push_units_of(L, s, &len);
    key k(kind_parse);
    k.add_name(locale.s, locale.len);
    cache* c = the_cache(L);
    auto* f = static_cast<UNumberFormat*>(find(c, k));
    if (!f) {
        char icu[name_capacity];
        icu_locale(locale, icu);
        UErrorCode status = U_ZERO_ERROR;
        f = unum_open(UNUM_DECIMAL, nullptr, 0, icu, nullptr, &status);
        if (U_FAILURE(status)) {
            if (f) unum_close(f);
            return soft_failure(L, status);
        }
        store(c, k, f);
    }
    UErrorCode status = U_ZERO_ERROR;
    int32_t pos = 0;
    double v = unum_parseDouble(f, units, len, &pos, &status);
    if (U_SUCCESS(status) && pos != len) status = U_PARSE_ERROR;
    if (U_FAILURE(status)) {
        lua_pushnil(L);
        lua_pushstring(L, u_errorName(status));
        lua_pushinteger(L, static_cast<lua_Integer>(pos) + 1);
        return 3;
    }
    push_number(L, v);
    return 1;
}

// plural(n [, locale [, "cardinal" | "ordinal"]])
int locale_plural(lua_State* L) {
    static const char* const types[] = {"cardinal", "ordinal", nullptr};
    double n = luaL_checknumber(L, 1);
    name locale;
    check_locale(L, 2, &locale);
    int type = check_option(L, 3, types, 0);
    key k(kind_plural);
    k.add_byte(static_cast<char>(type));
    k.add_name(locale.s, locale.len);
    cache* c = the_cache(L);
    auto* f = static_cast<UPluralRules*>(find(c, k));
    if (!f) {
        char icu[name_capacity];
        icu_locale(locale, icu);
        UErrorCode status = U_ZERO_ERROR;
        f = uplrules_openForType(icu, type ? UPLURAL_TYPE_ORDINAL : UPLURAL_TYPE_CARDINAL, &status);
        if (U_FAILURE(status)) {
            if (f) uplrules_close(f);
            return soft_failure(L, status);
        }
        store(c, k, f);
    }
    // Rules never change, so the category of a small whole number is asked
    // of ICU once per formatter.
    uint8_t* memo = nullptr;
    if (!k.too_long && n >= 0 && n <= 255 && n == static_cast<double>(static_cast<int>(n)))
        memo = &c->plural_memo[last_slot(c)][static_cast<int>(n)];
    if (memo && *memo) {
        push_category(L, plural_words[*memo - 1], plural_lengths[*memo - 1], locale.ustring);
        return 1;
    }
    UChar word[32];
    UErrorCode status = U_ZERO_ERROR;
    int32_t len = uplrules_select(f, n, word, 32, &status);
    if (U_FAILURE(status) || len > 31) return soft_failure(L, U_FAILURE(status) ? status : U_BUFFER_OVERFLOW_ERROR);
    char ascii[32];  // the keywords are ASCII
    for (int32_t i = 0; i < len; ++i) ascii[i] = static_cast<char>(word[i]);
    ascii[len] = '\0';
    if (memo) {
        for (int i = 0; plural_words[i]; ++i)
            if (std::strcmp(plural_words[i], ascii) == 0) *memo = static_cast<uint8_t>(i + 1);
    }
    push_category(L, ascii, static_cast<size_t>(len), locale.ustring);
    return 1;
}

// list(items [, locale [, "and" | "or" | "unit"]])
int locale_list(lua_State* L) {
    static const char* const types[] = {"and", "or", "unit", nullptr};
    luaL_checktype(L, 1, LUA_TTABLE);
    name locale;
    check_locale(L, 2, &locale);
    int type = check_option(L, 3, types, 0);
    size_t count = lua_objlen(L, 1);
    if (count > static_cast<size_t>(INT32_MAX / 8)) luaL_argerror(L, 1, "too many items");
    // First the sizes (a Lua string of n bytes needs at most n units), then
    // one scratch block for the item pointers, their lengths and the units
    // of the Lua strings.
    uint64_t units_needed = 0;
    bool any_ustring = false;
    for (size_t i = 1; i <= count; ++i) {
        lua_rawgeti(L, 1, static_cast<int>(i));
        if (has_type(L, -1, ustring_mt)) {
            any_ustring = true;
        } else if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
            size_t n;
            lua_tolstring(L, -1, &n);  // a number is made a string, as below
            units_needed += n;
        } else {
            return luaL_argerror(L, 1, lua_pushfstring(L, "item %d: string or ustring expected, got %s",
                                                       static_cast<int>(i), luaL_typename(L, -1)));
        }
        lua_pop(L, 1);
    }
    uint64_t bytes = count * (sizeof(UChar*) + sizeof(int32_t)) + units_needed * sizeof(UChar);
    if (bytes > static_cast<uint64_t>(INT32_MAX)) luaL_error(L, "not enough memory");
    char* block = static_cast<char*>(push_scratch(L, static_cast<size_t>(bytes)));
    int scratch = lua_gettop(L);
    const UChar** items = reinterpret_cast<const UChar**>(block);
    int32_t* lengths = reinterpret_cast<int32_t*>(block + count * sizeof(UChar*));
    UChar* units = reinterpret_cast<UChar*>(block + count * (sizeof(UChar*) + sizeof(int32_t)));
    uint64_t total = 0;
    for (size_t i = 1; i <= count; ++i) {
        lua_rawgeti(L, 1, static_cast<int>(i));
        if (has_type(L, -1, ustring_mt)) {
            items[i - 1] = ustring_units(L, -1);  // kept alive by the table
            lengths[i - 1] = ustring_length(L, -1);
        } else {
            size_t n;
            const char* s = lua_tolstring(L, -1, &n);
            UErrorCode st = U_ZERO_ERROR;
            int32_t m = 0;
            u_strFromUTF8WithSub(units, static_cast<int32_t>(n), &m, s, static_cast<int32_t>(n), 0xFFFD, nullptr,
                                 &st);
            if (U_FAILURE(st)) m = 0;
            items[i - 1] = units;
            lengths[i - 1] = m;
            units += m;
        }
        total += static_cast<uint64_t>(lengths[i - 1]);
        lua_pop(L, 1);
    }
    key k(kind_list);
    k.add_byte(static_cast<char>(type));
    k.add_name(locale.s, locale.len);
    cache* c = the_cache(L);
    auto* f = static_cast<UListFormatter*>(find(c, k));
    if (!f) {
        char icu[name_capacity];
        icu_locale(locale, icu);
        static const UListFormatterType icu_types[] = {ULISTFMT_TYPE_AND, ULISTFMT_TYPE_OR, ULISTFMT_TYPE_UNITS};
        UErrorCode status = U_ZERO_ERROR;
        f = ulistfmt_openForType(icu, icu_types[type], ULISTFMT_WIDTH_WIDE, &status);
        if (U_FAILURE(status)) {
            if (f) ulistfmt_close(f);
            return soft_failure(L, status);
        }
        store(c, k, f);
    }
    text like{nullptr, nullptr, 0, any_ustring};
    UErrorCode status = guessed_call(
        L, total + 8 * count + 16,
        [&](UChar* dest, int32_t cap, UErrorCode* st) {
            return ulistfmt_format(f, items, lengths, static_cast<int32_t>(count), dest, cap, st);
        },
        [&](const UChar* u, int32_t len) { push_result(L, like, u, len); });
    if (U_FAILURE(status)) return soft_failure(L, status);
    lua_remove(L, scratch);
    return 1;
}

// relative(n, unit [, locale [, "long" | "short" | "narrow"]])
int locale_relative(lua_State* L) {
    static const char* const units[] = {"second", "minute", "hour", "day", "week", "month", "quarter", "year",
                                        nullptr};
    static const URelativeDateTimeUnit icu_units[] = {
        UDAT_REL_UNIT_SECOND, UDAT_REL_UNIT_MINUTE, UDAT_REL_UNIT_HOUR,    UDAT_REL_UNIT_DAY,
        UDAT_REL_UNIT_WEEK,   UDAT_REL_UNIT_MONTH,  UDAT_REL_UNIT_QUARTER, UDAT_REL_UNIT_YEAR,
    };
    static const char* const styles[] = {"long", "short", "narrow", nullptr};
    static const UDateRelativeDateTimeFormatterStyle icu_styles[] = {UDAT_STYLE_LONG, UDAT_STYLE_SHORT,
                                                                     UDAT_STYLE_NARROW};
    double n = luaL_checknumber(L, 1);
    if (lua_isnoneornil(L, 2)) check_any_text(L, 2, ustring_mt);  // raises: a unit is needed
    int unit = check_option(L, 2, units, 0);
    bool ustring_unit = has_type(L, 2, ustring_mt);
    name locale;
    check_locale(L, 3, &locale);
    int style = check_option(L, 4, styles, 0);
    key k(kind_relative);
    k.add_byte(static_cast<char>(style));
    k.add_name(locale.s, locale.len);
    cache* c = the_cache(L);
    auto* f = static_cast<URelativeDateTimeFormatter*>(find(c, k));
    if (!f) {
        char icu[name_capacity];
        icu_locale(locale, icu);
        UErrorCode status = U_ZERO_ERROR;
        f = ureldatefmt_open(icu, nullptr, icu_styles[style], UDISPCTX_CAPITALIZATION_NONE, &status);
        if (U_FAILURE(status)) {
            if (f) ureldatefmt_close(f);
            return soft_failure(L, status);
        }
        store(c, k, f);
    }
    text like{nullptr, nullptr, 0, ustring_unit};
    UErrorCode status = sized_call<UChar>(
        L,
        [&](UChar* dest, int32_t cap, UErrorCode* st) {
            return ureldatefmt_formatNumeric(f, n, icu_units[unit], dest, cap, st);
        },
        [&](const UChar* u, int32_t len) { push_result(L, like, u, len); });
    if (U_FAILURE(status)) return soft_failure(L, status);
    return 1;
}

}  // namespace uw::loc
