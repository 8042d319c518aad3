// Matching: match objects, match/gmatch on private copies, and the stateful
// matcher functions that drive a regex's own handle.
//
// Positions seen by scripts are 1-based inclusive ranges of UTF-16 code units;
// ICU's are 0-based with exclusive ends.
#include "regex/regex.h"

namespace uw::rx {

namespace {

// Groups whose positions fit on the C stack in push_match.
constexpr int32_t local_groups = 16;

void set_number(lua_State* L, int t, const char* key, lua_Integer v) {
    lua_pushstring(L, key);
    lua_pushinteger(L, v);
    lua_rawset(L, t);
}

// Group texts are made when a script first reads them (match_index): a match
// object and each capture entry carry their positions, and the text table
// maps them to the subject ustring, so that the text stays what it was
// whatever the regex does afterwards.
void record_subject(lua_State* L, int t, int text) {
    lua_pushvalue(L, t);
    lua_pushvalue(L, text);
    lua_rawset(L, texts);
}

}  // namespace

void push_match(lua_State* L, int regex, int text) {
    // Every position is read from the handle before anything is allocated, so
    // nothing a collection could do to the handle affects the result.
    URegularExpression* re = *slot(L, regex);
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = uregex_groupCount(re, &status);
    if (n < 0) n = 0;
    int32_t local[2 * (local_groups + 1)];
    int32_t* pos = local;
    bool scratch = n > local_groups;
    if (scratch) {
        pos = static_cast<int32_t*>(push_scratch(L, 2 * (static_cast<size_t>(n) + 1) * sizeof(int32_t)));
        re = check_regex(L, regex);
    }
    for (int32_t i = 0; i <= n; ++i) {
        status = U_ZERO_ERROR;
        pos[2 * i] = uregex_start(re, i, &status);
        status = U_ZERO_ERROR;
        pos[2 * i + 1] = uregex_end(re, i, &status);
    }
    const bool has_text = lua_type(L, text) == LUA_TUSERDATA;

    lua_createtable(L, n, 4);
    int t = lua_gettop(L);
    if (has_text) record_subject(L, t, text);
    set_number(L, t, "start", pos[0] + 1);
    set_number(L, t, "stop", pos[1]);
    for (int32_t i = 1; i <= n; ++i) {
        int32_t s = pos[2 * i], e = pos[2 * i + 1];
        if (e == -1) {
            lua_pushboolean(L, 0);
        } else {
            lua_createtable(L, 0, 3);
            int c = lua_gettop(L);
            set_number(L, c, "start", s + 1);
            set_number(L, c, "stop", e);
            if (has_text) record_subject(L, c, text);
            lua_pushvalue(L, match_mt);
            lua_setmetatable(L, c);
        }
        lua_rawseti(L, t, i);
    }
    lua_pushvalue(L, t);
    lua_rawseti(L, t, 0);
    lua_pushvalue(L, match_mt);
    lua_setmetatable(L, t);
    if (scratch) lua_remove(L, -2);
}

int match_index(lua_State* L) {
    if (lua_type(L, 2) != LUA_TSTRING || std::strcmp(lua_tostring(L, 2), "value") != 0) return 0;
    lua_settop(L, 2);
    lua_pushvalue(L, 1);
    lua_rawget(L, texts);
    if (lua_type(L, 3) != LUA_TUSERDATA) return 0;
    lua_pushliteral(L, "start");
    lua_rawget(L, 1);
    lua_pushliteral(L, "stop");
    lua_rawget(L, 1);
    if (!lua_isnumber(L, 4) || !lua_isnumber(L, 5)) return 0;
    int64_t s = to_int64(lua_tonumber(L, 4)) - 1, e = to_int64(lua_tonumber(L, 5));
    int32_t len = ustring_length(L, 3);
    if (s < 0 || e < s || e > len) s = e = 0;
    push_span(L, ustring_units(L, 3), len, static_cast<int32_t>(s), static_cast<int32_t>(e));
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -2);
    lua_rawset(L, 1);  // read once, then a plain field
    return 1;
}

