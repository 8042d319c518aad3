// icu.segment internals shared by its two source files: the per-state cache
// of break iterators, the breaker (one iterator on one text, taken from the
// cache when first needed) and the grapheme walker with its ASCII shortcut.
//
// Upvalues of every module function: 1 the ustring metatable, 2 the ustring
// pool, 3 the cache userdata.
#pragma once

#include "frame/text.h"

#include <unicode/ubrk.h>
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

// What an iterator is opened for: its kind and locale. Locale ids are far
// shorter than the room here (ICU's own limit is 157 bytes); a longer name is
// cut, which ICU would do as well.
struct key {
    kind k;
    char locale[160];
};

// The opened break iterators of one Lua state that no loop is using. A loop
// takes one out (or opens one) and gives it back when it ends; an abandoned
// loop closes its own when collected. Bounded: beyond `capacity` idle
// iterators the oldest is closed.
struct cache {
    static constexpr int capacity = 8;
    int count;
    bool closed;  // __gc ran: nothing is kept any more
    UBreakIterator* bi[capacity];
    key keys[capacity];
    UText text;   // scratch UText over UTF-8, reused so that setting a text allocates nothing
};

// Reads the optional locale argument into k (ICU's default locale for nil).
void read_key(lua_State* L, int arg, kind k, key* out);

// The key of ICU's default locale.
void default_key(kind k, key* out);

// An iterator for `k` from the cache, or a newly opened one (the root rules
// when ICU cannot open one for the locale). Null with the status on failure.
UBreakIterator* take(cache* c, const key& k, UErrorCode* status);

// Gives an iterator back to the cache (or closes it).
void give_back(cache* c, const key& k, UBreakIterator* bi);

// One break iterator over one text: the text is given to ICU only when the
// iterator is first needed, so that texts the ASCII shortcut covers never
// reach it.
struct breaker {
    UBreakIterator* bi;
    key k;
    const char* bytes;   // the text: UTF-8 bytes, or
    const UChar* units;  // UTF-16 units
    int32_t len;
    int32_t at;          // where the iterator stands, -1 before its first use
};

void init_breaker(breaker* b, const key& k, const text& t);

// Takes the iterator and sets the text. False with the status on failure.
bool ready(cache* c, breaker* b, UErrorCode* status);

// Gives the iterator back (if any) and forgets it.
void release(cache* c, breaker* b);

// Closes the iterator (if any) without giving it back; for collection.
void discard(breaker* b);

// The boundary after p (p is a boundary), through the iterator. -1 on an
// ICU failure (status set).
int32_t boundary_after(cache* c, breaker* b, int32_t p, UErrorCode* status);

// The end of the grapheme cluster starting at boundary p < len. Between two
// ASCII characters there is always a boundary (except inside CR LF): no ASCII
// character extends, joins or prepends, so those need no iterator.
template <class Unit>
inline int32_t cluster_end(cache* c, breaker* b, const Unit* s, int32_t p, UErrorCode* status) {
    uint32_t u = static_cast<std::make_unsigned_t<Unit>>(s[p]);
    if (u < 0x80) {
        if (p + 1 == b->len) return p + 1;
        uint32_t v = static_cast<std::make_unsigned_t<Unit>>(s[p + 1]);
        if (v < 0x80 && !(u == '\r' && v == '\n')) return p + 1;
    }
    return boundary_after(c, b, p, status);
}

inline int32_t next_cluster(cache* c, breaker* b, int32_t p, UErrorCode* status) {
    return b->units ? cluster_end(c, b, b->units, p, status)
                    : cluster_end(c, b, reinterpret_cast<const unsigned char*>(b->bytes), p, status);
}

// A userdata owning the breakers of a loop (or of one call that pushes
// values while it holds iterators): collecting it closes what it still holds.
struct loop {
    breaker b[2];
    int32_t pos;  // start of a loop's next piece
};

// Pushes a new loop userdata over t, both breakers for key k.
loop* push_loop(lua_State* L, const key& k, const text& t);

inline cache* the_cache(lua_State* L) { return static_cast<cache*>(lua_touserdata(L, cache_index)); }

// Raises the hard failure for status (after the caller released what it holds).
[[noreturn]] void fail(lua_State* L, UErrorCode status);

// The layout functions (layout.cpp).
int segment_width(lua_State* L);
int segment_truncate(lua_State* L);
int segment_wrap(lua_State* L);

}  // namespace uw::seg
