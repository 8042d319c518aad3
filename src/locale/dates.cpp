// icu.locale: dates and times formatted and read in a locale and a zone.
#include "locale/functions.h"
#include "locale/more.h"

#include <unicode/ucal.h>
#include <unicode/udat.h>
#include <unicode/udatpg.h>
#include <unicode/ustring.h>

namespace uw::loc {

namespace {

const text medium{"medium", nullptr, 6, false};

const char* const style_words[] = {"full", "long", "medium", "short", nullptr};
const UDateFormatStyle style_values[] = {UDAT_FULL, UDAT_LONG, UDAT_MEDIUM, UDAT_SHORT};

// True when the n units at u begin with the ASCII text p; *rest is set past it.
bool starts_with(const UChar* u, int32_t n, const char* p, int32_t* rest) {
    int32_t i = 0;
    for (; p[i]; ++i)
        if (i >= n || u[i] != static_cast<unsigned char>(p[i])) return false;
    *rest = i;
    return true;
}

// The style whose word the n units at u are, or -1.
int style_of(const UChar* u, int32_t n) {
    for (int s = 0; style_words[s]; ++s) {
        int32_t end;
        if (starts_with(u, n, style_words[s], &end) && end == n) return s;
    }
    return -1;
}

}  // namespace

// The date format for a pattern argument (at parg), a locale and a zone
// (at zarg; none or nil for ICU's default zone), from the cache or opened
// and stored there. Unknown styles, prefixes and zones raise the argument
// error; on an ICU failure null is returned and *status set.
UDateFormat* date_format(lua_State* L, const text& pattern, int parg, const name& locale, int zarg,
                         UErrorCode* status) {
    name zone;
    bool has_zone = !lua_isnoneornil(L, zarg);
    if (has_zone && !read_name(L, zarg, &zone)) luaL_argerror(L, zarg, "unknown time zone");
    key k(kind_date);
    k.add_name(locale.icu, locale.icu_len);
    if (has_zone)
        k.add_name(zone.s, zone.len);
    else
        k.add_byte('\x01');  // no zone name holds this byte
    k.add_text(pattern);
    cache* c = the_cache(L);
    auto* f = static_cast<UDateFormat*>(find(c, k));
    if (f) return f;

    int32_t n;
    const UChar* u = push_units_of(L, pattern, &n);
    UDateFormatStyle date_style = UDAT_PATTERN, time_style = UDAT_PATTERN;
    const UChar* pat = nullptr;
    int32_t pat_len = 0;
    bool from_skeleton = false;
    int32_t rest;
    int s = style_of(u, n);
    if (s >= 0) {
        date_style = time_style = style_values[s];
    } else if (starts_with(u, n, "date:", &rest) && (s = style_of(u + rest, n - rest)) >= 0) {
        date_style = style_values[s];
        time_style = UDAT_NONE;
    } else if (starts_with(u, n, "time:", &rest) && (s = style_of(u + rest, n - rest)) >= 0) {
        time_style = style_values[s];
        date_style = UDAT_NONE;
    } else if (starts_with(u, n, "skeleton:", &rest)) {
        pat = u + rest;
        pat_len = n - rest;
        from_skeleton = true;
    } else if (starts_with(u, n, "pattern:", &rest)) {
        pat = u + rest;
        pat_len = n - rest;
    } else {
        luaL_argerror(L, parg, "invalid date style");
    }

    UChar zone_units[name_capacity];
    if (has_zone) {
        u_charsToUChars(zone.s, zone_units, zone.len);
        UChar canonical[name_capacity];
        UBool system = false;
        UErrorCode st = U_ZERO_ERROR;
        ucal_getCanonicalTimeZoneID(zone_units, zone.len, canonical, name_capacity, &system, &st);
        if (U_FAILURE(st)) luaL_argerror(L, zarg, "unknown time zone");
    }

    const char* icu = locale.icu;
    if (!icu_has_room()) {
        *status = U_MEMORY_ALLOCATION_ERROR;
        lua_pop(L, 1);
        return nullptr;
    }
    UChar best[512];
    if (from_skeleton) {
        UDateTimePatternGenerator* g = udatpg_open(icu, status);
        if (U_SUCCESS(*status)) {
            pat_len = udatpg_getBestPattern(g, pat, pat_len, best, 512, status);
            if (U_SUCCESS(*status) && pat_len >= 512) *status = U_BUFFER_OVERFLOW_ERROR;
        }
        if (g) udatpg_close(g);
        pat = best;
        if (U_FAILURE(*status)) {
            lua_pop(L, 1);
            return nullptr;
        }
    }
    f = udat_open(time_style, date_style, icu, has_zone ? zone_units : nullptr, has_zone ? zone.len : 0, pat,
                  pat ? pat_len : 0, status);
    lua_pop(L, 1);
    if (U_FAILURE(*status)) {
        if (f) udat_close(f);
        return nullptr;
    }
    store(c, k, f);
    return f;
}

// date(t [, pattern [, locale [, zone]]])
int locale_date(lua_State* L) {
    double t = luaL_checknumber(L, 1);
    // ICU's calendars misbehave far outside this range (100,000,000 days
    // either side of the epoch, as JavaScript's dates) and on NaN.
    if (!(t >= -8.64e12 && t <= 8.64e12)) luaL_argerror(L, 1, "time out of range");
    text pattern = opt_any_text(L, 2, ustring_mt, medium);
    name locale;
    check_locale(L, 3, lk_for_dates, &locale);
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat* f = date_format(L, pattern, 2, locale, 4, &status);
    if (!f) return soft_failure(L, status);
    UDate ms = t * 1000.0;
    status = sized_call<UChar>(
        L, [&](UChar* dest, int32_t cap, UErrorCode* st) { return udat_format(f, ms, dest, cap, nullptr, st); },
        [&](const UChar* u, int32_t len) { push_result(L, pattern, u, len); });
    if (U_FAILURE(status)) return soft_failure(L, status);
    return 1;
}

// parsedate(s, pattern [, locale [, zone]])
int locale_parsedate(lua_State* L) {
    text s = check_any_text(L, 1, ustring_mt);
    text pattern = check_any_text(L, 2, ustring_mt);
    name locale;
    check_locale(L, 3, lk_for_dates, &locale);
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat* f = date_format(L, pattern, 2, locale, 4, &status);
    if (!f) return soft_failure(L, status);
    int32_t len;
    const UChar* units = push_units_of(L, s, &len);
    int32_t pos = 0;
    UDate ms = udat_parse(f, units, len, &pos, &status);
    if (U_SUCCESS(status) && pos != len) status = U_PARSE_ERROR;
    if (U_FAILURE(status)) {
        lua_pushnil(L);
        lua_pushstring(L, u_errorName(status));
        lua_pushinteger(L, static_cast<lua_Integer>(pos) + 1);
        return 3;
    }
    push_number(L, ms / 1000.0);
    return 1;
}

}  // namespace uw::loc
