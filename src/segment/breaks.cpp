// icu.segment's plain C work, which never calls into Lua: the per-state
// cache of break iterators, breakers, cursors and cluster counts. A front
// that calls these directly (through LuaJIT's FFI) gets the results of the
// Lua functions; see segment.h.
//
// Cursors: for grapheme clusters most answers need no iterator. Whether an
// offset is a boundary can often be told from the two characters around it
// (the same reasoning as cluster_end's in segment.h), and from a boundary the
// end of its cluster follows. Elsewhere the iterator's following and
// preceding answer from the neighbourhood of the offset. Either way the cost
// does not depend on the length of the text.
#include "segment/segment.h"

#include <unicode/uloc.h>

namespace uw::seg {

namespace {

const UBreakIteratorType iterator_types[] = {UBRK_CHARACTER, UBRK_WORD, UBRK_SENTENCE, UBRK_LINE};

bool same_key(const key& a, const key& b) { return a.k == b.k && std::strcmp(a.locale, b.locale) == 0; }

void remove_slot(cache* c, int i) {
    for (int j = i; j + 1 < c->count; ++j) {
        c->bi[j] = c->bi[j + 1];
        c->keys[j] = c->keys[j + 1];
    }
    --c->count;
}

// The key of a breaker: its kind and its locale resolved (ICU's default
// locale for none), so that the names ubrk_open sees are a fixed set.
void set_key(cache* c, kind k, const char* name, size_t len, key* out) {
    out->k = k;
    if (!name) {
        name = uloc_getDefault();
        len = std::strlen(name);
    }
    if (resolve_locale(&c->names, name, len, lk_for_breaks, out->locale) < 0) out->locale[0] = '\0';
}

}  // namespace

void init_cache(cache* c) {
    c->count = 0;
    c->closed = false;
    UText blank = UTEXT_INITIALIZER;
    c->text = blank;
    for (int i = 0; i < cache::props_size; ++i) c->prop_keys[i] = -1;
    std::memset(&c->names, 0, sizeof c->names);
}

void close_cache(cache* c) {
    if (c->closed) return;
    for (int i = 0; i < c->count; ++i) ubrk_close(c->bi[i]);
    c->count = 0;
    c->closed = true;
    utext_close(&c->text);
}

UBreakIterator* take(cache* c, const key& k, UErrorCode* status) {
    for (int i = c->count - 1; i >= 0; --i) {
        if (same_key(c->keys[i], k)) {
            UBreakIterator* bi = c->bi[i];
            remove_slot(c, i);
            return bi;
        }
    }
    if (!icu_has_room()) {
        *status = U_MEMORY_ALLOCATION_ERROR;
        return nullptr;
    }
    UBreakIteratorType type = iterator_types[k.k];
    UErrorCode st = U_ZERO_ERROR;
    UBreakIterator* bi = ubrk_open(type, k.locale, nullptr, 0, &st);
    if (U_FAILURE(st)) {
        if (bi) ubrk_close(bi);
        st = U_ZERO_ERROR;
        bi = ubrk_open(type, "", nullptr, 0, &st);
        if (U_FAILURE(st)) {
            if (bi) ubrk_close(bi);
            *status = st;
            return nullptr;
        }
    }
    return bi;
}

void give_back(cache* c, const key& k, UBreakIterator* bi) {
    if (c->closed) {
        ubrk_close(bi);
        return;
    }
    if (c->count == cache::capacity) {
        ubrk_close(c->bi[0]);
        remove_slot(c, 0);
    }
    c->bi[c->count] = bi;
    c->keys[c->count] = k;
    ++c->count;
}

void init_breaker(breaker* b, kind k, const char* locale, size_t locale_len, const text& t) {
    b->bi = nullptr;
    b->kd = k;
    b->locale = locale;
    b->locale_len = locale_len;
    b->bytes = t.bytes;
    b->units = t.units;
    b->len = t.len;
    b->at = -1;
}

bool ready(cache* c, breaker* b, UErrorCode* status) {
    if (!b->bi) {
        set_key(c, b->kd, b->locale, b->locale_len, &b->k);
        b->bi = take(c, b->k, status);
        if (!b->bi) return false;
    }
    UErrorCode st = U_ZERO_ERROR;
    if (b->units) {
        ubrk_setText(b->bi, b->units, b->len, &st);
    } else if (!c->closed) {
        utext_openUTF8(&c->text, b->bytes, b->len, &st);
        ubrk_setUText(b->bi, &c->text, &st);
    } else {
        UText ut = UTEXT_INITIALIZER;
        utext_openUTF8(&ut, b->bytes, b->len, &st);
        ubrk_setUText(b->bi, &ut, &st);
        utext_close(&ut);
    }
    if (U_FAILURE(st)) {
        *status = st;
        return false;
    }
    b->at = 0;
    return true;
}

void release(cache* c, breaker* b) {
    if (b->bi) give_back(c, b->k, b->bi);
    b->bi = nullptr;
    b->at = -1;
}

void discard(breaker* b) {
    if (b->bi) ubrk_close(b->bi);
    b->bi = nullptr;
    b->at = -1;
}

int32_t boundary_after(cache* c, breaker* b, int32_t p, UErrorCode* status) {
    if (b->at < 0 && !ready(c, b, status)) return -1;
    int32_t e = b->at == p ? ubrk_next(b->bi) : ubrk_following(b->bi, p);
    if (e == UBRK_DONE || e <= p) e = b->len;
    b->at = e;
    return e;
}

int64_t count_clusters(cache* c, const char* locale, size_t locale_len, const char* bytes, const UChar* units,
                       int32_t len, UErrorCode* status) {
    breaker b;
    init_breaker(&b, k_grapheme, locale, locale_len, text{bytes, units, len, units != nullptr});
    int64_t count = 0;
    for (int32_t p = 0; p < len; ++count) {
        p = next_cluster(c, &b, p, status);
        if (p < 0) {
            discard(&b);
            return -1;
        }
    }
    release(c, &b);
    return count;
}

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
    return pair_break(k, cluster_break(k, before), after, cluster_break(k, after)) > 0;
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

// The boundary after (forward) or before p, with an iterator of the cache.
int32_t boundary_near(cache* c, kind k, const char* locale, size_t locale_len, const char* bytes,
                      const UChar* units, int32_t len, int32_t p, bool forward, UErrorCode* status) {
    breaker b;
    init_breaker(&b, k, locale, locale_len, text{bytes, units, len, units != nullptr});
    const auto* u8 = reinterpret_cast<const unsigned char*>(bytes);
    int32_t e = forward ? (units ? following_in(c, &b, units, p, status) : following_in(c, &b, u8, p, status))
                        : (units ? preceding_in(c, &b, units, p, status) : preceding_in(c, &b, u8, p, status));
    if (e == -2)
        discard(&b);
    else
        release(c, &b);
    return e;
}

}  // namespace

