// icu.locale: time zones: the zones of a region, a zone's offset and
// daylight saving at a time, and its name in a locale.
#include "locale/more.h"

#include <unicode/ucal.h>
#include <unicode/udat.h>
#include <unicode/uenum.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace uw::loc {

namespace {

// The number of canonical zone ids (of a region when region is not null)
// and, in *bytes, the room they take with their terminators.
int32_t count_zones(const char* region, size_t* bytes, UErrorCode* status) {
    UEnumeration* e = ucal_openTimeZoneIDEnumeration(UCAL_ZONE_TYPE_CANONICAL, region, nullptr, status);
    int32_t count = 0;
    size_t total = 0;
    int32_t len;
    while (e && U_SUCCESS(*status) && uenum_next(e, &len, status) != nullptr) {
        total += static_cast<size_t>(len) + 1;
        ++count;
    }
    if (e) uenum_close(e);
    *bytes = total;
    return count;
}

}  // namespace

namespace {

// The sorted ids of a region's zones, kept per region: one block of the
// count, the pointers and the ids.
struct zone_list {
    int32_t count;
    const char** ids;
};

zone_list* open_zone_list(const char* region, UErrorCode* status) {
    size_t text_bytes = 0;
    int32_t count = count_zones(region, &text_bytes, status);
    if (U_FAILURE(*status)) return nullptr;
    size_t pointers = static_cast<size_t>(count) * sizeof(char*);
    auto* z = static_cast<zone_list*>(std::malloc(sizeof(zone_list) + pointers + text_bytes + 1));
    if (!z) {
        *status = U_MEMORY_ALLOCATION_ERROR;
        return nullptr;
    }
    z->ids = reinterpret_cast<const char**>(z + 1);
    char* text = reinterpret_cast<char*>(z->ids + count);
    size_t at = 0;
    int32_t n = 0;
    UEnumeration* e = ucal_openTimeZoneIDEnumeration(UCAL_ZONE_TYPE_CANONICAL, region, nullptr, status);
    int32_t len;
    const char* id;
    // The zone data do not change while the module runs; should a second
    // reading differ all the same, what fits of it is taken.
    while (e && U_SUCCESS(*status) && n < count && (id = uenum_next(e, &len, status)) != nullptr) {
        if (at + static_cast<size_t>(len) + 1 > text_bytes) break;
        std::memcpy(text + at, id, static_cast<size_t>(len) + 1);
        z->ids[n++] = text + at;
        at += static_cast<size_t>(len) + 1;
    }
    if (e) uenum_close(e);
    if (U_FAILURE(*status)) {
        std::free(z);
        return nullptr;
    }
    z->count = n;
    std::sort(z->ids, z->ids + n, [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
    return z;
}

}  // namespace

// zones([region]): the canonical zone ids, sorted.
int locale_zones(lua_State* L) {
    name region;
    bool has_region = !lua_isnoneornil(L, 1);
    if (has_region && !read_name(L, 1, &region)) {
        lua_newtable(L);
        return 1;
    }
    key k(kind_zonelist);
    if (has_region)
        k.add_name(region.s, region.len);
    else
        k.add_byte('\x01');
    cache* c = the_cache(L);
    auto* z = static_cast<zone_list*>(find(c, k));
    if (!z) {
        UErrorCode status = U_ZERO_ERROR;
        z = open_zone_list(has_region ? region.s : nullptr, &status);
        if (!z) return soft_failure(L, status);
        store(c, k, z);
    }
    int32_t n = z->count;
    lua_createtable(L, n, 0);
    for (int32_t i = 0; i < n; ++i) {
        lua_pushstring(L, z->ids[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

namespace {

// A zone id argument: false for text that is no zone ICU knows.
bool read_zone(lua_State* L, int arg, zone_name* z, UChar canonical[name_capacity], int32_t* canonical_len) {
    if (!read_name(L, arg, &z->n)) return false;
    u_charsToUChars(z->n.s, z->units, z->n.len);
    UBool system = false;
    UErrorCode st = U_ZERO_ERROR;
    *canonical_len = ucal_getCanonicalTimeZoneID(z->units, z->n.len, canonical, name_capacity, &system, &st);
    return U_SUCCESS(st) && *canonical_len < name_capacity;
}

// An optional time (default now), in ICU's milliseconds.
double opt_time(lua_State* L, int arg) { return lua_isnoneornil(L, arg) ? ucal_getNow() : check_time(L, arg); }

}  // namespace

// zoneinfo(id [, t]): the canonical id, the offset from UTC in seconds at t
// and whether daylight saving is in effect then.
int locale_zoneinfo(lua_State* L) {
    zone_name z;
    UChar canonical[name_capacity];
    int32_t canonical_len = 0;
    if (lua_isnoneornil(L, 1)) check_any_text(L, 1, ustring_mt);  // raises
    bool known = read_zone(L, 1, &z, canonical, &canonical_len);
    double ms = opt_time(L, 2);
    if (!known) return soft_failure(L, U_ILLEGAL_ARGUMENT_ERROR);
    key k(kind_calendar);
    k.add_name(z.n.s, z.n.len);
    cache* c = the_cache(L);
    auto* cal = static_cast<UCalendar*>(find(c, k));
    UErrorCode status = U_ZERO_ERROR;
    if (!cal) {
        cal = ucal_open(z.units, z.n.len, "", UCAL_GREGORIAN, &status);
        if (U_FAILURE(status)) {
            if (cal) ucal_close(cal);
            return soft_failure(L, status);
        }
        store(c, k, cal);
    }
    ucal_setMillis(cal, ms, &status);
    int32_t zone = ucal_get(cal, UCAL_ZONE_OFFSET, &status);
    int32_t dst = ucal_get(cal, UCAL_DST_OFFSET, &status);
    if (U_FAILURE(status)) return soft_failure(L, status);
    char id[name_capacity];
    u_UCharsToChars(canonical, id, canonical_len);
    lua_pushlstring(L, id, static_cast<size_t>(canonical_len));
    lua_pushinteger(L, (zone + dst) / 1000);
    lua_pushboolean(L, dst != 0);
    return 3;
}

// zonename(id [, locale [, style [, t]]])
int locale_zonename(lua_State* L) {
    static const char* const styles[] = {"long", "short", "generic", "location", nullptr};
    static const UChar* const patterns[] = {u"zzzz", u"z", u"vvvv", u"VVVV"};
    zone_name z;
    UChar canonical[name_capacity];
    int32_t canonical_len = 0;
    if (lua_isnoneornil(L, 1)) check_any_text(L, 1, ustring_mt);  // raises
    bool known = read_zone(L, 1, &z, canonical, &canonical_len);
    name locale;
    locale_arg(L, 2, lk_for_dates, &locale);
    int style = check_option(L, 3, styles, 0);
    double ms = opt_time(L, 4);
    if (!known) return soft_failure(L, U_ILLEGAL_ARGUMENT_ERROR);
    key k(kind_zonename);
    k.add_byte(static_cast<char>(style));
    k.add_name(locale.icu, locale.icu_len);
    k.add_name(z.n.s, z.n.len);
    cache* c = the_cache(L);
    auto* f = static_cast<UDateFormat*>(find(c, k));
    if (!f) {
        const char* icu = locale_icu(locale);
        UErrorCode status = U_ZERO_ERROR;
        f = udat_open(UDAT_PATTERN, UDAT_PATTERN, icu, z.units, z.n.len, patterns[style], -1, &status);
        if (U_FAILURE(status)) {
            if (f) udat_close(f);
            return soft_failure(L, status);
        }
        store(c, k, f);
    }
    text like{nullptr, nullptr, 0, z.n.ustring};
    UErrorCode status = sized_call<UChar>(
        L, [&](UChar* dest, int32_t cap, UErrorCode* st) { return udat_format(f, ms, dest, cap, nullptr, st); },
        [&](const UChar* u, int32_t len) { push_result(L, like, u, len); });
    if (U_FAILURE(status)) return soft_failure(L, status);
    return 1;
}

}  // namespace uw::loc
