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

// Byte offset of the first ill-formed sequence of s[0, n) in the strict
// reading (surrogates, overlong forms, values above U+10FFFF and truncated
// sequences are ill-formed), or -1 when s is well formed.
inline int32_t first_ill_formed(const uint8_t* s, int32_t n) {
    if (pattern::utf8_well_formed(s, n)) return -1;
    int32_t i = 0;
    while (i < n) {
        for (; n - i >= 8; i += 8) {
            uint64_t w;
            std::memcpy(&w, s + i, 8);
            if (w & 0x8080808080808080ull) break;
        }
        if (i >= n) break;
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        int32_t at = i;
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c < 0) return at;
    }
    return -1;
}

// The length of s[0, n) with each maximal ill-formed subpart replaced by
// U+FFFD (three bytes), when the subparts start at or after byte `from`.
// sanitize_into writes that text to out.
inline int64_t sanitized_length(const uint8_t* s, int32_t n, int32_t from) {
    int64_t len = n;
    int32_t i = from;
    while (i < n) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        int32_t at = i;
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c < 0) len += 3 - (i - at);
    }
    return len;
}
inline void sanitize_into(const uint8_t* s, int32_t n, int32_t from, uint8_t* out) {
    std::memcpy(out, s, static_cast<size_t>(from));
    uint8_t* o = out + from;
    int32_t i = from, run = from;
    while (i < n) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        int32_t at = i;
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c < 0) {
            std::memcpy(o, s + run, static_cast<size_t>(at - run));
            o += at - run;
            *o++ = 0xEF;
            *o++ = 0xBF;
            *o++ = 0xBD;
            run = i;
        }
    }
    std::memcpy(o, s + run, static_cast<size_t>(n - run));
}

}  // namespace uw::utf8
