// icu.locale: facts of a locale: its likely subtags, canonical name, parts,
// writing direction, hour cycle, first day of the week and measurement
// system.
#include "locale/more.h"

#include <unicode/ucal.h>
#include <unicode/udatpg.h>
#include <unicode/ucurr.h>
#include <unicode/uenum.h>
#include <unicode/uldnames.h>
#include <unicode/uloc.h>
#include <unicode/ulocdata.h>

#include <cstdlib>

namespace uw::loc {

namespace {

using name_op = int32_t (*)(const char*, char*, int32_t, UErrorCode*);

// A required locale argument, read as a name only: these functions are about
// the name itself, so it is not resolved to a locale ICU has; its spelling
// is checked (and made canonical) when it is first seen.
void required_name(lua_State* L, int arg, name* n) {
    if (lua_isnoneornil(L, arg)) check_any_text(L, arg, ustring_mt);  // raises
    if (!read_name(L, arg, n)) luaL_argerror(L, arg, "invalid locale name");
}

// The result of op (0 maximize, 1 minimize, 2 canonical) on a name, kept
// per name: the answer is a NUL-terminated copy in the entry.
int transform(lua_State* L, int which, name_op op) {
    name n;
    required_name(L, 1, &n);
    key k(kind_nameop);
    k.add_byte(static_cast<char>(which));
    k.add_name(n.s, n.len);
    cache* c = the_cache(L);
    auto* kept = static_cast<char*>(find(c, k));
    if (!kept) {
        char icu[locale_capacity], out[name_capacity];
        if (canonical_locale(n.s, static_cast<size_t>(n.len), icu) < 0) luaL_argerror(L, 1, "invalid locale name");
        UErrorCode status = U_ZERO_ERROR;
        int32_t len = op ? op(icu, out, name_capacity, &status) : static_cast<int32_t>(std::strlen(icu));
        if (!op) std::memcpy(out, icu, static_cast<size_t>(len) + 1);
        if (U_SUCCESS(status) && len >= name_capacity) status = U_BUFFER_OVERFLOW_ERROR;
        if (U_FAILURE(status)) return soft_failure(L, status);
        out[len] = '\0';
        kept = static_cast<char*>(std::malloc(static_cast<size_t>(len) + 1));
        if (!kept) return soft_failure(L, U_MEMORY_ALLOCATION_ERROR);
        std::memcpy(kept, out, static_cast<size_t>(len) + 1);
        store(c, k, kept);
    }
    lua_pushstring(L, kept);
    return 1;
}

// What info reads from ICU's data, kept per locale (opening a pattern
// generator takes a millisecond).
struct locale_facts {
    bool rtl;
    uint8_t hourcycle;  // UDateFormatHourCycle
    uint8_t firstday;   // 1 Sunday to 7 Saturday
    uint8_t measurement;  // UMeasurementSystem
    // The canonical name and its keywords as "key\0value\0" pairs.
    char canonical[locale_capacity];
    int32_t keyword_count;
    char keywords[2 * name_capacity];
};

locale_facts* open_facts(const char* icu, UErrorCode* status) {
    auto* f = static_cast<locale_facts*>(std::malloc(sizeof(locale_facts)));
    if (!f) {
        *status = U_MEMORY_ALLOCATION_ERROR;
        return nullptr;
    }
    f->rtl = uloc_isRightToLeft(icu);
    UDateTimePatternGenerator* g = udatpg_open(icu, status);
    if (U_SUCCESS(*status)) f->hourcycle = static_cast<uint8_t>(udatpg_getDefaultHourCycle(g, status));
    if (g) udatpg_close(g);
    UCalendar* cal = U_SUCCESS(*status) ? ucal_open(nullptr, 0, icu, UCAL_DEFAULT, status) : nullptr;
    if (U_SUCCESS(*status)) f->firstday = static_cast<uint8_t>(ucal_getAttribute(cal, UCAL_FIRST_DAY_OF_WEEK));
    if (cal) ucal_close(cal);
    if (U_SUCCESS(*status)) f->measurement = static_cast<uint8_t>(ulocdata_getMeasurementSystem(icu, status));
    if (U_FAILURE(*status)) {
        std::free(f);
        return nullptr;
    }
    return f;
}

// The keywords of an ICU name as "key\0value\0" pairs in out; their number.
int32_t keywords_of(const char* icu, char* out, int32_t cap, UErrorCode* status) {
    UEnumeration* e = uloc_openKeywords(icu, status);
    int32_t count = 0, at = 0;
    const char* k;
    int32_t klen;
    while (e && U_SUCCESS(*status) && (k = uenum_next(e, &klen, status)) != nullptr) {
        if (at + klen + 2 > cap) break;
        std::memcpy(out + at, k, static_cast<size_t>(klen) + 1);
        char* value = out + at + klen + 1;
        UErrorCode st = U_ZERO_ERROR;
        int32_t vlen = uloc_getKeywordValue(icu, out + at, value, cap - (at + klen + 1) - 1, &st);
        if (U_FAILURE(st) || st == U_STRING_NOT_TERMINATED_WARNING) break;
        value[vlen] = '\0';
        at += klen + 1 + vlen + 1;
        ++count;
    }
    if (e) uenum_close(e);
    return count;
}

void set_part(lua_State* L, const char* field, const char* icu, name_op get, bool always) {
    char out[name_capacity];
    UErrorCode st = U_ZERO_ERROR;
    int32_t n = get(icu, out, name_capacity, &st);
    if (U_FAILURE(st) || n >= name_capacity) n = 0;
    if (n == 0 && !always) return;
    lua_pushlstring(L, out, static_cast<size_t>(n));
    lua_setfield(L, -2, field);
}

}  // namespace

// maximize(name): the name with its likely script and region ("zh" ->
// "zh_Hans_CN").
int locale_maximize(lua_State* L) { return transform(L, 0, uloc_addLikelySubtags); }

// minimize(name): the shortest name with the same likely subtags.
int locale_minimize(lua_State* L) { return transform(L, 1, uloc_minimizeSubtags); }

// canonical(name): the canonical form of the name (the module's, which is
// ICU's canonicalization of the name or tag).
int locale_canonical(lua_State* L) { return transform(L, 2, nullptr); }

// info(name): a table of the locale's parts and facts.
int locale_info(lua_State* L) {
    static const char* const cycles[] = {"h11", "h12", "h23", "h24"};
    static const char* const systems[] = {"metric", "us", "uk"};
    name n;
    required_name(L, 1, &n);
    // Kept per name as given. The parts are those of the canonical name; the
    // facts are ICU's for the name resolved to a locale it has, with the
    // keywords that change them (hours, fw, ms, rg).
    key k(kind_facts);
    k.add_name(n.s, n.len);
    cache* c = the_cache(L);
    auto* f = static_cast<locale_facts*>(find(c, k));
    if (!f) {
        char icu[locale_capacity], resolved[locale_capacity];
        if (canonical_locale(n.s, static_cast<size_t>(n.len), icu) < 0) luaL_argerror(L, 1, "invalid locale name");
        if (resolve_locale(&c->names, icu, std::strlen(icu), lk_for_dates | lk_measure, resolved) < 0)
            return soft_failure(L, U_ILLEGAL_ARGUMENT_ERROR);
        UErrorCode status = U_ZERO_ERROR;
        f = open_facts(resolved, &status);
        if (f) {
            std::memcpy(f->canonical, icu, sizeof icu);
            f->keyword_count = keywords_of(icu, f->keywords, sizeof f->keywords, &status);
            if (U_FAILURE(status)) {
                std::free(f);
                f = nullptr;
            }
        }
        if (!f) return soft_failure(L, status);
        store(c, k, f);
    }
    const locale_facts facts = *f;  // a copy: the cache may change while the table is made
    const char* icu = facts.canonical;
    int32_t count = facts.keyword_count;
    const char* keywords = facts.keywords;
    lua_createtable(L, 0, 9);
    set_part(L, "language", icu, uloc_getLanguage, true);
    set_part(L, "script", icu, uloc_getScript, false);
    set_part(L, "region", icu, uloc_getCountry, false);
    set_part(L, "variant", icu, uloc_getVariant, false);
    lua_createtable(L, 0, count);
    const char* p = keywords;
    for (int32_t i = 0; i < count; ++i) {
        const char* value = p + std::strlen(p) + 1;
        lua_pushstring(L, value);
        lua_setfield(L, -2, p);
        p = value + std::strlen(value) + 1;
    }
    lua_setfield(L, -2, "keywords");
    lua_pushstring(L, facts.rtl ? "rtl" : "ltr");
    lua_setfield(L, -2, "direction");
    lua_pushstring(L, cycles[facts.hourcycle < 4 ? facts.hourcycle : 1]);
    lua_setfield(L, -2, "hourcycle");
    lua_pushinteger(L, facts.firstday);
    lua_setfield(L, -2, "firstday");
    lua_pushstring(L, systems[facts.measurement < 3 ? facts.measurement : 0]);
    lua_setfield(L, -2, "measurement");
    return 1;
}

int display_kind(lua_State* L, const name& code, const name& in, int kind) {
    text like{nullptr, nullptr, 0, code.ustring};
    if (kind == 3) {
        // A currency: three ASCII letters.
        UChar iso[4];
        bool letters = code.len == 3;
        for (int32_t i = 0; letters && i < 3; ++i) {
            char ch = code.s[i];
            letters = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
            iso[i] = static_cast<UChar>(ch);
        }
        if (!letters) return soft_failure(L, U_ILLEGAL_ARGUMENT_ERROR);
        iso[3] = 0;
        const char* icu_in = locale_icu(in);
        UErrorCode status = U_ZERO_ERROR;
        UBool choice = false;
        int32_t len = 0;
        const UChar* s = ucurr_getName(iso, icu_in, UCURR_LONG_NAME, &choice, &len, &status);
        if (U_FAILURE(status) || !s) return soft_failure(L, U_FAILURE(status) ? status : U_MISSING_RESOURCE_ERROR);
        push_result(L, like, s, len);
        return 1;
    }
    key k(kind_names);
    k.add_name(in.icu, in.icu_len);
    cache* c = the_cache(L);
    auto* names = static_cast<ULocaleDisplayNames*>(find(c, k));
    if (!names) {
        const char* icu_in = locale_icu(in);
        UErrorCode status = U_ZERO_ERROR;
        names = uldn_open(icu_in, ULDN_STANDARD_NAMES, &status);
        if (U_FAILURE(status)) {
            if (names) uldn_close(names);
            return soft_failure(L, status);
        }
        store(c, k, names);
    }
    // A calendar is named by its BCP 47 type ("gregory") or ICU's ("gregorian").
    const char* value = code.s;
    if (kind == 4) {
        const char* legacy = uloc_toLegacyType("calendar", code.s);
        if (legacy) value = legacy;
    }
    UErrorCode status = sized_call<UChar>(
        L,
        [&](UChar* dest, int32_t cap, UErrorCode* st) {
            switch (kind) {
                case 0: return uldn_languageDisplayName(names, value, dest, cap, st);
                case 1: return uldn_regionDisplayName(names, value, dest, cap, st);
                case 2: return uldn_scriptDisplayName(names, value, dest, cap, st);
                case 4: return uldn_keyValueDisplayName(names, "calendar", value, dest, cap, st);
                default: return uldn_variantDisplayName(names, value, dest, cap, st);
            }
        },
        [&](const UChar* u, int32_t len) { push_result(L, like, u, len); });
    if (U_FAILURE(status)) return soft_failure(L, status);
    return 1;
}

}  // namespace uw::loc