int32_t boundary_following(cache* c, kind k, const char* locale, size_t locale_len, const char* bytes,
                           const UChar* units, int32_t len, int32_t p, UErrorCode* status) {
    return boundary_near(c, k, locale, locale_len, bytes, units, len, p, true, status);
}

int32_t boundary_preceding(cache* c, kind k, const char* locale, size_t locale_len, const char* bytes,
                           const UChar* units, int32_t len, int32_t p, UErrorCode* status) {
    return boundary_near(c, k, locale, locale_len, bytes, units, len, p, false, status);
}

int32_t cluster_following(cache* c, const char* locale, size_t locale_len, const char* bytes,
                          const UChar* units, int32_t len, int32_t p, UErrorCode* status) {
    if (p < 0) p = 0;
    if (p >= len) return -1;
    breaker b;
    init_breaker(&b, k_grapheme, locale, locale_len, text{bytes, units, len, units != nullptr});
    int32_t e = next_cluster(c, &b, p, status);
    if (e < 0) {
        discard(&b);
        return -2;
    }
    release(c, &b);
    return e;
}

bool ends_hard(const breaker& b, int32_t i, int32_t j) {
    // The characters of those classes: U+000A to U+000D, U+0085 (NEL),
    // U+2028 and U+2029 (their classes are stable).
    if (j <= i) return false;
    if (b.units) {
        UChar u = b.units[j - 1];
        return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
    }
    const unsigned char* s = reinterpret_cast<const unsigned char*>(b.bytes);
    unsigned char last = s[j - 1];
    if (last < 0x80) return last >= 0x0A && last <= 0x0D;
    if (last == 0x85) return j - i >= 2 && s[j - 2] == 0xC2;
    if (last == 0xA8 || last == 0xA9) return j - i >= 3 && s[j - 2] == 0x80 && s[j - 3] == 0xE2;
    return false;
}

}  // namespace uw::seg
