// icu.bidi internals shared by its source files: the per-state UBiDi objects,
// the text in UTF-16 with the byte offsets of a Lua string, and the walk over
// the blocks a text is resolved in.
//
// Upvalues of every module function: 1 the ustring metatable, 2 the ustring
// pool, 3 icu.segment's layout cache, 4 the metatable of its loops (the
// layout of wrap is icu.segment's own), 5 the bidi engine userdata.
#pragma once

#include "frame/text.h"

#include <unicode/ubidi.h>

namespace uw::bidi {

inline const int ustring_mt = lua_upvalueindex(1);
inline const int ustring_pool = lua_upvalueindex(2);
inline const int engine_index = lua_upvalueindex(5);

// The UBiDi objects of one Lua state, opened when first needed and reused, so
// that a call allocates nothing in ICU once they have grown to its text. After
// a call over a long block they are closed again, so that the memory they keep
// stays small however long the texts were.
struct engine {
    UBiDi* para;
    UBiDi* line;
    UBiDiLevel* levels;  // the levels of a paragraph resolved in pieces (malloc)
    int32_t capacity;    // of levels
    bool closed;         // __gc ran
};

inline engine* the_engine(lua_State* L) { return static_cast<engine*>(lua_touserdata(L, engine_index)); }

// The paragraph object (opened when needed); null with the status on failure.
UBiDi* para_of(engine* e, UErrorCode* st);
UBiDi* line_of(engine* e, UErrorCode* st);

// Ends a call: closes the objects when they were given more than a small
// text, so that their memory is given back.
void settle(engine* e, int32_t longest);

// A text as ICU's bidi functions take it: UTF-16 units, and for a Lua string
// the byte offset of every unit's character in the string (off[n] is the
// string's length). A surrogate pair's trail has its lead's offset; an
// ill-formed sequence is one U+FFFD with the offset of its first byte.
struct units {
    const UChar* u;
    int32_t n;
    const int32_t* off;  // null for a ustring
};

// Room on the C stack for the units of a short Lua string (and its offsets),
// so that the usual call on a line of text takes no memory from Lua for them.
inline constexpr int32_t local_capacity = 256;
struct local_units {
    UChar u[local_capacity];
    int32_t off[local_capacity + 1];
};

// Reads t into units, pushing exactly one value that keeps them alive (nil for
// a ustring, and for a Lua string that fits in `local`). Offsets are made
// only when `offsets` is set.
units push_units_for(lua_State* L, const text& t, bool offsets, local_units* local);

// The paragraph levels a `dir` argument asks for: 0, 1 or UBIDI_DEFAULT_LTR.
UBiDiLevel check_dir(lua_State* L, int arg);

// Blocks. A text is resolved one paragraph at a time (a paragraph ends after
// a character of class B; CR LF is one separator), as UAX #9 P1 splits it.
//
// ICU's bracket pairing costs the product of the openings pending and the
// characters that follow them. A paragraph holding more than `max_openings`
// opening paired brackets is therefore resolved in pieces of that many
// (the later pieces at the paragraph level the first one resolved), and the
// paragraph is then set once more with those levels given as overrides, so
// that reordering and lines see it whole.
inline constexpr int32_t max_openings = 512;

struct walk {
    const UChar* u;
    int32_t n;
    UBiDiLevel asked;     // the paragraph level the caller asked for
    int32_t start, end;   // the current paragraph
    int32_t openings;     // its opening paired brackets, up to max_openings + 1
};

// The walk at the first paragraph of the text (start == end == 0 for an empty one).
void begin_walk(walk* w, const UChar* u, int32_t n, UBiDiLevel asked);

// Moves to the paragraph after the current one; false at the end of the text.
bool next_block(walk* w);

// Sets the current paragraph on the paragraph object; false with the status
// on failure. Its paragraph level is then ubidi_getParaLevel(para).
bool set_block(engine* e, UBiDi* para, const walk& w, UErrorCode* st);

// The UTF-8 length of the character at units[i] (U+FFFD for a lone surrogate),
// and the number of units it takes.
inline int32_t utf8_length_at(const UChar* u, int32_t i, int32_t n, int32_t* units) {
    UChar c = u[i];
    if (c < 0x80) {
        *units = 1;
        return 1;
    }
    if (c < 0x800) {
        *units = 1;
        return 2;
    }
    if (U16_IS_LEAD(c) && i + 1 < n && U16_IS_TRAIL(u[i + 1])) {
        *units = 2;
        return 4;
    }
    *units = 1;
    return 3;
}

// The wrap of icu.bidi (display.cpp) and the display functions.
int bidi_reorder(lua_State* L);
int bidi_shape(lua_State* L);
int bidi_wrap(lua_State* L);

}  // namespace uw::bidi
