// The C work of icu.utf8's loops and checks, as plain functions over a
// pointer and a length: they never raise, never call Lua and keep no pointer
// past the call, so that a binding other than the Lua C API (LuaJIT's FFI)
// can reach them as they are.
#pragma once

#include "pattern/utf8_units.h"

#include <unicode/utf8.h>

#include <cstdint>

namespace uw::utf8 {

// One step of utf8.codes over s[0, n): the code point of the character at
// byte *b (U+FFFD for a maximal ill-formed subpart, which counts one UTF-16
// unit, as everywhere in icu.utf8), or -1 at the end. *b moves past the
// character and *p, the UTF-16 index, by its units.
inline int32_t codes_next(const uint8_t* s, int32_t n, int32_t* b, int32_t* p) {
    int32_t i = *b;
    if (i >= n) return -1;
    UChar32 c = s[i];
    if (c < 0x80) {
        *b = i + 1;
        *p += 1;
        return c;
    }
    U8_NEXT_OR_FFFD(s, i, n, c);
    *b = i;
    *p += c > 0xFFFF ? 2 : 1;
    return c;
}

// The strict check and the cleaning (utf8_units.h), under the names used here.
using pattern::first_ill_formed;
using pattern::sanitize_into;
using pattern::sanitized_length;

}  // namespace uw::utf8
