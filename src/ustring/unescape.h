// Unescaping in one pass: the escapes of ICU's u_unescape, with the same
// results, read left to right once (u_unescape measures the rest of its
// input at every backslash, which makes a text of many escapes cost the
// square of its length).
//
// After a backslash: u and four hex digits, U and eight, x and one or two (or
// x{ one to seven }), one to three octal digits; a b e f n r t v as in C; c
// and a character X for X & 0x1F; any other character stands for itself. An
// escaped lead surrogate followed by an escaped trail surrogate (within the
// next eleven characters) joins with it. Bytes outside escapes become the code
// units of the same value. An escape that is not complete, or a code point
// above U+10FFFF, makes the whole result empty.
#pragma once

#include <unicode/utf16.h>
#include <unicode/utypes.h>

#include <cstdint>

namespace uw {

namespace unescape_detail {

inline int digit8(int c) { return c >= '0' && c <= '7' ? c - '0' : -1; }

inline int digit16(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The escape whose first character (after the backslash) is s[*at], in a text
// of `len` bytes. Returns its code point and moves *at past it, or returns -1
// and leaves *at as it was.
inline int32_t escape_at(const uint8_t* s, int32_t* at, int32_t len) {
    const int32_t start = *at;
    if (start < 0 || start >= len) return -1;
    int32_t c = s[(*at)++];
    int min_digits = 0, max_digits = 0, n = 0, bits = 4;
    uint32_t result = 0;
    bool braces = false;
    switch (c) {
    case 'u':
        min_digits = max_digits = 4;
        break;
    case 'U':
        min_digits = max_digits = 8;
        break;
    case 'x':
        min_digits = 1;
        if (*at < len && s[*at] == '{') {
            ++*at;
            braces = true;
            max_digits = 8;
        } else {
            max_digits = 2;
        }
        break;
    default:
        if (digit8(c) >= 0) {
            min_digits = 1;
            max_digits = 3;
            n = 1;
            bits = 3;
            result = static_cast<uint32_t>(digit8(c));
        }
        break;
    }
    if (min_digits != 0) {
        while (*at < len && n < max_digits) {
            c = s[*at];
            int d = bits == 3 ? digit8(c) : digit16(c);
            if (d < 0) break;
            result = (result << bits) | static_cast<uint32_t>(d);
            ++*at;
            ++n;
        }
        // The closing brace is the character that ended the digits (so eight
        // digits in braces leave no room for it).
        if (n < min_digits || (braces && c != '}')) {
            *at = start;
            return -1;
        }
        if (braces) ++*at;
        const int32_t cp = static_cast<int32_t>(result);
        if (cp < 0 || cp >= 0x110000) {
            *at = start;
            return -1;
        }
        if (*at < len && U16_IS_LEAD(cp)) {
            int32_t ahead = *at + 1;
            int32_t next = s[*at];
            if (next == '\\' && ahead < len) next = escape_at(s, &ahead, ahead + 11 < len ? ahead + 11 : len);
            if (U16_IS_TRAIL(next)) {
                *at = ahead;
                return U16_GET_SUPPLEMENTARY(cp, next);
            }
        }
        return cp;
    }
    switch (c) {
    case 'a': return 0x07;
    case 'b': return 0x08;
    case 'e': return 0x1B;
    case 'f': return 0x0C;
    case 'n': return 0x0A;
    case 'r': return 0x0D;
    case 't': return 0x09;
    case 'v': return 0x0B;
    default: break;
    }
    if (c == 'c' && *at < len) return 0x1F & s[(*at)++];
    return c;
}

}  // namespace unescape_detail

// Unescapes the len bytes at s into dest, which has room for len units (a
// result is never longer than its source). Returns the number of units, 0
// when an escape is ill-formed.
inline int32_t unescape_units(const char* text, int32_t len, UChar* dest) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
    int32_t out = 0;
    int32_t p = 0;
    while (p < len) {
        uint8_t b = s[p];
        if (b != '\\') {
            dest[out++] = b;
            ++p;
            continue;
        }
        int32_t at = p + 1;
        int32_t c = unescape_detail::escape_at(s, &at, len);
        if (c < 0) return 0;
        p = at;
        U16_APPEND_UNSAFE(dest, out, c);
    }
    return out;
}

}  // namespace uw