int match(lua_State* L) {
    check_regex(L, 1);
    int32_t len;
    check_ustring(L, 2, ustring_mt, &len);
    lua_settop(L, 3);
    // The working copy lives in a userdata that nobody else sees, so that
    // it is closed even when building the match object runs out of memory.
    push_regex(L);
    int copy = lua_gettop(L);
    URegularExpression* re = check_regex(L, 1);
    UErrorCode status = U_ZERO_ERROR;
    URegularExpression* c = clone_regex(re, &status);
    *slot(L, copy) = c;
    if (U_FAILURE(status)) {
        close_regex(L, copy);
        hard_failure(L, status);
    }
    status = U_ZERO_ERROR;
    uregex_setText(c, ustring_units(L, 2), len, &status);
    if (U_SUCCESS(status) && lua_isnumber(L, 3))
        uregex_setRegion(c, to_int32(lua_tonumber(L, 3)), len, &status);
    bool found = U_SUCCESS(status) && watched(L, c, [&] { return uregex_find(c, -1, &status); });
    if (U_FAILURE(status)) {
        close_regex(L, copy);
        match_failure(L, status);
    }
    if (found)
        push_match(L, copy, 2);
    else
        lua_pushboolean(L, 0);
    close_regex(L, copy);
    return 1;
}

int gmatch(lua_State* L) {
    check_regex(L, 1);
    check_ustring(L, 2, ustring_mt);
    lua_settop(L, 2);
    lua_pushvalue(L, gmatch_iterator);
    push_regex(L);
    int copy = lua_gettop(L);
    URegularExpression* re = check_regex(L, 1);
    UErrorCode status = U_ZERO_ERROR;
    *slot(L, copy) = clone_regex(re, &status);
    if (U_FAILURE(status)) {
        close_regex(L, copy);
        hard_failure(L, status);
    }
    status = set_text(L, copy, 2);
    if (U_FAILURE(status)) {
        close_regex(L, copy);
        hard_failure(L, status);
    }
    return 2;
}

int gmatch_step(lua_State* L) {
    URegularExpression* re = check_regex(L, 1);
    UErrorCode status = U_ZERO_ERROR;
    if (watched(L, re, [&] { return uregex_findNext(re, &status); }) && U_SUCCESS(status)) {
        lua_settop(L, 1);
        lua_pushvalue(L, 1);
        lua_rawget(L, texts);
        push_match(L, 1, 2);
        return 1;
    }
    lua_pushnil(L);
    lua_setmetatable(L, 1);
    close_regex(L, 1);
    // Other failures end the iteration; an interrupted one raises.
    if (status == U_REGEX_STOPPED_BY_CALLER) raise_interrupted(L);
    return 0;
}

int text(lua_State* L) {
    check_regex(L, 1);
    if (lua_isnoneornil(L, 2)) {
        lua_pushvalue(L, 1);
        lua_rawget(L, texts);
        return 1;
    }
    check_ustring(L, 2, ustring_mt);
    UErrorCode status = set_text(L, 1, 2);
    if (U_FAILURE(status)) hard_failure(L, status);
    lua_settop(L, 1);
    return 1;
}

namespace {

// An optional 1-based position: absent or nil gives `absent`, a number gives
// its 32-bit value minus 1 (in 64 bits, so that nothing overflows).
int64_t opt_position(lua_State* L, int arg, int64_t absent) {
    if (lua_isnoneornil(L, arg)) return absent;
    if (!lua_isnumber(L, arg)) luaL_argerror(L, arg, "expecting number or nil");
    return static_cast<int64_t>(to_int32(lua_tonumber(L, arg))) - 1;
}

void check(lua_State* L, UErrorCode status) {
    if (U_FAILURE(status)) hard_failure(L, status);
}

}  // namespace

int bounds(lua_State* L) {
    URegularExpression* re = check_regex(L, 1);
    UErrorCode status = U_ZERO_ERROR;
    if (lua_isnoneornil(L, 2) && lua_isnoneornil(L, 3)) {
        int64_t s = uregex_regionStart64(re, &status);
        check(L, status);
        lua_pushinteger(L, static_cast<lua_Integer>(s + 1));
        status = U_ZERO_ERROR;
        int64_t e = uregex_regionEnd64(re, &status);
        check(L, status);
        lua_pushinteger(L, static_cast<lua_Integer>(e));
        return 2;
    }
    int64_t start;
    if (lua_isnoneornil(L, 2)) {
        start = uregex_regionStart64(re, &status);
        check(L, status);
    } else {
        start = opt_position(L, 2, 0);
    }
    int64_t limit;
    if (lua_isnoneornil(L, 3)) {
        status = U_ZERO_ERROR;
        limit = uregex_regionEnd64(re, &status);
        check(L, status);
    } else {
        // The inclusive 1-based end is ICU's exclusive 0-based limit.
        limit = opt_position(L, 3, 0) + 1;
    }
    // ICU stores a region outside the text even while it reports the error,
    // and later searches would then read past the subject: such a region is
    // refused here, with ICU's status, before ICU sees it.
    lua_pushvalue(L, 1);
    lua_rawget(L, texts);
    if (lua_type(L, -1) == LUA_TUSERDATA &&
        (start < 0 || start > limit || limit > ustring_length(L, -1)))
        hard_failure(L, U_ILLEGAL_ARGUMENT_ERROR);
    status = U_ZERO_ERROR;
    uregex_setRegion64(re, start, limit, &status);
    check(L, status);
    lua_settop(L, 1);
    return 1;
}

