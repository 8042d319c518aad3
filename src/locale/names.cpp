// icu.locale: names of locales, BCP 47 tags, the available locales and the
// choice of one for an HTTP Accept-Language header.
#include "locale/functions.h"
#include "locale/more.h"

#include <unicode/uenum.h>
#include <unicode/uloc.h>

namespace uw::loc {

// displayname(code [, in_locale [, kind]])
int locale_displayname(lua_State* L) {
    name code;
    char icu_code[name_capacity];
    if (!read_name(L, 1, &code)) luaL_argerror(L, 1, "invalid locale name");
    name in;
    check_locale(L, 2, lk_for_text, &in);
    // With a kind, the code is a code of that kind ("Latn", "EUR"), not a
    // locale name.
    if (!lua_isnoneornil(L, 3)) return display_kind(L, code, in, check_option(L, 3, display_kinds, 0));
    // The code is named as it is spelt (canonical form); only the locale
    // the name is written in is resolved.
    if (canonical_locale(code.s, static_cast<size_t>(code.len), icu_code) < 0)
        luaL_argerror(L, 1, "invalid locale name");
    const char* icu_in = in.icu;
    text like{nullptr, nullptr, 0, code.ustring};
    // "_CH": a region alone is named as a region, not as an unknown language.
    bool region = code.s[0] == '_';
    UErrorCode status = sized_call<UChar>(
        L,
        [&](UChar* dest, int32_t cap, UErrorCode* st) {
            return region ? uloc_getDisplayCountry(icu_code, icu_in, dest, cap, st)
                          : uloc_getDisplayName(icu_code, icu_in, dest, cap, st);
        },
        [&](const UChar* u, int32_t len) { push_result(L, like, u, len); });
    if (U_FAILURE(status)) return soft_failure(L, status);
    return 1;
}

// tag(locale): the BCP 47 tag of an ICU locale name.
int locale_tag(lua_State* L) {
    name locale;
    if (!read_name(L, 1, &locale)) return soft_failure(L, U_ILLEGAL_ARGUMENT_ERROR);
    char out[name_capacity];
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = uloc_toLanguageTag(locale.s, out, name_capacity, true, &status);
    if (U_FAILURE(status) || n >= name_capacity) return soft_failure(L, U_ILLEGAL_ARGUMENT_ERROR);
    lua_pushlstring(L, out, static_cast<size_t>(n));
    return 1;
}

// fromtag(tag): the ICU locale name of a BCP 47 tag, which must be read whole.
int locale_fromtag(lua_State* L) {
    name tag;
    if (!read_name(L, 1, &tag)) return soft_failure(L, U_ILLEGAL_ARGUMENT_ERROR);
    char out[name_capacity];
    UErrorCode status = U_ZERO_ERROR;
    int32_t parsed = 0;
    int32_t n = uloc_forLanguageTag(tag.s, out, name_capacity, &parsed, &status);
    if (U_FAILURE(status) || parsed != tag.len || n >= name_capacity)
        return soft_failure(L, U_ILLEGAL_ARGUMENT_ERROR);
    lua_pushlstring(L, out, static_cast<size_t>(n));
    return 1;
}

// available(): the locales ICU has data for, by ICU name.
int locale_available(lua_State* L) {
    int32_t n = uloc_countAvailable();
    lua_createtable(L, n, 0);
    for (int32_t i = 0; i < n; ++i) {
        lua_pushstring(L, uloc_getAvailable(i));
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

// accept(header, available): the best of the available locales for an HTTP
// Accept-Language header, or nil when none matches.
int locale_accept(lua_State* L) {
    text header = check_any_text(L, 1, ustring_mt);
    luaL_checktype(L, 2, LUA_TTABLE);
    if (header.is_ustring()) {
        push_utf8(L, header.units, header.len);
        header.bytes = lua_tolstring(L, -1, nullptr);
        header.len = static_cast<int32_t>(lua_objlen(L, -1));
    }
    if (std::memchr(header.bytes, 0, static_cast<size_t>(header.len)))
        return soft_failure(L, U_ILLEGAL_ARGUMENT_ERROR);
    // The names up to the first nil.
    size_t count = 0;
    for (;; ++count) {
        if (count >= static_cast<size_t>(INT32_MAX / name_capacity)) luaL_argerror(L, 2, "too many locales");
        lua_rawgeti(L, 2, static_cast<int>(count + 1));
        bool end = lua_isnil(L, -1);
        lua_pop(L, 1);
        if (end) break;
    }
    // The names in ICU's form, in one scratch block: the pointers, then the names.
    char* block = static_cast<char*>(push_scratch(L, count * (sizeof(char*) + name_capacity)));
    const char** names = reinterpret_cast<const char**>(block);
    char* store = block + count * sizeof(char*);
    for (size_t i = 1; i <= count; ++i) {
        lua_rawgeti(L, 2, static_cast<int>(i));
        name n;
        if (!has_type(L, -1, ustring_mt) && lua_type(L, -1) != LUA_TSTRING)
            return luaL_argerror(L, 2, lua_pushfstring(L, "item %d: string or ustring expected, got %s",
                                                       static_cast<int>(i), luaL_typename(L, -1)));
        char* out = store + (i - 1) * name_capacity;
        if (!read_name(L, lua_gettop(L), &n) || canonical_locale(n.s, static_cast<size_t>(n.len), out) < 0)
            return luaL_argerror(L, 2, lua_pushfstring(L, "item %d: invalid locale name", static_cast<int>(i)));
        names[i - 1] = out;
        lua_pop(L, 1);
    }
    UErrorCode status = U_ZERO_ERROR;
    UEnumeration* e = uenum_openCharStringsEnumeration(names, static_cast<int32_t>(count), &status);
    char result[name_capacity];
    UAcceptResult outcome = ULOC_ACCEPT_FAILED;
    int32_t n = 0;
    if (U_SUCCESS(status))
        n = uloc_acceptLanguageFromHTTP(result, name_capacity, &outcome, header.bytes, e, &status);
    if (e) uenum_close(e);
    if (U_SUCCESS(status) && n >= name_capacity) status = U_BUFFER_OVERFLOW_ERROR;
    if (U_FAILURE(status)) return soft_failure(L, status);
    if (outcome == ULOC_ACCEPT_FAILED || n == 0) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushlstring(L, result, static_cast<size_t>(n));
    return 1;
}

}  // namespace uw::loc
