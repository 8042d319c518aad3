// icu.ustring: case folding and title casing. Upvalues: 1 the ustring
// metatable, 2 the pool, 3 the state's case map cache (frame/casemap.h).
#include "frame/casemap.h"
#include "ustring/functions.h"
#include "ustring/ustring.h"

#include <unicode/ustring.h>

namespace uw::ustr {
namespace {

const int casemaps = lua_upvalueindex(3);

// Runs map over a source of n units through mapped_call and interns the outcome with push_units,
// leaving that ustring as the single return value; an ICU error goes back through soft_failure
// instead.
template <class Map>
int map_with(lua_State* L, int32_t n, Map map) {
    UErrorCode status = mapped_call<UChar>(
        L, n, [&](UChar* dest, int32_t cap, UErrorCode* st) { return map(dest, cap, st); },
        [&](const UChar* out, int32_t m) { push_units(L, out, static_cast<size_t>(m), mt, pool); });
    if (U_FAILURE(status)) return soft_failure(L, status);
    return 1;
}

}  // namespace

int fold(lua_State* L) {
    int32_t n;
    const UChar* s = check_ustring(L, 1, mt, &n);
    // Any value but nil and false selects the mappings for Turkic i: 'I' then folds to dotless
    // U+0131 and U+0130 to a plain 'i'.
    uint32_t options = lua_toboolean(L, 2) ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT;
    return map_with(L, n, [&](UChar* dest, int32_t cap, UErrorCode* st) {
        return u_strFoldCase(dest, cap, s, n, options, st);
    });
}

int title(lua_State* L) {
    int32_t n;
    const UChar* s = check_ustring(L, 1, mt, &n);
    // A value that is neither a string nor a number also gives null here, the same as nil.
    const char* locale = lua_isnoneornil(L, 2) ? nullptr : lua_tostring(L, 2);
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* csm = casemap_for(L, casemaps, locale, 0, &status);
    if (!csm) return soft_failure(L, status);
    return map_with(L, n, [&](UChar* dest, int32_t cap, UErrorCode* st) {
        return ucasemap_toTitle(csm, dest, cap, s, n, st);
    });
}

const luaL_Reg case_functions[] = {
    {"fold", fold},
    {"title", title},
    {nullptr, nullptr},
};

}  // namespace uw::ustr
