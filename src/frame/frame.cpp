// The shared helpers and the core `icu` table.
#include "frame/frame.h"
#include "frame/openers.h"

#include <unicode/ucnv.h>
#include <unicode/uchar.h>
#include <unicode/ucsdet.h>
#include <unicode/uloc.h>
#include <unicode/uversion.h>

#include <cmath>
#include <cstdlib>

namespace uw {

void require_ustring(lua_State* L) {
    lua_getglobal(L, "require");
    if (lua_type(L, -1) != LUA_TFUNCTION) {
        lua_pushliteral(L, "library depends on the \"require\" function, which is missing");
        lua_error(L);
    }
    lua_pushliteral(L, "icu.ustring");
    lua_call(L, 1, 0);
}

// Walks the dotted path `name` from the table on top of the stack, creating
// missing tables, and replaces that table by the one found. False when a part
// of the path holds a value that is not a table.
static bool find_table(lua_State* L, const char* name) {
    for (;;) {
        const char* dot = std::strchr(name, '.');
        size_t n = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
        lua_pushlstring(L, name, n);
        lua_rawget(L, -2);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            lua_createtable(L, 0, dot ? 1 : 16);
            lua_pushlstring(L, name, n);
            lua_pushvalue(L, -2);
            lua_rawset(L, -4);
        } else if (!lua_istable(L, -1)) {
            lua_pop(L, 2);
            return false;
        }
        lua_remove(L, -2);
        if (!dot) return true;
        name = dot + 1;
    }
}

int open_module(lua_State* L, const char* name, const luaL_Reg* fns) {
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, "_LOADED");
    }
    lua_getfield(L, -1, name);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_pushglobaltable(L);
        if (!find_table(L, name)) luaL_error(L, "name conflict for module '%s'", name);
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, name);
    }
    lua_remove(L, -2);
    if (fns) luaL_setfuncs(L, fns, 0);
    return lua_gettop(L);
}

void* check_type(lua_State* L, int arg, int mt_index, const char* word) {
    if (!has_type(L, arg, mt_index)) {
        lua_pushfstring(L, "expecting %s", word);
        luaL_argerror(L, arg, lua_tostring(L, -1));
    }
    return lua_touserdata(L, arg);
}

bool icu_has_room() {
    // Through a volatile pointer, so that the pair is not optimised away.
    void* volatile block = std::malloc(icu_room);
    if (!block) return false;
    std::free(block);
    return true;
}

int soft_failure(lua_State* L, UErrorCode status) {
    lua_pushnil(L);
    lua_pushstring(L, u_errorName(status));
    return 2;
}

void hard_failure(lua_State* L, UErrorCode status) {
    lua_pushstring(L, u_errorName(status));
    lua_error(L);
    for (;;) {}  // lua_error does not return
}

void set_closures(lua_State* L, int table, const luaL_Reg* fns, const int* upvalues, int nup) {
    for (; fns->name; ++fns) {
        for (int i = 0; i < nup; ++i) lua_pushvalue(L, upvalues[i]);
        lua_pushcclosure(L, fns->func, nup);
        lua_setfield(L, table, fns->name);
    }
}

void set_constants(lua_State* L, int table, const constant* list) {
    for (; list->name; ++list) {
        lua_pushinteger(L, list->value);
        lua_setfield(L, table, list->name);
    }
}

