// icu.segment internals shared by its two source files: the per-state cache
// of break iterators, the breaker (one iterator on one text, taken from the
// cache when first needed) and the grapheme walker with its ASCII shortcut.
//
// Upvalues of every module function: 1 the ustring metatable, 2 the ustring
// pool, 3 the cache userdata.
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
inline const int loop_meta = lua_upvalueindex(4);  // the metatable of loop userdata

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
    kind kd;
    const char* locale;  // the locale name (kept alive by the caller), or null for ICU's default
    size_t locale_len;
    key k;               // the cache key, once the iterator is taken
    const char* bytes;   // the text: UTF-8 bytes, or
    const UChar* units;  // UTF-16 units
    int32_t len;
    int32_t at;          // where the iterator stands, -1 before its first use
};

// The optional locale argument: its name and length, or null for nil.
inline const char* opt_locale(lua_State* L, int arg, size_t* len) {
    *len = 0;
    return lua_isnoneornil(L, arg) ? nullptr : luaL_checklstring(L, arg, len);
}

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

// The end of the grapheme cluster starting at boundary p < len.
//
// Most boundaries need no iterator. After a control or a line feed there is
// always one, after CR unless LF follows. Between two characters of
// Grapheme_Cluster_Break Other (or Other and a control) there is always one
// too: every rule that joins two characters wants a particular class on one
// side (CR, Hangul jamo, Extend, ZWJ, SpacingMark, Prepend, regional
// indicators; ICU's conjunct rule wants a virama, which is Extend, before the
// consonant). ASCII is tested without a property lookup.
// `iterate()` gives the boundary after p from an iterator, where no shortcut
// applies.
template <class Unit, class Iterate>
inline int32_t cluster_end(cache* k, const Unit* s, int32_t p, int32_t n, Iterate iterate) {
    uint32_t u = static_cast<std::make_unsigned_t<Unit>>(s[p]);
    if (u < 0x80) {
        if (p + 1 == n) return p + 1;
        uint32_t v = static_cast<std::make_unsigned_t<Unit>>(s[p + 1]);
        if (v < 0x80) return u == '\r' && v == '\n' ? p + 2 : p + 1;
    }
    int32_t q = p;
    UChar32 first = next_code_point(s, &q, n);
    if (q == n) return n;
    int32_t left = cluster_break(k, first);
    if (left == U_GCB_CONTROL || left == U_GCB_LF) return q;
    int32_t r = q;
    UChar32 second = next_code_point(s, &r, n);
    if (left == U_GCB_CR) {
        if (second != '\n') return q;
    } else if (left == U_GCB_OTHER) {
        int32_t right = cluster_break(k, second);
        if (right == U_GCB_OTHER || right == U_GCB_CONTROL || right == U_GCB_CR || right == U_GCB_LF) return q;
    }
    return iterate();
}

inline int32_t next_cluster(cache* c, breaker* b, int32_t p, UErrorCode* status) {
    auto iterate = [&] { return boundary_after(c, b, p, status); };
    return b->units ? cluster_end(c, b->units, p, b->len, iterate)
                    : cluster_end(c, reinterpret_cast<const unsigned char*>(b->bytes), p, b->len, iterate);
}

// A userdata owning the breakers of a loop (or of one call that pushes
// values while it holds iterators): collecting it closes what it still holds.
struct loop {
    breaker b[2];
};

// Pushes a new loop userdata over t, both breakers of kind k.
loop* push_loop(lua_State* L, int meta_index, kind k, const char* locale, size_t locale_len, const text& t);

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
// dropped; a segment too wide for any line cut between clusters), each given
// to `sink` in order. The iterators are held by a loop userdata (metatable:
// the upvalue loop_meta) while the sink runs, so that it may raise. Returns
// the ICU status; on a failure the caller raises (nothing is held then).
UErrorCode wrap_lines(lua_State* L, cache* c, const text& t, int64_t columns, const char* locale,
                      size_t locale_len, int ambiguous, line_sink sink, void* context);

// A new cache userdata (its metatable set) and the metatable of loops, both
// pushed; for icu.segment and the modules that lay out text with it.
void push_layout_values(lua_State* L, int* cache_index, int* loop_meta_index);

// The width of the text of b in columns (layout.cpp, for the front); -1 on an ICU failure
// (status set), b's iterator then still held.
int64_t breaker_width(cache* c, breaker* b, int ambiguous, UErrorCode* st);

// front.cpp: runs the LuaJIT front over the module table at `table`, the
// state's cache at `cache_ud` (when this state gets fronts).
void open_front(lua_State* L, int table, int cache_ud);

// The layout functions (layout.cpp).
int segment_width(lua_State* L);
int segment_truncate(lua_State* L);
int segment_wrap(lua_State* L);

}  // namespace uw::seg
