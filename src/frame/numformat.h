// The numeric directives of icu.ustring.format, computed directly.
//
// u_snprintf_u formats numbers with ICU's en_US_POSIX conventions: no
// grouping, '.' as the decimal separator, "e+000"-style exponents of at
// least three digits, and doubles rounded half-even from their shortest
// round-trip decimal form (so 2.675 gives "2.68" with %.2f, where printf's
// exact binary value gives "2.67"). Every result below follows those rules
// digit by digit, at a fraction of ICU's cost (a number formatter per call).
// Whatever is not covered (NaN and infinities, results that would not fit)
// is left to u_snprintf_u itself. A differential test against u_snprintf_u
// over random values, flags, widths and precisions (tests/gtest) holds the two
// to the same output.
#pragma once

#include "frame/gformat.h"

namespace uw {

// u_snprintf_u's result for the directive '%' [+] [blank] [#] ['.' precision]
// conv, conv one of e E f, of a double; precision -1 when none. Returns the
// length written into out (no terminator), or -1 when this case is left to
// ICU.
int32_t posix_double(unsigned flags, int precision, char conv, double v, UChar* out, int32_t capacity);

// The same for conv one of d i o u x X and an integer: d i format the whole
// 64-bit value, o u x X the low 32 bits as unsigned.
int32_t posix_integer(unsigned flags, int precision, char conv, int64_t v, UChar* out, int32_t capacity);

// A num_formatter (see gformat.h) for the directives format_g builds, with
// posix_double's results and u_snprintf_u for the rest.
int32_t fast_posix_formatter(void* ctx, const UChar* directive, double value, UChar* out, int32_t capacity);

// Who formats: the direct code above (with ICU where it declines), or ICU alone.
enum class num_engine { direct, icu };

// One numeric directive of icu.ustring.format: nf as scanned (flags, width,
// precision), conv one of e E f g G (the double v is formatted) or
// d i o u x X c (the integer iv is: for d i the number truncated to 64 bits,
// for o u x X its low 32 bits, for c its low 16 bits). Width and the - and 0
// flags are applied as printf does (see pad_number), except for c, which ICU
// pads itself. Returns the length written into out, or -1 when the result does
// not fit (the "result too long" error); for c a failure gives 0 units.
int32_t format_number(const num_format& nf, char conv, double v, int64_t iv, UChar* out, int32_t capacity,
                      num_engine engine = num_engine::direct);

}  // namespace uw
