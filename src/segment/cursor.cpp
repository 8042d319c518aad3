// icu.segment cursors: the boundary after or before any position, for
// editors that move by one user-perceived character (or word, sentence,
// line-break segment) without walking the text (the work is in breaks.cpp).
#include "segment/segment.h"

namespace uw::seg {

namespace {

// next(s, i [, kind [, locale]]) and previous: positions are those of the
// text's type, a boundary numbered as the position of the piece after it
// (1 to len + 1). Any number is taken (truncated toward zero); positions
// before the text or after its end have answers too (1, len + 1) or none.
int cursor(lua_State* L, bool forward) {
    text t = check_any_text(L, 1, ustring_mt);
    int64_t i = check_integer(L, 2);
    kind k = opt_kind(L, 3);
    size_t locale_len;
    const char* locale = opt_locale(L, 4, &locale_len);
    // As a 0-based offset in [-1, len]; beyond the end, the end is the last
    // boundary and there is none after.
    int64_t p = i <= 0 ? -1 : i - 1;
    if (p > t.len) {
        if (forward)
            lua_pushnil(L);
        else
            lua_pushinteger(L, static_cast<lua_Integer>(t.len) + 1);
        return 1;
    }
    UErrorCode st = U_ZERO_ERROR;
    cache* c = the_cache(L);
    int32_t q = static_cast<int32_t>(p);
    int32_t e = forward ? boundary_following(c, k, locale, locale_len, t.bytes, t.units, t.len, q, &st)
                        : boundary_preceding(c, k, locale, locale_len, t.bytes, t.units, t.len, q, &st);
    if (e == -2) fail(L, st);
    if (e < 0)
        lua_pushnil(L);
    else
        lua_pushinteger(L, static_cast<lua_Integer>(e) + 1);
    return 1;
}

}  // namespace

int segment_next(lua_State* L) { return cursor(L, true); }
int segment_previous(lua_State* L) { return cursor(L, false); }

}  // namespace uw::seg
