// icu.segment internals shared by its two source files: the per-state cache
// of break iterators, the breaker (one iterator on one text, taken from the
// cache when first needed) and the grapheme walker with its ASCII shortcut.
//
// Upvalues of every module function: 1 the ustring metatable, 2 the ustring
// pool, 3 the cache userdata, 4 the metatable of loop userdata, 5 to 9 the
// loops' step functions, 10 the metatable of loops holding no iterator.
// Other modules that lay out text with wrap_lines (icu.bidi) give their
// functions upvalues 1 to 4 of the same meaning (see push_layout_values).
#pragma once

#include "frame/locale_name.h"
#include "frame/text.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <type_traits>

namespace uw::seg {

inline const int ustring_mt = lua_upvalueindex(1);
inline const int ustring_pool = lua_upvalueindex(2);
inline const int cache_index = lua_upvalueindex(3);
inline const int loop_meta = lua_upvalueindex(4);  // the metatable of loop userdata (with __gc)
inline const int quiet_meta = lua_upvalueindex(10);  // that of loops holding no iterator (no __gc)

enum kind : uint8_t { k_grapheme, k_word, k_sentence, k_line };

// What an iterator is opened for: its kind and the name of its locale as
// resolve_locale gives it (a name that is not well formed gives the root
// locale, whose rules are those ICU uses for locales it does not know).
struct key {
    kind k;
    char locale[locale_capacity];
};

// The opened break iterators of one Lua state that no loop is using. A loop
// takes one out (or opens one) and gives it back when it ends; an abandoned
// loop closes its own when collected. Bounded: beyond `capacity` idle
// iterators the oldest is closed.
//
// It also remembers the properties of the code points met last (a
// direct-mapped table), as the layout functions ask several of each.
struct cache {
    static constexpr int capacity = 8;
    static constexpr int props_size = 1024;
    int count;
    bool closed;  // __gc ran: nothing is kept any more
    UBreakIterator* bi[capacity];
    key keys[capacity];
    UText text;   // scratch UText over UTF-8, reused so that setting a text allocates nothing
    UChar32 prop_keys[props_size];
    uint16_t prop_bits[props_size];
    locale_memo names;  // the locale names resolved last
};

// The properties of a code point that segmenting and widths use, as bits.
enum : uint16_t {
    p_break = 0x1F,        // Grapheme_Cluster_Break
    p_zero = 1u << 5,      // takes no column (see layout.cpp)
    p_space = 1u << 6,     // White_Space
    p_ambiguous = 1u << 7, // East Asian Ambiguous
    p_wide = 1u << 8,      // East Asian Wide or Fullwidth
    p_presentation = 1u << 9,  // Emoji_Presentation
    p_emoji = 1u << 10,        // Emoji
    p_pictographic = 1u << 11, // Extended_Pictographic
    p_regional = 1u << 12,     // Regional_Indicator
    p_modifier = 1u << 13,     // Emoji_Modifier
    p_modifier_base = 1u << 14,
};

// Makes an empty cache; close_cache closes what it holds (and marks it
// closed: iterators given back later are closed at once).
void init_cache(cache* c);
void close_cache(cache* c);

uint16_t lookup_props(UChar32 c);

inline uint16_t props_of(cache* k, UChar32 c) {
    unsigned i = static_cast<unsigned>(c) & (cache::props_size - 1);
    if (k->prop_keys[i] == c) return k->prop_bits[i];
    uint16_t bits = lookup_props(c);
    k->prop_keys[i] = c;
    k->prop_bits[i] = bits;
    return bits;
}

// An iterator for `k` from the cache, or a newly opened one (the root rules
// when ICU cannot open one for the locale). Null with the status on failure.
UBreakIterator* take(cache* c, const key& k, UErrorCode* status);

// Gives an iterator back to the cache (or closes it).
void give_back(cache* c, const key& k, UBreakIterator* bi);

// One break iterator over one text. The iterator is taken (and the text given
// to it) only when it is first needed, so that texts the shortcuts below
// cover never reach ICU; the locale is looked up only then too.
struct breaker {
    UBreakIterator* bi;
    const char* bytes;   // the text: UTF-8 bytes, or
    const UChar* units;  // UTF-16 units
    int32_t len;
    int32_t at;          // where the iterator stands, -1 before its first use
    kind kd;
    const char* locale;  // the locale name (kept alive by the caller), or null for ICU's default
    size_t locale_len;
    key k;               // the cache key, once the iterator is taken
};

// The optional locale argument: its name and length, or null for nil.
inline const char* opt_locale(lua_State* L, int arg, size_t* len) {
    *len = 0;
    return lua_isnoneornil(L, arg) ? nullptr : luaL_checklstring(L, arg, len);
}

// The optional kind argument of next, previous and spans: "grapheme"
// (default), "word", "sentence" or "line".
kind opt_kind(lua_State* L, int arg);

void init_breaker(breaker* b, kind k, const char* locale, size_t locale_len, const text& t);

// Takes the iterator and sets the text. False with the status on failure.
bool ready(cache* c, breaker* b, UErrorCode* status);

// Gives the iterator back (if any) and forgets it.
void release(cache* c, breaker* b);

// Closes the iterator (if any) without giving it back; for collection.
void discard(breaker* b);

// The boundary after p (p is a boundary), through the iterator. -1 on an
// ICU failure (status set).
int32_t boundary_after(cache* c, breaker* b, int32_t p, UErrorCode* status);

inline UChar32 next_code_point(const unsigned char* s, int32_t* i, int32_t end) {
    UChar32 c;
    U8_NEXT_OR_FFFD(s, *i, end, c);
    return c;
}

inline UChar32 next_code_point(const UChar* s, int32_t* i, int32_t end) {
    UChar32 c;
    U16_NEXT(s, *i, end, c);
    return c;
}

// Grapheme_Cluster_Break of c, read without a lookup for ASCII.
inline int32_t cluster_break(cache* k, UChar32 c) {
    if (c < 0x80) {
        if (c >= 0x20 && c != 0x7F) return U_GCB_OTHER;
        return c == '\r' ? U_GCB_CR : c == '\n' ? U_GCB_LF : U_GCB_CONTROL;
    }
    return props_of(k, c) & p_break;
}

// Whether there is a cluster boundary between the adjacent code points a
// and b, of Grapheme_Cluster_Break l and r: 1 surely, 0 surely not, -1 when
// only the rules in context can tell (ICU's iterator then decides).
//
// Most rules of extended grapheme clusters look at the two sides only: CR
// LF, breaks around controls, the Hangul syllable rules, no break before
// Extend, ZWJ and SpacingMark or after Prepend, a break between anything
// else. Three look further: regional indicators pair up (how many precede?),
// an emoji ZWJ sequence joins a pictograph after ZWJ only when a pictograph
// began it, and ICU's conjunct rule joins an Indic consonant after a virama
// (Extend) and what may follow it. Those cases are left to the iterator, the
// conjunct one for every Other character of U+0900 to U+0DFF (Devanagari to
// Sinhala, where ICU's rule applies) after Extend or ZWJ.
inline int pair_break(cache* k, int32_t l, UChar32 b, int32_t r) {
    if (l == U_GCB_CR) return b == '\n' ? 0 : 1;
    if (l == U_GCB_CONTROL || l == U_GCB_LF) return 1;
    if (r == U_GCB_CONTROL || r == U_GCB_CR || r == U_GCB_LF) return 1;
    if (l > U_GCB_REGIONAL_INDICATOR && l != U_GCB_ZWJ) return -1;  // classes no character has now
    if (r > U_GCB_REGIONAL_INDICATOR && r != U_GCB_ZWJ) return -1;
    if (r == U_GCB_EXTEND || r == U_GCB_ZWJ || r == U_GCB_SPACING_MARK) return 0;
    switch (l) {
        case U_GCB_PREPEND:
            return 0;
        case U_GCB_L:
            return r == U_GCB_L || r == U_GCB_V || r == U_GCB_LV || r == U_GCB_LVT ? 0 : 1;
        case U_GCB_LV:
        case U_GCB_V:
            return r == U_GCB_V || r == U_GCB_T ? 0 : 1;
        case U_GCB_LVT:
        case U_GCB_T:
            return r == U_GCB_T ? 0 : 1;
        case U_GCB_REGIONAL_INDICATOR:
            return r == U_GCB_REGIONAL_INDICATOR ? -1 : 1;
        case U_GCB_EXTEND:
        case U_GCB_ZWJ:
            if (r != U_GCB_OTHER) return 1;
            if (b >= 0x900 && b <= 0xDFF) return -1;
            if (l == U_GCB_ZWJ && (props_of(k, b) & p_pictographic)) return -1;
            return 1;
        default:
            return 1;
    }
}

// The end of the grapheme cluster starting at boundary p < len.
//
// Most clusters need no iterator: their code points are walked while
// pair_break tells surely, and the iterator (`iterate()`, giving the boundary
// after p) is asked only where it cannot. ASCII is tested without a property
// lookup.
template <class Unit, class Iterate>
inline int32_t cluster_end(cache* k, const Unit* s, int32_t p, int32_t n, Iterate iterate) {
    uint32_t u = static_cast<std::make_unsigned_t<Unit>>(s[p]);
    if (u < 0x80) {
        if (p + 1 == n) return p + 1;
        uint32_t v = static_cast<std::make_unsigned_t<Unit>>(s[p + 1]);
        if (v < 0x80) return u == '\r' && v == '\n' ? p + 2 : p + 1;
    }
    int32_t q = p;
    int32_t left = cluster_break(k, next_code_point(s, &q, n));
    while (q < n) {
        int32_t r = q;
        UChar32 c = next_code_point(s, &r, n);
        int32_t right = cluster_break(k, c);
        int d = pair_break(k, left, c, right);
        if (d > 0) return q;
        if (d < 0) return iterate();
        left = right;
        q = r;
    }
    return n;
}

inline int32_t next_cluster(cache* c, breaker* b, int32_t p, UErrorCode* status) {
    auto iterate = [&] { return boundary_after(c, b, p, status); };
    return b->units ? cluster_end(c, b->units, p, b->len, iterate)
                    : cluster_end(c, reinterpret_cast<const unsigned char*>(b->bytes), p, b->len, iterate);
}

// What a loop userdata is for: a holder of iterators for one call, or the
// state of one of the loops (the generic-for state value of its step).
enum walk_kind : uint8_t { w_hold, w_graphemes, w_words, w_sentences, w_lines, w_spans };

// A userdata owning the breakers of one call that pushes values while it
// holds iterators (wrap): collecting it closes what it still holds.
struct loop {
    walk_kind walk;  // w_hold (the first member of both loop userdata)
    breaker b[2];
};

// The state of a loop (the generic-for state value of its step): its
// position and its breaker, whose text is a copy after the struct, followed
// by the locale name when there is one. Its breaker points into the userdata
// itself, so that one step function serves every loop.
struct walk {
    walk_kind walk;  // which loop function made it (never w_hold)
    bool armed;      // has the metatable with __gc (before it first takes an iterator)
    int32_t pos;     // start of the next piece
    cache* cache_of; // the state's cache (the module's upvalue, read once)
    breaker b;
};

// Pushes a new loop userdata over t, both breakers of kind k.
loop* push_loop(lua_State* L, int meta_index, kind k, const char* locale, size_t locale_len, const text& t);

// Plain C work over (text, length, cache): these raise no Lua error and call
// nothing in Lua, so that a front calling them directly (through LuaJIT's
// FFI) gets the results of the Lua functions. Offsets are 0-based; a
// boundary is the offset where the piece after it starts (0 to len).
// `locale` (locale_len bytes, no NUL needed) null means ICU's default
// locale; a name is resolved as every locale name of the module is (one that
// is not well formed gives the root rules). Exactly one of bytes (UTF-8) and
// units (UTF-16) is non-null.

// The first boundary of kind k after offset p (any p >= -1): -1 when there
// is none, -2 on an ICU failure (status set).
int32_t boundary_following(cache* c, kind k, const char* locale, size_t locale_len, const char* bytes,
                           const UChar* units, int32_t len, int32_t p, UErrorCode* status);

// The last boundary of kind k before offset p (any p <= len + 1): -1 when
// there is none, -2 on an ICU failure (status set).
int32_t boundary_preceding(cache* c, kind k, const char* locale, size_t locale_len, const char* bytes,
                           const UChar* units, int32_t len, int32_t p, UErrorCode* status);

// The end of the grapheme cluster that starts at boundary p (0 <= p; a loop
// over the clusters, which knows its p is a boundary): -1 when p >= len, -2
// on an ICU failure. Cheaper than boundary_following, which must first tell
// whether p is a boundary.
int32_t cluster_following(cache* c, const char* locale, size_t locale_len, const char* bytes,
                          const UChar* units, int32_t len, int32_t p, UErrorCode* status);

// The number of grapheme clusters (-1 on an ICU failure, status set).
int64_t count_clusters(cache* c, const char* locale, size_t locale_len, const char* bytes, const UChar* units,
                       int32_t len, UErrorCode* status);

// The display width in columns (ambiguous 1 or 2; -1 on an ICU failure).
int64_t display_width(cache* c, const char* bytes, const UChar* units, int32_t len, int ambiguous,
                      UErrorCode* status);

// True when the piece [i, j) of the breaker's text ends in a mandatory line
// break character (line break classes BK, CR, LF, NL).
bool ends_hard(const breaker& b, int32_t i, int32_t j);

inline cache* the_cache(lua_State* L) { return static_cast<cache*>(lua_touserdata(L, cache_index)); }

// Raises the hard failure for status (after the caller released what it holds).
[[noreturn]] void fail(lua_State* L, UErrorCode status);

// The `columns` argument of wrap: a number of at least 1, truncated toward zero.
int64_t check_columns(lua_State* L, int arg);

// Receives one line of wrap_lines: the range [start, end) of the text.
// It may push values and raise.
using line_sink = void (*)(lua_State* L, void* context, int32_t start, int32_t end);

// The lines of wrap: the text cut at line-break opportunities into lines of
// at most `columns` display columns (white space at the end of a line
// dropped; a segment too wide for any line cut between clusters, no line
// after such a cut starting with white space), each given to `sink` in
// order. The iterators are held by a loop userdata (metatable: the upvalue
// loop_meta) while the sink runs, so that it may raise. Returns the ICU
// status; on a failure the caller raises (nothing is held then).
UErrorCode wrap_lines(lua_State* L, cache* c, const text& t, int64_t columns, const char* locale,
                      size_t locale_len, int ambiguous, line_sink sink, void* context);

// A new cache userdata (its metatable set) and the metatable of loops, both
// pushed; for icu.segment and the modules that lay out text with it.
void push_layout_values(lua_State* L, int* cache_index, int* loop_meta_index);

// Columns and white space of one grapheme cluster.
struct cluster {
    int32_t width;
    bool space;  // made only of White_Space characters
};

// The columns and white space of the cluster [a, e) of b's text.
cluster measure(cache* k, const breaker& b, int32_t a, int32_t e, int ambiguous);

// The width of the breaker's whole text (-1 on an ICU failure).
int64_t text_width(cache* c, breaker* b, int ambiguous, UErrorCode* st);

// front.cpp: runs the LuaJIT front over the module table at `table`, with
// the state's cache, the ustring metatable and the metatable of loops at
// the stack indexes given (when this state gets fronts).
void open_front(lua_State* L, int table, int cache_ud, int umt, int loops);

// The layout functions (layout.cpp).
int segment_width(lua_State* L);
int segment_truncate(lua_State* L);
int segment_wrap(lua_State* L);
int segment_reverse(lua_State* L);
int segment_pad(lua_State* L);

// The cursor functions (cursor.cpp).
int segment_next(lua_State* L);
int segment_previous(lua_State* L);

}  // namespace uw::seg
