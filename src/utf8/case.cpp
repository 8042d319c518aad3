// icu.utf8: case folding and title casing on the UTF-8 bytes themselves,
// through ICU's UTF-8 case maps. Upvalue 1: the state's case map cache
// (frame/casemap.h).
#include "frame/casemap.h"
#include "utf8/functions.h"

#include <cstring>

namespace uw::utf8 {
namespace {

const int casemaps = lua_upvalueindex(1);

// ICU's UTF-8 case maps pass ill-formed bytes through; these functions refuse
// them instead, as upper and lower do. The test accepts exactly what ICU's
// UTF-8 conversion accepts (no overlong forms, surrogates or values above
// U+10FFFF), runs of ASCII eight bytes at a time.
bool well_formed(const char* text, int32_t len, bool* ascii) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
    const size_t n = static_cast<size_t>(len);
    size_t i = 0;
    bool all_ascii = true;
    while (i < n) {
        while (n - i >= 8) {
            uint64_t w;
            std::memcpy(&w, s + i, 8);
            if (w & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= n) break;
        uint8_t b = s[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        all_ascii = false;
        if (b < 0xC2) return false;
        if (b < 0xE0) {
            if (n - i < 2 || (s[i + 1] & 0xC0) != 0x80) return false;
            i += 2;
        } else if (b < 0xF0) {
            if (n - i < 3) return false;
            uint8_t lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
            if (s[i + 1] < lo || s[i + 1] > hi || (s[i + 2] & 0xC0) != 0x80) return false;
            i += 3;
        } else if (b < 0xF5) {
            if (n - i < 4) return false;
            uint8_t lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
            if (s[i + 1] < lo || s[i + 1] > hi || (s[i + 2] & 0xC0) != 0x80 || (s[i + 3] & 0xC0) != 0x80)
                return false;
            i += 4;
        } else {
            return false;
        }
    }
    *ascii = all_ascii;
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
