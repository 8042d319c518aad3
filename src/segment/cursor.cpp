// icu.segment cursors: the boundary after or before any position, for
// editors that move by one user-perceived character (or word, sentence,
// line-break segment) without walking the text.
//
// For grapheme clusters most answers need no iterator: whether an offset is
// a boundary can often be told from the two characters around it (the same
// reasoning as cluster_end's in segment.h), and from a boundary the end of
// its cluster follows. Elsewhere the iterator's following and preceding
// answer from the neighbourhood of the offset. Either way the cost does not
// depend on the length of the text.
#include "segment/segment.h"

namespace uw::seg {

namespace {

// Whether offset p is the start of a code point (or the end of the text).
// ICU's UTF-8 UText moves an offset inside a sequence (a maximal well-formed
// prefix) to its start; so does U8_SET_CP_START.
inline bool at_code_point(const unsigned char* s, int32_t p, int32_t n) {
    if (p >= n) return true;
    int32_t q = p;
    U8_SET_CP_START(s, 0, q);
    return q == p;
}

inline bool at_code_point(const UChar* s, int32_t p, int32_t n) {
    if (p >= n) return true;
    int32_t q = p;
    U16_SET_CP_START(s, 0, q);
    return q == p;
}

// The end of the code point that holds offset p.
inline int32_t code_point_end(const unsigned char* s, int32_t p, int32_t n) {
    U8_SET_CP_START(s, 0, p);
    U8_FWD_1(s, p, n);
    return p;
}

inline int32_t code_point_end(const UChar* s, int32_t p, int32_t n) {
    U16_SET_CP_START(s, 0, p);
    U16_FWD_1(s, p, n);
    return p;
}

inline UChar32 previous_code_point(const unsigned char* s, int32_t* i) {
    UChar32 c;
    U8_PREV_OR_FFFD(s, 0, *i, c);
    return c;
}

inline UChar32 previous_code_point(const UChar* s, int32_t* i) {
    UChar32 c;
    U16_PREV(s, 0, *i, c);
    return c;
}

// True when there is surely a cluster boundary between a and b (adjacent
// code points); false when only the rules in context can tell.
inline bool surely_breaks(cache* k, UChar32 a, UChar32 b) {
    int32_t left = cluster_break(k, a);
    if (left == U_GCB_CR) return b != '\n';
    if (left == U_GCB_CONTROL || left == U_GCB_LF) return true;
    int32_t right = cluster_break(k, b);
    if (right == U_GCB_CONTROL || right == U_GCB_CR || right == U_GCB_LF) return true;
    return left == U_GCB_OTHER && right == U_GCB_OTHER;
}

// True when offset p (a code point start inside the text, p > 0) is surely a
// cluster boundary.
template <class Unit>
bool surely_boundary(cache* k, const Unit* s, int32_t p, int32_t n) {
    uint32_t u = static_cast<std::make_unsigned_t<Unit>>(s[p]);
    uint32_t v = static_cast<std::make_unsigned_t<Unit>>(s[p - 1]);
    if (u < 0x80 && v < 0x80) return !(v == '\r' && u == '\n');
    int32_t q = p, r = p;
    UChar32 before = previous_code_point(s, &q);
    UChar32 after = next_code_point(s, &r, n);
    return surely_breaks(k, before, after);
}

// Readies b's iterator; false with the status on failure.
bool iterator_of(cache* c, breaker* b, UErrorCode* status) { return b->at >= 0 || ready(c, b, status); }

template <class Unit>
int32_t following_in(cache* c, breaker* b, const Unit* s, int32_t p, UErrorCode* status) {
    const int32_t n = b->len;
    if (p < 0) return 0;
    if (p >= n) return -1;
    if (b->kd == k_grapheme && at_code_point(s, p, n) && (p == 0 || surely_boundary(c, s, p, n))) {
        int32_t e = next_cluster(c, b, p, status);
        return e < 0 ? -2 : e;
    }
    if (!iterator_of(c, b, status)) return -2;
    // ICU moves an offset inside a code point to its start first; the first
    // boundary after that start is after p as well.
    int32_t e = ubrk_following(b->bi, p);
    if (e == UBRK_DONE || e <= p) e = n;
    b->at = e;
    return e;
}

template <class Unit>
int32_t preceding_in(cache* c, breaker* b, const Unit* s, int32_t p, UErrorCode* status) {
    const int32_t n = b->len;
    if (p <= 0) return -1;
    if (p > n) return n;
    bool whole = at_code_point(s, p, n);
    if (b->kd == k_grapheme && whole) {
        int32_t q = p;
        previous_code_point(s, &q);
        if (q == 0 || surely_boundary(c, s, q, n)) return q;
    }
    if (!iterator_of(c, b, status)) return -2;
    // Inside a code point no boundary lies between its start and p: ask for
    // the last one before its end (ICU would move p back to its start and
    // answer the one before that).
    int32_t from = whole ? p : code_point_end(s, p, n);
    int32_t e = ubrk_preceding(b->bi, from);
    if (e == UBRK_DONE || e < 0 || e >= p) e = 0;
    b->at = e;
    return e;
}

}  // namespace

int32_t boundary_following(cache* c, kind k, const char* locale, const char* bytes, const UChar* units,
                           int32_t len, int32_t p, UErrorCode* status) {
    breaker b;
    init_breaker(&b, k, locale, text{bytes, units, len, units != nullptr});
    int32_t e = units ? following_in(c, &b, units, p, status)
                      : following_in(c, &b, reinterpret_cast<const unsigned char*>(bytes), p, status);
    if (e == -2)
        discard(&b);
    else
        release(c, &b);
    return e;
}

int32_t boundary_preceding(cache* c, kind k, const char* locale, const char* bytes, const UChar* units,
                           int32_t len, int32_t p, UErrorCode* status) {
    breaker b;
    init_breaker(&b, k, locale, text{bytes, units, len, units != nullptr});
    int32_t e = units ? preceding_in(c, &b, units, p, status)
                      : preceding_in(c, &b, reinterpret_cast<const unsigned char*>(bytes), p, status);
    if (e == -2)
        discard(&b);
    else
        release(c, &b);
    return e;
}

bool ends_hard(const breaker& b, int32_t i, int32_t j) {
    if (j <= i) return false;
    UChar32 c;
    if (b.units) {
        U16_PREV(b.units, i, j, c);
    } else {
        U8_PREV_OR_FFFD(reinterpret_cast<const uint8_t*>(b.bytes), i, j, c);
    }
    if (c < 0x80) return c == '\n' || c == '\r' || c == 0x0B || c == 0x0C;
    switch (u_getIntPropertyValue(c, UCHAR_LINE_BREAK)) {
        case U_LB_MANDATORY_BREAK:
        case U_LB_CARRIAGE_RETURN:
        case U_LB_LINE_FEED:
        case U_LB_NEXT_LINE:
            return true;
        default:
            return false;
    }
}

namespace {

// next(s, i [, kind [, locale]]) and previous: positions are those of the
// text's type, a boundary numbered as the position of the piece after it
// (1 to len + 1). Any number is taken (truncated toward zero); positions
// before the text or after its end have answers too (1, len + 1) or none.
int cursor(lua_State* L, bool forward) {
    text t = check_any_text(L, 1, ustring_mt);
    int64_t i = check_integer(L, 2);
    kind k = opt_kind(L, 3);
    const char* locale = opt_locale(L, 4);
    // As a 0-based offset in [-1, len]; beyond the end, the end is the last
    // boundary and there is none after.
    int64_t p = i - 1;
    if (p < -1) p = -1;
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
    int32_t e = forward ? boundary_following(c, k, locale, t.bytes, t.units, t.len, q, &st)
                        : boundary_preceding(c, k, locale, t.bytes, t.units, t.len, q, &st);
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