namespace {

using has_fn = UBool (*)(const URegularExpression*, UErrorCode*);
using use_fn = void (*)(URegularExpression*, UBool, UErrorCode*);

int bounds_mode(lua_State* L, has_fn has, use_fn use) {
    URegularExpression* re = check_regex(L, 1);
    UErrorCode status = U_ZERO_ERROR;
    if (lua_gettop(L) < 2) {
        lua_pushboolean(L, has(re, &status));
        check(L, status);
        return 1;
    }
    luaL_checktype(L, 2, LUA_TBOOLEAN);
    use(re, lua_toboolean(L, 2), &status);
    check(L, status);
    lua_settop(L, 1);
    return 1;
}

using test_fn = UBool (*)(URegularExpression*, int64_t, UErrorCode*);

int test(lua_State* L, test_fn fn) {
    URegularExpression* re = check_regex(L, 1);
    int64_t start = opt_position(L, 2, 0);
    if (lua_isnoneornil(L, 2)) start = -1;
    UErrorCode status = U_ZERO_ERROR;
    UBool r = watched(L, re, [&] { return fn(re, start, &status); });
    if (U_FAILURE(status)) match_failure(L, status);
    lua_pushboolean(L, r);
    return 1;
}

}  // namespace

int transparentbounds(lua_State* L) {
    return bounds_mode(L, uregex_hasTransparentBounds, uregex_useTransparentBounds);
}

int anchoringbounds(lua_State* L) {
    return bounds_mode(L, uregex_hasAnchoringBounds, uregex_useAnchoringBounds);
}

int matches(lua_State* L) { return test(L, uregex_matches64); }

int lookingat(lua_State* L) { return test(L, uregex_lookingAt64); }

int find(lua_State* L) {
    URegularExpression* re = check_regex(L, 1);
    UErrorCode status = U_ZERO_ERROR;
    UBool found;
    if (lua_isnoneornil(L, 2)) {
        found = watched(L, re, [&] { return uregex_findNext(re, &status); });
    } else {
        int64_t start = opt_position(L, 2, 0);
        found = watched(L, re, [&] { return uregex_find64(re, start, &status); });
    }
    if (U_FAILURE(status)) match_failure(L, status);
    lua_pushboolean(L, found);
    return 1;
}

int reset(lua_State* L) {
    URegularExpression* re = check_regex(L, 1);
    int32_t index = to_int32(luaL_checknumber(L, 2));
    UErrorCode status = U_ZERO_ERROR;
    uregex_reset(re, index, &status);
    check(L, status);
    return 0;
}

int value(lua_State* L) {
    URegularExpression* re = check_regex(L, 1);
    int32_t g = opt_int32(L, 2, 0);
    UErrorCode status = U_ZERO_ERROR;
    int32_t s = uregex_start(re, g, &status);
    if (U_FAILURE(status)) return soft_failure(L, status);
    int32_t e = uregex_end(re, g, &status);
    if (U_FAILURE(status)) return soft_failure(L, status);
    // The recorded subject is the text ICU points into.
    lua_pushvalue(L, 1);
    lua_rawget(L, texts);
    if (lua_type(L, -1) != LUA_TUSERDATA) return soft_failure(L, U_REGEX_INVALID_STATE);
    push_span(L, ustring_units(L, -1), ustring_length(L, -1), s, e);
    return 1;
}

int range(lua_State* L) {
    URegularExpression* re = check_regex(L, 1);
    int32_t g = opt_int32(L, 2, 0);
    UErrorCode status = U_ZERO_ERROR;
    int32_t s = uregex_start(re, g, &status);
    check(L, status);
    lua_pushinteger(L, static_cast<lua_Integer>(s) + 1);
    status = U_ZERO_ERROR;
    int32_t e = uregex_end(re, g, &status);
    check(L, status);
    lua_pushinteger(L, e);
    return 2;
}

}  // namespace uw::rx
