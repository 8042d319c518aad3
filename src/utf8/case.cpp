// icu.utf8: case folding and title casing on the UTF-8 bytes themselves,
// through ICU's UTF-8 case maps. Upvalue 1: the state's case map cache
// (frame/casemap.h).
#include "frame/casemap.h"
#include "utf8/functions.h"

#include <unicode/utf8.h>

namespace uw::utf8 {
namespace {

const int casemaps = lua_upvalueindex(1);

// ICU's UTF-8 case maps pass ill-formed bytes through; these functions refuse
// them instead, as upper and lower do.
bool well_formed(const char* s, int32_t n, bool* ascii) {
    int32_t i = 0;
    *ascii = true;
    while (i < n) {
        if (n - i >= 8) {
            uint64_t w;
            std::memcpy(&w, s + i, 8);
            if (!(w & 0x8080808080808080ull)) {
                i += 8;
                continue;
            }
        }
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c < 0) return false;
        if (c >= 0x80) *ascii = false;
    }
    return true;
}

template <class Map>
int map_with(lua_State* L, int32_t n, Map map) {
    UErrorCode status = mapped_call<char>(
        L, n, [&](char* dest, int32_t cap, UErrorCode* st) { return map(dest, cap, st); },
        [&](const char* out, int32_t m) { lua_pushlstring(L, out, static_cast<size_t>(m)); });
    if (U_FAILURE(status)) return soft_failure(L, status);
    return 1;
}

}  // namespace

int fold(lua_State* L) {
    int32_t n;
    const char* s = check_text(L, 1, &n);
    bool turkic = lua_toboolean(L, 2) != 0;
    bool ascii;
    if (!well_formed(s, n, &ascii)) return soft_failure(L, U_INVALID_CHAR_FOUND);
    if (ascii && !turkic) {
        // Folding ASCII is lowering it (Turkic folding maps I to dotless i).
        char* out = static_cast<char*>(push_scratch(L, static_cast<size_t>(n)));
        for (int32_t k = 0; k < n; ++k) {
            char c = s[k];
            out[k] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        }
        lua_pushlstring(L, out, static_cast<size_t>(n));
        return 1;
    }
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* csm =
        casemap_for(L, casemaps, "", turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT, &status);
    if (!csm) return soft_failure(L, status);
    return map_with(L, n, [&](char* dest, int32_t cap, UErrorCode* st) {
        return ucasemap_utf8FoldCase(csm, dest, cap, s, n, st);
    });
}

int title(lua_State* L) {
    int32_t n;
    const char* s = check_text(L, 1, &n);
    const char* locale = lua_isnoneornil(L, 2) ? nullptr : lua_tostring(L, 2);
    bool ascii;
    if (!well_formed(s, n, &ascii)) return soft_failure(L, U_INVALID_CHAR_FOUND);
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* csm = casemap_for(L, casemaps, locale, 0, &status);
    if (!csm) return soft_failure(L, status);
    return map_with(L, n, [&](char* dest, int32_t cap, UErrorCode* st) {
        return ucasemap_utf8ToTitle(csm, dest, cap, s, n, st);
    });
}

const luaL_Reg case_functions[] = {
    {"fold", fold},
    {"title", title},
    {nullptr, nullptr},
};

}  // namespace uw::utf8
