// replace and split.
#include "regex/regex.h"

#include <unicode/ustring.h>

namespace uw::rx {

namespace {

// A growable code-unit buffer held in a scratch userdata at a fixed stack
// slot: whatever error ends the call, the collector reclaims it.
struct out_buffer {
    lua_State* L;
    int slot;
    UChar* data;
    size_t len;
    size_t cap;
};

void grow(out_buffer& b, size_t more) {
    constexpr size_t max_units = INT32_MAX;  // the longest ustring ICU can take
    if (more > max_units - b.len) hard_failure(b.L, U_BUFFER_OVERFLOW_ERROR);
    size_t cap = b.cap * 2;
    if (cap < b.len + more) cap = b.len + more;
    if (cap < 64) cap = 64;
    if (cap > max_units) cap = max_units;
    auto* data = static_cast<UChar*>(push_scratch(b.L, cap * sizeof(UChar)));
    if (b.len) std::memcpy(data, b.data, b.len * sizeof(UChar));
    lua_replace(b.L, b.slot);
    b.data = data;
    b.cap = cap;
}

inline void reserve(out_buffer& b, size_t more) {
    if (more > b.cap - b.len) grow(b, more);
}

inline void append(out_buffer& b, const UChar* units, size_t n) {
    if (n == 0) return;
    reserve(b, n);
    std::memcpy(b.data + b.len, units, n * sizeof(UChar));
    b.len += n;
}

[[noreturn]] void changed(lua_State* L) {
    luaL_error(L, "regex changed during replace");
    for (;;) {}
}

bool is_digit(UChar c) { return c >= u'0' && c <= u'9'; }

// The handle of the regex whose slot is `s`, which a script may have closed
// while the call ran.
inline URegularExpression* live(lua_State* L, URegularExpression** s) {
    if (!*s) luaL_argerror(L, 1, "regex is closed");
    return *s;
}

// Appends replacement `r` (n units) with its group references expanded for
// the current match of the regex whose slot is `rs`, whose subject is
// `subject` (len units).
void expand(lua_State* L, out_buffer& b, URegularExpression** rs, const UChar* r, int32_t n,
            const UChar* subject, int32_t len) {
    int32_t i = 0;
    while (i < n) {
        const UChar* dollar = u_memchr(r + i, u'$', n - i);
        if (!dollar) {
            append(b, r + i, static_cast<size_t>(n - i));
            return;
        }
        int32_t d = static_cast<int32_t>(dollar - r);
        append(b, r + i, static_cast<size_t>(d - i));
        i = d + 1;
        if (i == n) return;
        if (!is_digit(r[i])) {
            append(b, r + i, 1);
            ++i;
            continue;
        }
        int32_t g = 0;
        for (; i < n && is_digit(r[i]); ++i) {
            int digit = r[i] - u'0';
            g = g > (INT32_MAX - digit) / 10 ? INT32_MAX : g * 10 + digit;
        }
        // The handle is fetched again: appending may have run the collector.
        URegularExpression* re = live(L, rs);
        UErrorCode status = U_ZERO_ERROR;
        int32_t s = uregex_start(re, g, &status);
        int32_t e = uregex_end(re, g, &status);
        if (status == U_INDEX_OUTOFBOUNDS_ERROR) luaL_error(L, "invalid capture index");
        if (U_FAILURE(status)) hard_failure(L, status);
        if (s == -1) continue;  // the group took no part in the match
        if (s < 0 || e < s || e > len) changed(L);
        append(b, subject + s, static_cast<size_t>(e - s));
    }
}

// Appends the replacement value on top of the stack (nil or false: the match
// itself) and pops it.
void take_value(lua_State* L, out_buffer& b, const UChar* subject, int32_t s, int32_t e) {
    if (!lua_toboolean(L, -1)) {
        append(b, subject + s, static_cast<size_t>(e - s));
    } else if (has_type(L, -1, ustring_mt)) {
        append(b, ustring_units(L, -1), static_cast<size_t>(ustring_length(L, -1)));
    } else {
        luaL_error(L, "replacement function/table must either yield a ustring or nil/false");
    }
    lua_pop(L, 1);
}

enum class form { function, table, expanding, plain };

}  // namespace

int replace(lua_State* L) {
    check_regex(L, 1);
    URegularExpression** rs = slot(L, 1);
    int32_t len;
    const UChar* subject = check_ustring(L, 2, ustring_mt, &len);
    lua_settop(L, 3);
    UErrorCode status = set_text(L, 1, 2);
    if (U_FAILURE(status)) hard_failure(L, status);

    form how;
    const UChar* r = nullptr;
    int32_t rlen = 0;
    if (lua_type(L, 3) == LUA_TFUNCTION) {
        how = form::function;
    } else if (lua_type(L, 3) == LUA_TTABLE) {
        how = form::table;
    } else if (has_type(L, 3, ustring_mt)) {
        r = ustring_units(L, 3);
        rlen = ustring_length(L, 3);
        how = u_memchr(r, u'$', rlen) ? form::expanding : form::plain;
    } else {
        return luaL_argerror(L, 3, "expecting ustring/table/function");
    }

    lua_pushnil(L);  // slot 4: the result buffer, made at the first match
    out_buffer b{L, 4, nullptr, 0, 0};
    int32_t p = 0;
    bool seen = false;
    hook_watch w = watch_hooks(L);
    URegularExpression* armed = nullptr;
    for (;;) {
        // Replacement functions and tables run script code, which may close
        // the regex or move its matcher: the handle is fetched anew for
        // every match and the match must lie in this subject after the last.
        URegularExpression* re = live(L, rs);
        if (re != armed) {
            arm(re, &w);
            armed = re;
        }
        status = U_ZERO_ERROR;
        UBool found = uregex_findNext(re, &status);
        int32_t s = 0, e = 0;
        if (U_SUCCESS(status) && found) s = uregex_start(re, 0, &status);
        if (U_SUCCESS(status) && found) e = uregex_end(re, 0, &status);
        if (U_FAILURE(status) || !found) {
            arm(re, nullptr);
            armed = nullptr;
        }
        if (U_FAILURE(status)) match_failure(L, status);
        if (!found) break;
        int32_t tlen = 0;
        const UChar* t = uregex_getText(re, &tlen, &status);
        if (U_FAILURE(status) || t != subject || tlen != len || s < p || e < s || e > len) {
            arm(re, nullptr);
            changed(L);
        }
        if (how == form::function || how == form::table) {
            arm(re, nullptr);  // script code runs next
            armed = nullptr;
        }
        if (!seen) reserve(b, static_cast<size_t>(len) + 16);
        append(b, subject + p, static_cast<size_t>(s - p));
        switch (how) {
            case form::expanding:
                expand(L, b, rs, r, rlen, subject, len);
                break;
            case form::plain:
                append(b, r, static_cast<size_t>(rlen));
                break;
            case form::function:
                lua_pushvalue(L, 3);
                push_match(L, 1, 2);
                lua_call(L, 1, 1);
                take_value(L, b, subject, s, e);
                w = watch_hooks(L);  // the function may have set a hook of its own
                break;
            case form::table:
                push_span(L, subject, len, s, e);
                lua_gettable(L, 3);
                take_value(L, b, subject, s, e);
                w = watch_hooks(L);
                break;
        }
        p = e;
        seen = true;
    }
    if (!seen) {
        lua_pushvalue(L, 2);
        return 1;
    }
    append(b, subject + p, static_cast<size_t>(len - p));
    push_units(L, b.data, b.len, ustring_mt, pool);
    return 1;
}

int split(lua_State* L) {
    check_regex(L, 1);
    int32_t len;
    const UChar* subject = check_ustring(L, 2, ustring_mt, &len);
    int32_t limit = opt_int32(L, 3, len < INT32_MAX ? len + 1 : INT32_MAX);
    lua_settop(L, 3);
    // The working copy lives in a userdata that no script can reach, so
    // that it is closed even when an allocation below fails.
    push_regex(L);
    URegularExpression* re = check_regex(L, 1);
    UErrorCode status = U_ZERO_ERROR;
    URegularExpression* c = clone_regex(re, &status);
    *slot(L, 4) = c;
    if (U_SUCCESS(status)) uregex_setText(c, subject, len, &status);
    if (U_FAILURE(status)) {
        close_regex(L, 4);
        hard_failure(L, status);
    }
    lua_newtable(L);
    int t = lua_gettop(L);
    int32_t p = 0;
    int64_t k = 0;
    // The copy is private: no script code runs on it, and it is closed
    // (never matched again) on every path, an error included.
    hook_watch w = watch_hooks(L);
    arm(c, &w);
    while (k != limit) {
        status = U_ZERO_ERROR;
        UBool found = uregex_findNext(c, &status);
        int32_t s = 0;
        if (U_SUCCESS(status) && found) s = uregex_start(c, 0, &status);
        if (U_FAILURE(status)) {
            close_regex(L, 4);
            match_failure(L, status);
        }
        if (!found) break;
        push_span(L, subject, len, p, s);
        lua_rawseti(L, t, static_cast<int>(k + 1));
        status = U_ZERO_ERROR;
        p = uregex_end(c, 0, &status);
        if (U_FAILURE(status)) {
            close_regex(L, 4);
            hard_failure(L, status);
        }
        ++k;
    }
    close_regex(L, 4);
    if (k == 0)
        lua_pushvalue(L, 2);
    else
        push_span(L, subject, len, p, len);
    lua_rawseti(L, t, static_cast<int>(k + 1));
    return 1;
}

}  // namespace uw::rx
