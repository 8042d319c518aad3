// The locale argument of a Lua function (see locale_name.h).
#include "frame/locale_name.h"

namespace uw {

// Reduces a Lua string or ustring to bytes for resolve_locale and gathers refusals in one flag, so
// a single raise at the end serves both.
const char* check_locale_arg(lua_State* L, int arg, int ustring_mt, uint32_t keywords, char out[locale_capacity]) {
    if (lua_isnoneornil(L, arg)) {
        resolve_default_locale(keywords, out);
        return out;
    }
    // Stays false for a ustring of locale_capacity units or more, which would overflow the ascii
    // buffer.
    bool ok = false;
    if (ustring_mt != 0) {
        text t = check_any_text(L, arg, ustring_mt);
        if (!t.is_ustring()) {
            ok = resolve_locale(t.bytes, static_cast<size_t>(t.len), keywords, out) >= 0;
        } else if (t.len < locale_capacity) {
            // A name is ASCII; other units make it ill-formed.
            char ascii[locale_capacity];
            // With "de" and then U+00E9, i stops at 2 while t.len is 3, so the name is refused.
            int32_t i = 0;
            for (; i < t.len && t.units[i] > 0 && t.units[i] < 0x80; ++i) ascii[i] = static_cast<char>(t.units[i]);
            ok = i == t.len && resolve_locale(ascii, static_cast<size_t>(i), keywords, out) >= 0;
        }
    } else {
        size_t n;
        const char* s = luaL_checklstring(L, arg, &n);
        // Length 0 is a success: the root locale's name is empty.
        ok = resolve_locale(s, n, keywords, out) >= 0;
    }
    if (!ok) luaL_argerror(L, arg, "invalid locale name");
    return out;
}

}  // namespace uw
