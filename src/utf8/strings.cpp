// icu.utf8: the string functions over UTF-8 Lua strings.
//
// Texts are used in place. Positions (sub, codepoint) are those of ICU's UTF-8
// character iterator: UTF-16 code units, an ill-formed sequence counting as
// one (it reads as U+FFFD); u8_cursor walks them the same way.
#include "utf8/functions.h"

#include "pattern/cursor.h"
#include "utf8/compare.h"
#include "utf8/positions.h"
#include "ustring/unescape.h"

#include <unicode/casemap.h>
#include <unicode/uloc.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <unicode/ustring.h>

namespace uw::utf8 {
namespace {

using cursor = pattern::u8_cursor<false>;

inline bool is_continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

bool all_ascii(const char* s, int32_t n) {
    int32_t i = 0;
    for (; n - i >= 8; i += 8) {
        uint64_t w;
        std::memcpy(&w, s + i, 8);
        if (w & 0x8080808080808080ull) return false;
    }
    for (; i < n; ++i)
        if (static_cast<uint8_t>(s[i]) >= 0x80) return false;
    return true;
}

int compare_args(lua_State* L) {
    int32_t an, bn;
    const char* a = check_text(L, 1, &an);
    const char* b = check_text(L, 2, &bn);
    return compare(a, an, b, bn);
}

// Whether the case mapping of ASCII text under this locale is ASCII's own:
// only Turkish, Azeri and Lithuanian map ASCII letters differently.
bool plain_ascii_casing(const char* locale) {
    char lang[16];
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = uloc_getLanguage(locale ? locale : uloc_getDefault(), lang, sizeof lang, &status);
    if (U_FAILURE(status) || n >= static_cast<int32_t>(sizeof lang)) return false;
    lang[n] = 0;
    static const char* const special[] = {"tr", "tur", "az", "aze", "lt", "lit"};
    for (const char* sp : special)
        if (std::strcmp(lang, sp) == 0) return false;
    return true;
}

// The upper case of a short well-formed text through UTF-16, all on the C
// stack: ICU maps UTF-16 to upper case faster than UTF-8, by enough to pay
// for the two conversions while no memory has to be taken for them. False
// (nothing pushed) when the buffers are too small.
bool upper_on_stack(lua_State* L, const char* s, int32_t n, const char* locale) {
    UChar units[512], mapped[768];
    char out[2304];
    UErrorCode status = U_ZERO_ERROR;
    int32_t un = 0, on = 0;
    u_strFromUTF8(units, 512, &un, s, n, &status);
    if (U_FAILURE(status) || un > 512) return false;
    int32_t mn = u_strToUpper(mapped, 768, units, un, locale, &status);
    if (U_FAILURE(status) || mn > 768) return false;
    u_strToUTF8(out, sizeof out, &on, mapped, mn, &status);
    if (U_FAILURE(status) || on > static_cast<int32_t>(sizeof out)) return false;
    lua_pushlstring(L, out, static_cast<size_t>(on));
    return true;
}

int case_map(lua_State* L, bool upper) {
    int32_t n;
    const char* s = check_text(L, 1, &n);
    const char* locale = lua_isnoneornil(L, 2) ? nullptr : lua_tolstring(L, 2, nullptr);
    if (all_ascii(s, n) && plain_ascii_casing(locale)) {
        luaL_Buffer b;
        luaL_buffinit(L, &b);
        int32_t i = 0;
        while (i < n) {
            char* out = luaL_prepbuffer(&b);
            int32_t k = n - i < LUAL_BUFFERSIZE ? n - i : LUAL_BUFFERSIZE;
            for (int32_t m = 0; m < k; ++m) {
                char c = s[i + m];
                if (upper) {
                    out[m] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
                } else {
                    out[m] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
                }
            }
            luaL_addsize(&b, k);
            i += k;
        }
        luaL_pushresult(&b);
        return 1;
    }
    // ICU's UTF-8 case mapping, in one pass (short texts in upper case go
    // through UTF-16 on the stack, see upper_on_stack). It copies ill-formed
    // bytes through; those fail here, as converting them to UTF-16 does.
    if (!pattern::utf8_well_formed(reinterpret_cast<const uint8_t*>(s), n))
        return soft_failure(L, U_INVALID_CHAR_FOUND);
    if (upper && n <= 512 && upper_on_stack(L, s, n, locale)) return 1;
    auto map = [&](char* dest, int32_t cap, UErrorCode* st) {
        return upper ? icu::CaseMap::utf8ToUpper(locale, 0, s, n, dest, cap, nullptr, *st)
                     : icu::CaseMap::utf8ToLower(locale, 0, s, n, dest, cap, nullptr, *st);
    };
    // Room for the usual growth first (a mapped text is rarely more than a
    // little longer), the exact size when that was not enough.
    char local[1024];
    char* dest = local;
    size_t cap = sizeof local;
    size_t guess = static_cast<size_t>(n) + static_cast<size_t>(n) / 8 + 64;
    bool scratch = guess > cap && guess <= static_cast<size_t>(INT32_MAX);
    if (scratch) {
        dest = static_cast<char*>(push_scratch(L, guess));
        cap = guess;
    }
    UErrorCode status = U_ZERO_ERROR;
    int32_t m = map(dest, static_cast<int32_t>(cap), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && m > 0) {
        if (scratch) lua_pop(L, 1);
        dest = static_cast<char*>(push_scratch(L, static_cast<size_t>(m)));
        scratch = true;
        status = U_ZERO_ERROR;
        m = map(dest, m, &status);
    }
    if (U_FAILURE(status)) {
        if (scratch) lua_pop(L, 1);
        return soft_failure(L, status);
    }
    lua_pushlstring(L, dest, static_cast<size_t>(m));
    if (scratch) lua_remove(L, -2);
    return 1;
}

}  // namespace

int unescape(lua_State* L) {
    size_t size;
    const char* s = luaL_checklstring(L, 1, &size);
    // Only the bytes before the first zero byte take part.
    int32_t n = static_cast<int32_t>(std::strlen(s));
    UChar local[256];
    UChar* units = local;
    if (n > 256) units = static_cast<UChar*>(push_scratch(L, static_cast<size_t>(n) * sizeof(UChar)));
    int32_t m = unescape_units(s, n, units);
    // A lone surrogate has no UTF-8 form: u_strToUTF8 fails on it.
    UErrorCode status = sized_call<char>(
        L,
        [&](char* dest, int32_t cap, UErrorCode* st) {
            int32_t len = 0;
            u_strToUTF8(dest, cap, &len, units, m, st);
            return len;
        },
        [&](const char* out, int32_t on) { lua_pushlstring(L, out, static_cast<size_t>(on)); });
    if (U_FAILURE(status)) return soft_failure(L, status);
    return 1;
}

int lessthan(lua_State* L) {
    lua_pushboolean(L, compare_args(L) < 0);
    return 1;
}

int lessorequal(lua_State* L) {
    lua_pushboolean(L, compare_args(L) <= 0);
    return 1;
}

int equals(lua_State* L) {
    lua_pushboolean(L, compare_args(L) == 0);
    return 1;
}

namespace {

inline uint64_t load8(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// The continuation bytes among the 8 bytes of w, without a popcount
// instruction: their top bits (10) leave one bit per byte, summed by the
// multiplication into the top byte.
inline size_t continuations8(uint64_t w) {
    uint64_t x = (w & ~(w << 1) & 0x8080808080808080ull) >> 7;
    return static_cast<size_t>((x * 0x0101010101010101ull) >> 56);
}

}  // namespace

size_t count_chars(const char* s, size_t n) {
    size_t count = n, i = 0;
#ifdef __SSE2__
    // Continuation bytes are the signed bytes below -64 (0x80 to 0xBF).
    const __m128i limit = _mm_set1_epi8(-64);
    while (n - i >= 16) {
        __m128i acc = _mm_setzero_si128();
        size_t blocks = (n - i) / 16;
        if (blocks > 255) blocks = 255;
        for (size_t k = 0; k < blocks; ++k, i += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            acc = _mm_sub_epi8(acc, _mm_cmplt_epi8(v, limit));
        }
        __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
        count -= static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
    }
#endif
    for (; n - i >= 16; i += 8) count -= continuations8(load8(s + i));
    // The rest, fewer than 16 bytes, by words that end at the end of the
    // text, their bytes counted before shifted out: no loop whose length
    // varies with the text (lines of random lengths would mispredict it).
    size_t r = n - i;
    if (r >= 8) {
        count -= continuations8(load8(s + i));
        i += 8;
        r -= 8;
    }
    if (r > 0) {
        if (n >= 8) {
            count -= continuations8(load8(s + n - 8) >> (8 * (8 - r)));
        } else {
            for (; i < n; ++i)
                if (is_continuation(static_cast<uint8_t>(s[i]))) --count;
        }
    }
    return count;
}

int len(lua_State* L) {
    size_t n;
    const char* s = luaL_checklstring(L, 1, &n);
    lua_pushinteger(L, static_cast<lua_Integer>(count_chars(s, n)));
    return 1;
}

int rep(lua_State* L) {
    size_t l;
    const char* s = luaL_checklstring(L, 1, &l);
    int32_t k = to_int32(luaL_checknumber(L, 2));
    if (k < 1 || l == 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    if (l > (static_cast<size_t>(PTRDIFF_MAX) / 2) / static_cast<size_t>(k))
        return luaL_error(L, "resulting string too large");
    size_t total = l * static_cast<size_t>(k);
    char* out = static_cast<char*>(push_scratch(L, total));
    std::memcpy(out, s, l);
    size_t done = l;
    while (done < total) {
        size_t m = done <= total - done ? done : total - done;
        std::memcpy(out + done, out, m);
        done += m;
    }
    lua_pushlstring(L, out, total);
    return 1;
}

namespace {

// Whether a seek to position i may go far: from the start or, for negative
// positions, from the end.
inline bool far(int32_t i) { return i > near_start || i < -near_start; }

// Whether a seek to positions i and j of a text of n bytes asks for the
// text's position index (short texts and positions near either end are walked).
bool wants_index(int32_t n, int32_t i, int32_t j) { return n >= indexed_from && (far(i) || far(j)); }

// Gives the cursor the string's position index when a seek may go far.
void index_for(lua_State* L, cursor& c, const char* s, int32_t n, int32_t i, int32_t j) {
    if (!wants_index(n, i, j)) return;
    if (pattern::utf8_index* ix = push_index(L, 1, s, n, lua_upvalueindex(1))) c.use_index(ix);
}

// The same without the Lua API, from the cache's control block: false when
// the index is wanted but not made yet.
bool cached_index_for(void* control, cursor& c, const char* s, int32_t n, int32_t i, int32_t j) {
    if (!wants_index(n, i, j)) return true;
    bool missing;
    if (pattern::utf8_index* ix = cached_index(control, s, n, &missing)) {
        c.use_index(ix);
        return true;
    }
    return !missing;
}

// The start of sub and codepoint: the position i (negative: from the end),
// stepped to as the iterator's next() would from the start. False when the
// text ends before it.
bool seek_first(cursor& c, int32_t i) {
    if (i < 0) {
        c.seek_from_limit(i);
        return true;
    }
    int32_t k = i > 0 ? i - 1 : 0;
    c.seek_index(k);
    return c.sought() >= k;
}

// The bytes [*start, *end) that sub(s, i, j) gives, j not 0, the cursor
// given its index; false for the empty string.
bool sub_bytes(cursor& c, int32_t i, int32_t j, int32_t* start, int32_t* end) {
    // The start first, so that the end is found from it when the index is used.
    if (!seek_first(c, i)) return false;
    *start = c.byte_offset();
    if (j < 0) {
        if (!c.seek_back(-static_cast<int64_t>(j) - 1)) return false;
    } else {
        c.seek_index(j);
    }
    *end = c.byte_offset();
    return *start <= *end;
}

// The units codepoint(s, i, j) gives, j not 0, the cursor given its index:
// their number, the cursor left at the first; *walked the bytes the seeks
// walked.
int codepoint_units(cursor& c, int32_t i, int32_t j, int64_t* walked) {
    bool found = seek_first(c, i);
    cursor first = c;
    if (found) {
        if (j < 0) {
            found = c.seek_back(-static_cast<int64_t>(j));
        } else {
            c.seek_index(j - 1);
        }
    }
    *walked = c.walked();
    if (!found) return 0;
    const uint32_t last = cursor::raw(c.save()) / 2;
    cursor probe = first;
    int count = 0;
    while (cursor::raw(probe.save()) / 2 <= last && probe.unit_next() >= 0) ++count;
    c = first;
    return count;
}

}  // namespace

int sub(lua_State* L) {
    int32_t n;
    const char* s = check_text(L, 1, &n);
    int32_t i = opt_int32(L, 2, 1);
    int32_t j = opt_int32(L, 3, -1);
    lua_settop(L, 1);
    if (j == 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    cursor c(s, n);
    index_for(L, c, s, n, i, j);
    int32_t start, end;
    bool some = sub_bytes(c, i, j, &start, &end);
    count_walked(L, c.walked());
    if (!some) {
        lua_pushliteral(L, "");
    } else {
        lua_pushlstring(L, s + start, static_cast<size_t>(end - start));
    }
    return 1;
}

int32_t sub_range(void* control, const char* s, int32_t n, double i, double j, int32_t* out) {
    int32_t ii = to_int32(i), jj = to_int32(j);
    if (jj == 0) return 0;
    cursor c(s, n);
    if (!cached_index_for(control, c, s, n, ii, jj)) return -1;
    bool some = sub_bytes(c, ii, jj, &out[0], &out[1]);
    count_walked(control, c.walked());
    return some ? 1 : 0;
}

int reverse(lua_State* L) {
    size_t n;
    const char* s = luaL_checklstring(L, 1, &n);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    size_t end = n;
    while (end > 0) {
        size_t start = end - 1;
        // A character is its lead byte and the continuation bytes after it; a
        // run of continuation bytes at the very start is a group of its own.
        while (start > 0 && is_continuation(static_cast<uint8_t>(s[start]))) --start;
        for (size_t k = start; k < end; ++k) luaL_addchar(&b, s[k]);
        end = start;
    }
    luaL_pushresult(&b);
    return 1;
}

int upper(lua_State* L) { return case_map(L, true); }
int lower(lua_State* L) { return case_map(L, false); }

int codepoint(lua_State* L) {
    int32_t n;
    const char* s = check_text(L, 1, &n);
    int32_t i = opt_int32(L, 2, 1);
    int32_t j = opt_int32(L, 3, i);
    lua_settop(L, 1);
    if (j == 0) return 0;
    cursor c(s, n);
    index_for(L, c, s, n, i, j);
    // Counted first, so that the stack is grown once and only as far as needed.
    int64_t walked;
    int count = codepoint_units(c, i, j, &walked);
    count_walked(L, walked);
    luaL_checkstack(L, count, "string slice too long");
    for (int k = 0; k < count; ++k) lua_pushinteger(L, c.unit_next());
    return count;
}

int32_t codepoint_at(void* control, const char* s, int32_t n, double i) {
    int32_t ii = to_int32(i);
    if (ii == 0) return -1;
    cursor c(s, n);
    if (!cached_index_for(control, c, s, n, ii, ii)) return -2;
    int64_t walked;
    int count = codepoint_units(c, ii, ii, &walked);
    count_walked(control, walked);
    if (count == 0) return -1;
    if (count > 1) return -2;
    return c.unit_next();
}

int char_(lua_State* L) {
    int top = lua_gettop(L);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int m = 1; m <= top; ++m) {
        int32_t c = to_int32(luaL_checknumber(L, m));
        if (c < 0) luaL_argerror(L, m, "expecting positive number");
        if (c > 0x10FFFF) luaL_argerror(L, m, "invalid codepoint");
        if (c < 0x80) {
            luaL_addchar(&b, static_cast<char>(c));
        } else if (c < 0x800) {
            luaL_addchar(&b, static_cast<char>(0xC0 | (c >> 6)));
            luaL_addchar(&b, static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            luaL_addchar(&b, static_cast<char>(0xE0 | (c >> 12)));
            luaL_addchar(&b, static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            luaL_addchar(&b, static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            luaL_addchar(&b, static_cast<char>(0xF0 | (c >> 18)));
            luaL_addchar(&b, static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            luaL_addchar(&b, static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            luaL_addchar(&b, static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    luaL_pushresult(&b);
    return 1;
}

}  // namespace uw::utf8
