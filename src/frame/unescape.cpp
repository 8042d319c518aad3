// ICU's u_unescape in linear time (unescape.h).
#include "frame/unescape.h"

#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <cstring>

namespace uw {

namespace {

// The longest escape u_unescapeAt reads: "\x{" with 8 digits and "}", and
// after a lead surrogate the escape of its trail.
constexpr size_t escape_window = 64;

UChar U_CALLCONV byte_at(int32_t offset, void* context) {
    return static_cast<UChar>(static_cast<const unsigned char*>(context)[offset]);
}

}  // namespace

int32_t unescape_bytes(const char* src, UChar* dest, int32_t capacity) {
    const size_t n = std::strlen(src);
    int32_t i = 0;
    size_t p = 0;
    while (p < n) {
        const unsigned char c = static_cast<unsigned char>(src[p]);
        if (c != '\\') {
            if (dest && i < capacity) dest[i] = c;
            ++i;
            ++p;
            continue;
        }
        ++p;
        size_t rest = n - p;
        int32_t parsed = 0;
        UChar32 c32 = u_unescapeAt(byte_at, &parsed, static_cast<int32_t>(rest < escape_window ? rest : escape_window),
                                   const_cast<char*>(src + p));
        if (parsed == 0) {
            if (dest && capacity > 0) *dest = 0;
            return 0;
        }
        p += static_cast<size_t>(parsed);
        if (dest && U16_LENGTH(c32) <= capacity - i)
            U16_APPEND_UNSAFE(dest, i, c32);
        else
            i += U16_LENGTH(c32);
    }
    if (dest && i < capacity) dest[i] = 0;
    return i;
}

}  // namespace uw