int32_t to_int32(lua_Number n) {
    if (std::isnan(n)) return 0;
    if (n >= 2147483647.0) return INT32_MAX;
    if (n <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(n);
}

int64_t to_int64(lua_Number n) {
    if (std::isnan(n)) return 0;
    if (n >= 9223372036854775807.0) return INT64_MAX;  // the double is 2^63
    if (n <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(n);
}

uint32_t to_bits32(lua_Number n) {
    double d = std::trunc(static_cast<double>(n));
    if (!std::isfinite(d)) return 0;
    d = std::fmod(d, 4294967296.0);
    if (d < 0) d += 4294967296.0;
    return static_cast<uint32_t>(d);
}

uint32_t check_bits32(lua_State* L, int arg) {
#if LUA_VERSION_NUM >= 503
    // Integers beyond 2^53 have no exact double: take their bits directly.
    if (lua_isinteger(L, arg)) return static_cast<uint32_t>(static_cast<lua_Unsigned>(lua_tointeger(L, arg)));
#endif
    return to_bits32(luaL_checknumber(L, arg));
}

}  // namespace uw

namespace {

// ucnv_convert without substitution: both converters stop at the first input
// they cannot convert. Same contract as ucnv_convert (writes at most cap
// bytes, returns the length needed, U_BUFFER_OVERFLOW_ERROR when it exceeds
// cap); on a conversion error *bad is the 1-based byte position in src of the
// first byte that could not be converted.
int32_t convert_strict(const char* to, const char* from, char* dest, int32_t cap, const char* src, int32_t len,
                       UErrorCode* status, int64_t* bad) {
    UConverter* in = ucnv_open(from, status);
    UConverter* out = ucnv_open(to, status);
    int64_t total = 0;
    if (U_SUCCESS(*status)) {
        ucnv_setToUCallBack(in, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, status);
        ucnv_setFromUCallBack(out, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, status);
    }
    constexpr int32_t pivot_units = 1024;
    UChar pivot[pivot_units];
    int32_t offsets[pivot_units];  // of each pivot unit, from the start of its chunk
    char spill[1024];              // output counted but not kept, past cap
    const char* s = src;
    const char* end = src + len;
    char* d = dest;
    char* dend = dest + cap;
    int64_t last_offset = 0;  // absolute offset of the last unit of the previous chunk
    bool more = U_SUCCESS(*status);
    while (more) {
        const char* chunk = s;
        UChar* p = pivot;
        ucnv_toUnicode(in, &p, pivot + pivot_units, &s, end, offsets, true, status);
        more = *status == U_BUFFER_OVERFLOW_ERROR;
        if (more) *status = U_ZERO_ERROR;
        if (U_FAILURE(*status)) {
            char invalid[32];
            int8_t n = sizeof invalid;
            UErrorCode e = U_ZERO_ERROR;
            ucnv_getInvalidChars(in, invalid, &n, &e);
            *bad = (s - src) - (U_SUCCESS(e) ? n : 0) + 1;
            break;
        }
        const UChar* q = pivot;
        do {
            bool kept = d < dend;
            char* t = kept ? d : spill;
            char* tend = kept ? dend : spill + sizeof spill;
            char* t0 = t;
            ucnv_fromUnicode(out, &t, tend, &q, p, nullptr, !more, status);
            total += t - t0;
            if (kept) d = t;
            if (*status == U_BUFFER_OVERFLOW_ERROR) {
                *status = U_ZERO_ERROR;
                continue;
            }
            if (U_FAILURE(*status)) {
                UChar invalid[8];
                int8_t n = 8;
                UErrorCode e = U_ZERO_ERROR;
                ucnv_getInvalidUChars(out, invalid, &n, &e);
                ptrdiff_t k = (q - pivot) - (U_SUCCESS(e) ? n : 0);
                if (k >= 0 && offsets[k] >= 0)
                    *bad = (chunk - src) + offsets[k] + 1;
                else
                    *bad = last_offset + 1;
                break;
            }
        } while (q < p);
        if (U_FAILURE(*status)) break;
        if (p > pivot && offsets[p - pivot - 1] >= 0) last_offset = (chunk - src) + offsets[p - pivot - 1];
    }
    if (in) ucnv_close(in);
    if (out) ucnv_close(out);
    if (U_FAILURE(*status)) return 0;
    if (total > INT32_MAX) {
        *status = U_INDEX_OUTOFBOUNDS_ERROR;
        return 0;
    }
    if (total > cap) *status = U_BUFFER_OVERFLOW_ERROR;
    return static_cast<int32_t>(total);
}

int icu_convert(lua_State* L) {
    size_t len;
    const char* s = luaL_checklstring(L, 1, &len);
    const char* from = luaL_optstring(L, 2, ucnv_getDefaultName());
    const char* to = luaL_optstring(L, 3, ucnv_getDefaultName());
    bool strict = false;
    if (!lua_isnoneornil(L, 4)) {
        const char* option = luaL_checkstring(L, 4);
        if (std::strcmp(option, "strict") != 0)
            return luaL_argerror(L, 4, lua_pushfstring(L, "invalid option '%s'", option));
        strict = true;
    }
    if (len > INT32_MAX) return uw::soft_failure(L, U_INDEX_OUTOFBOUNDS_ERROR);
    int64_t bad = 0;
    UErrorCode status = uw::sized_call<char>(
        L,
        [&](char* dest, int32_t cap, UErrorCode* st) {
            if (strict) return convert_strict(to, from, dest, cap, s, static_cast<int32_t>(len), st, &bad);
            return ucnv_convert(to, from, dest, cap, s, static_cast<int32_t>(len), st);
        },
        [&](const char* out, int32_t n) { lua_pushlstring(L, out, static_cast<size_t>(n)); });
    if (U_FAILURE(status)) {
        uw::soft_failure(L, status);
        if (bad <= 0) return 2;
        lua_pushinteger(L, static_cast<lua_Integer>(bad));
        return 3;
    }
    return 1;
}

int icu_defaultencoding(lua_State* L) {
    if (lua_gettop(L) != 0) ucnv_setDefaultName(luaL_checkstring(L, 1));
    lua_pushstring(L, ucnv_getDefaultName());
    return 1;
}

int icu_defaultlocale(lua_State* L) {
    if (lua_gettop(L) != 0) {
        UErrorCode status = U_ZERO_ERROR;
        uloc_setDefault(luaL_checkstring(L, 1), &status);
    }
    lua_pushstring(L, uloc_getDefault());
    return 1;
}

// One candidate of the charset detector, copied out of ICU's match so that
// the detector can be closed before anything is pushed.
struct detected {
    char encoding[64];
    char language[16];
    int32_t confidence;
};

// Candidates kept at most (ICU has fewer detectors than this).
constexpr int32_t detect_max = 64;

void copy_name(char* dest, size_t cap, const char* src) {
    size_t n = src ? std::strlen(src) : 0;
    if (n >= cap) n = cap - 1;
    if (n) std::memcpy(dest, src, n);
    dest[n] = '\0';
}

int icu_detect(lua_State* L) {
    int32_t len;
    const char* s = uw::check_text(L, 1, &len);
    int64_t want = uw::opt_integer(L, 2, 3);
    int32_t limit = want < 0 ? 0 : want > detect_max ? detect_max : static_cast<int32_t>(want);
    detected found[detect_max];
    int32_t count = 0;
    UErrorCode status = U_ZERO_ERROR;
    // The empty text holds nothing to detect: no candidate, as for bytes
    // that no charset matches (ICU itself would answer UTF-8).
    if (len == 0) limit = 0;
    UCharsetDetector* d = ucsdet_open(&status);
    if (U_SUCCESS(status)) ucsdet_setText(d, s, len, &status);
    int32_t n = 0;
    const UCharsetMatch** matches = U_SUCCESS(status) ? ucsdet_detectAll(d, &n, &status) : nullptr;
    // No candidate at all (an empty text) is an empty list, not a failure.
    if (status == U_INVALID_CHAR_FOUND) status = U_ZERO_ERROR, n = 0;
    for (int32_t i = 0; U_SUCCESS(status) && i < n && count < limit; ++i) {
        detected& f = found[count];
        copy_name(f.encoding, sizeof f.encoding, ucsdet_getName(matches[i], &status));
        copy_name(f.language, sizeof f.language, ucsdet_getLanguage(matches[i], &status));
        f.confidence = ucsdet_getConfidence(matches[i], &status);
        if (U_SUCCESS(status)) ++count;
    }
    if (d) ucsdet_close(d);
    if (U_FAILURE(status)) return uw::soft_failure(L, status);
    lua_createtable(L, count, 0);
    for (int32_t i = 0; i < count; ++i) {
        lua_createtable(L, 0, 3);
        lua_pushstring(L, found[i].encoding);
        lua_setfield(L, -2, "encoding");
        lua_pushstring(L, found[i].language);
        lua_setfield(L, -2, "language");
        lua_pushinteger(L, found[i].confidence);
        lua_setfield(L, -2, "confidence");
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

int icu_encodings(lua_State* L) {
    int32_t n = ucnv_countAvailable();
    lua_createtable(L, n, 0);
    int32_t k = 0;
    for (int32_t i = 0; i < n; ++i) {
        const char* name = ucnv_getAvailableName(i);
        if (!name) continue;
        lua_pushstring(L, name);
        lua_rawseti(L, -2, ++k);
    }
    return 1;
}

const luaL_Reg icu_functions[] = {
    {"convert", icu_convert},
    {"defaultencoding", icu_defaultencoding},
    {"defaultlocale", icu_defaultlocale},
    {"detect", icu_detect},
    {"encodings", icu_encodings},
    {nullptr, nullptr},
};

}  // namespace

UW_EXPORT int luaopen_icu(lua_State* L) {
    using uw::open_module;
    open_module(L, "icu", icu_functions);
    lua_pushstring(L, uw::version);
    lua_setfield(L, -2, "_VERSION");
    // The versions of the ICU the module runs on and of its Unicode data.
    char text[U_MAX_VERSION_STRING_LENGTH];
    UVersionInfo v;
    u_getVersion(v);
    u_versionToString(v, text);
    lua_pushstring(L, text);
    lua_setfield(L, -2, "ICU_VERSION");
    u_getUnicodeVersion(v);
    u_versionToString(v, text);
    lua_pushstring(L, text);
    lua_setfield(L, -2, "UNICODE_VERSION");
    return 1;
}

namespace {

// icu.ustring for require "uniweave": opened only when it is not loaded yet,
// so that the ustrings made before keep their pool.
int open_ustring_once(lua_State* L) {
    int top = lua_gettop(L);
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    bool loaded = false;
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "icu.ustring");
        loaded = lua_istable(L, -1);
    }
    lua_settop(L, top);
    if (!loaded) luaopen_icu_ustring(L);
    return 0;
}

// Opens every module in dependency order and returns the icu.utf8 table;
// `ustring` opens icu.ustring. Each opener's leftovers are dropped so the
// stack never grows past what a C function is guaranteed. The modules added
// since the first release are opened after icu.utf8, in the order they were
// added.
int open_all(lua_State* L, lua_CFunction ustring) {
    lua_CFunction openers[] = {
        luaopen_icu,
        ustring,
        luaopen_icu_collator,
        luaopen_icu_idna,
        luaopen_icu_normalizer,
        luaopen_icu_regex,
        luaopen_icu_stringprep,
        luaopen_icu_ufile,
    };
    lua_CFunction later_openers[] = {
        luaopen_icu_segment,
        luaopen_icu_locale,
        luaopen_icu_transliterator,
        luaopen_icu_spoof,
        luaopen_icu_char,
        luaopen_icu_bidi,
    };
    int base = lua_gettop(L);
    for (lua_CFunction open : openers) {
        open(L);
        lua_settop(L, base);
    }
    luaopen_icu_utf8(L);
    int utf8 = lua_gettop(L);
    for (lua_CFunction open : later_openers) {
        if (!open) continue;
        open(L);
        lua_settop(L, utf8);
    }
    return 1;
}

}  // namespace

// Opens everything, icu.ustring with a new pool (a host's first opening).
UW_EXPORT int luaopen(lua_State* L) { return open_all(L, luaopen_icu_ustring); }

// require "uniweave" (found in uniweave.so by its own name): everything, as
// luaopen, but a loaded icu.ustring is kept with its pool.
UW_EXPORT int luaopen_uniweave(lua_State* L) { return open_all(L, open_ustring_once); }
