// Text of either type: a Lua string holding UTF-8 or a ustring.
//
// Functions that take both read their argument into a text view, hand it to
// ICU in the representation ICU offers (UTF-8 where it reads UTF-8 directly,
// UTF-16 otherwise), and answer in the argument's type through push_text.
#pragma once

#include "frame/frame.h"
#include "ustring/ustring.h"

namespace uw {

struct text {
    const char* bytes;   // the UTF-8 of a Lua string, or nullptr
    const UChar* units;  // the code units of a ustring, or nullptr
    int32_t len;         // bytes or units
    bool ustring;

    bool is_ustring() const { return ustring; }
};

// Reads argument `arg`: a ustring (tested against the ustring metatable at
// mt_index) or a Lua string (numbers are taken as strings, as Lua's string
// functions take them). Anything else raises the argument error
// "string or ustring expected, got <type>"; a Lua string over 2^31-1 bytes
// raises "string too long".
text check_any_text(lua_State* L, int arg, int mt_index);

// The same for an optional argument: `def` when it is none or nil.
inline text opt_any_text(lua_State* L, int arg, int mt_index, text def) {
    return lua_isnoneornil(L, arg) ? def : check_any_text(L, arg, mt_index);
}

// The UTF-16 form of t, for ICU services that take only UTF-16. Always
// pushes exactly one value that keeps the units alive until it is popped: nil
// for a ustring (its own units are returned), otherwise a scratch block with
// the converted text (ill-formed UTF-8 becomes one U+FFFD per maximal
// ill-formed subpart). Raises Lua's memory error when no memory can be had.
const UChar* push_units_of(lua_State* L, const text& t, int32_t* n);

// Pushes the n units at u as a Lua string holding UTF-8 (lone surrogates
// become U+FFFD).
void push_utf8(lua_State* L, const UChar* u, int32_t n);

// Pushes the n units at u in the type of `like`: a ustring (interned through
// the metatable and pool at mt_index and pool_index) or a UTF-8 Lua string.
inline void push_text(lua_State* L, const text& like, const UChar* u, int32_t n, int mt_index,
                      int pool_index) {
    if (like.is_ustring())
        push_units(L, u, static_cast<size_t>(n), mt_index, pool_index);
    else
        push_utf8(L, u, n);
}

}  // namespace uw
