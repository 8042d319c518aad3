// The second set of icu.locale functions (messages, intervals, ranges,
// durations, parts, locale facts and time zones) and the pieces they share.
#pragma once

#include "locale/locale.h"

#include <unicode/udat.h>
#include <unicode/unistr.h>

namespace uw::loc {

// messages.cpp
int locale_message(lua_State* L);

// spans.cpp
int locale_interval(lua_State* L);
int locale_range(lua_State* L);
int locale_duration(lua_State* L);

// parts.cpp
int locale_numberparts(lua_State* L);
int locale_dateparts(lua_State* L);

// facts.cpp
int locale_maximize(lua_State* L);
int locale_minimize(lua_State* L);
int locale_canonical(lua_State* L);
int locale_info(lua_State* L);

// The name of a language, region, script, currency, calendar or variant
// code (kind: its index in display_kinds) in the language of in.
inline const char* const display_kinds[] = {"language", "region", "script", "currency", "calendar", "variant",
                                           nullptr};
int display_kind(lua_State* L, const name& code, const name& in, int kind);

// zones.cpp
int locale_zones(lua_State* L);
int locale_zoneinfo(lua_State* L);
int locale_zonename(lua_State* L);

// dates.cpp: the date format for the pattern argument at parg (the forms of
// date), a locale and the zone at zarg, from the cache or opened; null with
// *status set on an ICU failure.
UDateFormat* date_format(lua_State* L, const text& pattern, int parg, const name& locale, int zarg,
                         UErrorCode* status);

// Closers of the entries that are not plain ICU handles.
void close_message(void* h);
void close_range(void* h);
void close_duration(void* h);

// ---------------------------------------------------------------------------

// The locale argument at arg (ICU's default when none or nil), read by the
// module's one check (check_locale) and resolved for the keywords the
// service reads; locale_icu gives the name to open ICU with, which is also
// the one formatters are kept by. Every function of this file set reads its
// locale through these two.
inline void locale_arg(lua_State* L, int arg, uint32_t keywords, name* n) { check_locale(L, arg, keywords, n); }
inline const char* locale_icu(const name& n) { return n.icu; }

// A time argument in Unix seconds: NaN and times more than 100,000,000 days
// from the epoch raise the argument error "time out of range". In ICU's
// milliseconds.
double check_time(lua_State* L, int arg);

// A zone argument: none or nil gives false (ICU's default zone); otherwise z
// holds the name and its units, and an unknown zone raises the argument
// error "unknown time zone".
struct zone_name {
    name n;
    UChar units[name_capacity];
};
bool check_zone(lua_State* L, int arg, zone_name* z);

// The key byte for "no zone" (no zone name holds it) or the zone's name.
inline void add_zone(key* k, bool has_zone, const zone_name& z) {
    if (has_zone)
        k->add_name(z.n.s, z.n.len);
    else
        k->add_byte('\x01');
}

// A sized call for ICU's C++ formatters, which append to a UnicodeString:
// `fill(out, status)` appends the result to out, which first aliases a
// buffer on the C stack; when the result does not fit, the length it had is
// taken from Lua as a scratch block and fill is called once more with that
// block. No UnicodeString outlives a fill, so nothing owned is alive when
// Lua allocates. On success `done(units, n)` is called (and the scratch
// block, if any, removed after it).
template <class Fill>
UErrorCode alias_fill(Fill& fill, UChar* buf, int32_t cap, int32_t* need) {
    icu::UnicodeString out(buf, 0, cap);
    UErrorCode status = U_ZERO_ERROR;
    fill(out, status);
    if (U_FAILURE(status)) return status;
    *need = out.length();
    if (*need > cap) return U_BUFFER_OVERFLOW_ERROR;
    if (out.getBuffer() != buf) out.extract(0, *need, buf);
    return U_ZERO_ERROR;
}

template <class Fill, class Done>
UErrorCode string_call(lua_State* L, Fill fill, Done done) {
    UChar local[512];
    int32_t need = 0;
    UErrorCode status = alias_fill(fill, local, 512, &need);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        int32_t cap = need;
        UChar* heap = static_cast<UChar*>(push_scratch(L, static_cast<size_t>(cap) * sizeof(UChar)));
        status = alias_fill(fill, heap, cap, &need);
        if (U_FAILURE(status)) {
            lua_pop(L, 1);
            return status;
        }
        done(heap, need);
        lua_remove(L, -2);
        return status;
    }
    if (U_SUCCESS(status)) done(local, need);
    return status;
}

// Parts: the n units at u, each with the index of its part type in
// `types` (0 is "literal"), pushed as an array of {type = ..., value = ...}
// of consecutive units of one type; values are ustrings when `ustring`.
void push_parts(lua_State* L, const UChar* u, const uint8_t* ids, int32_t n, const char* const types[],
                bool ustring);

// Pushes a short ASCII word as a Lua string or a ustring.
void push_word(lua_State* L, const char* w, bool ustring);

}  // namespace uw::loc
