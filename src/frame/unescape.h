// ICU's u_unescape in linear time.
//
// u_unescape measures the rest of its input (strlen) at every escape, which
// makes a long text full of escapes take quadratic time. unescape_bytes gives
// exactly u_unescape's results (every byte outside an escape read as one
// Latin-1 character, an ill-formed escape giving the empty text) while
// showing ICU's escape parser, u_unescapeAt, only the few bytes an escape
// can span.
#pragma once

#include <unicode/utypes.h>

namespace uw {

// As u_unescape(src, dest, capacity): src ends at its first zero byte; the
// length of the result is returned, and it is written to dest (which may be
// null) as far as capacity allows, with a terminator when there is room.
int32_t unescape_bytes(const char* src, UChar* dest, int32_t capacity);

}  // namespace uw
