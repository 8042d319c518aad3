// printf-true %g and %G over ICU's number formatting, and printf's padding.
//
// ICU's own %g (u_sprintf_u, u_fprintf_u) is not printf's: negative numbers
// switch to exponent form where their magnitude would not, and the precision
// counts one significant digit too many. ICU also places the padding of the
// 0 flag in front of the sign ("00-42") and, with both - and 0, pads on the
// right with zeros ("42000"). This helper builds %g from ICU's %e and %f, so
// that the locale's digits, decimal separator and exponent style stay, and
// pads as printf does.
//
// The rule, as printf defines it: P significant digits (the precision, 6 if
// none, 1 if zero); with X the decimal exponent the value has in e-style with
// P-1 digits after the point, use f with precision P-1-X when P > X >= -4,
// else e with precision P-1; then drop trailing zeros of the fraction and a
// trailing decimal separator, unless the # flag is given (which instead makes
// sure a decimal separator is shown). X is computed the way ICU rounds: the
// shortest decimal form of the double, rounded half-even to P digits.
//
// Typical use, with the default (en_US_POSIX) formatting of u_snprintf_u:
//
//     uw::num_format nf;                     // filled from "%-+ #0", width, precision
//     nf.conversion = 'g'; nf.precision = 14;
//     UChar out[512];
//     int32_t n = uw::format_g(nf, value, out, 512, uw::posix_formatter, nullptr,
//                              uw::posix_separator, 1);
//
// and on a UFILE's locale (formatting into a string UFILE of that locale):
//
//     const char* loc = u_fgetlocale(file);
//     UChar sep[8];
//     int32_t seplen = uw::decimal_separator(loc, sep, 8);
//     int32_t n = uw::format_g(nf, value, out, 512, uw::locale_formatter,
//                              const_cast<char*>(loc), sep, seplen);
//     if (n >= 0) u_file_write(out, n, file);
//
// Nothing here calls Lua or allocates on the Lua side; locale_formatter opens
// and closes a string UFILE inside the call.
#pragma once

#include <unicode/utypes.h>

#include <cstddef>
#include <cstdint>

namespace uw {

// Flags of a directive, as a bit set.
enum num_flag : unsigned {
    flag_minus = 1,  // '-': left-justify
    flag_plus = 2,   // '+': always a sign
    flag_space = 4,  // ' ': a blank where the sign of a positive number would be
    flag_alt = 8,    // '#': alternate form
    flag_zero = 16,  // '0': pad with zeros after the sign
};

// The flag bit of a character of "-+ #0", or 0 for any other character.
inline unsigned flag_of(int32_t c) {
    switch (c) {
        case '-': return flag_minus;
        case '+': return flag_plus;
        case ' ': return flag_space;
        case '#': return flag_alt;
        case '0': return flag_zero;
        default: return 0;
    }
}

// One numeric directive, parsed.
struct num_format {
    unsigned flags = 0;   // num_flag bits
    int width = -1;       // -1 when none
    int precision = -1;   // -1 when none
    char conversion = 'g';  // the conversion letter ('g' or 'G' for format_g)
};

// Outcome of scan_directive.
enum class scan_result { ok, repeated_flags, too_long };

// Scans the flags, width and precision of a directive in s[i..len), i being
// just after the '%': flags from "-+ #0" (five at most), a width of at most
// two ASCII digits, then '.' and a precision of at most two ASCII digits.
// Leaves i at the conversion (or at len) and fills nf (not its
// conversion); nf.precision is 0 for a '.' without digits.
template <class Unit>
scan_result scan_directive(const Unit* s, size_t len, size_t& i, num_format& nf) {
    auto digit = [&](size_t k) { return k < len && s[k] >= '0' && s[k] <= '9'; };
    size_t start = i;
    nf = num_format();
    for (unsigned f; i < len && (f = flag_of(s[i])) != 0; ++i) nf.flags |= f;
    if (i - start > 5) return scan_result::repeated_flags;
    if (digit(i)) {
        nf.width = s[i++] - '0';
        if (digit(i)) nf.width = nf.width * 10 + (s[i++] - '0');
    }
    if (i < len && s[i] == '.') {
        ++i;
        nf.precision = 0;
        if (digit(i)) {
            nf.precision = s[i++] - '0';
            if (digit(i)) nf.precision = nf.precision * 10 + (s[i++] - '0');
        }
    }
    if (digit(i)) return scan_result::too_long;
    return scan_result::ok;
}

// printf's choice for a %g directive.
struct g_plan {
    char conversion;  // 'e', 'E' or 'f'
    int precision;    // precision for that conversion (digits after the separator)
    int digits;       // P, the number of significant digits wanted
    bool strip;       // drop trailing zeros and a trailing separator (no '#')
};

// Chooses the e or f conversion and its precision for %g (upper: %G) of
// value with the given precision (-1 for none). NaN and infinities get e/E.
g_plan plan_g(double value, int precision, bool alt, bool upper);

// Decimal exponent of |value| once rounded half-even to `digits` significant
// digits from its shortest decimal form (0 for zero and non-finite values).
int g_exponent(double value, int digits);

// Removes the trailing zero digits of the fraction of an ICU-formatted e or f
// result, and the decimal separator (sep, sep_len code units) when no
// fraction digit is left. Only the digits right after the first separator are
// touched: an exponent, brackets or marks that follow stay. Any Unicode
// decimal digit of value 0 counts as zero. Returns the new length.
int32_t strip_g_zeros(UChar* text, int32_t len, const UChar* sep, int32_t sep_len);

// Formats `value` with the zero-terminated ICU directive into out, which has
// room for capacity code units. Returns the length written, or a negative
// value when the result does not fit (capacity - 1 units at most, so that it
// can be terminated) or formatting fails.
using num_formatter = int32_t (*)(void* ctx, const UChar* directive, double value, UChar* out,
                                  int32_t capacity);

// u_snprintf_u (ICU's en_US_POSIX conventions); ctx is unused.
int32_t posix_formatter(void* ctx, const UChar* directive, double value, UChar* out, int32_t capacity);

// u_fprintf_u on a string UFILE opened with u_fstropen for the locale named
// by ctx (a const char*, or null for ICU's default locale).
int32_t locale_formatter(void* ctx, const UChar* directive, double value, UChar* out, int32_t capacity);

// The two number formatters that u_fprintf_u uses for the e and f
// conversions on a locale, opened once and then used for any number of
// values: cached_formatter gives locale_formatter's results without opening
// a string file (and its formatters) for every value. Nothing here raises.
struct locale_formatters {
    void* decimal = nullptr;     // UNumberFormat* (UNUM_DECIMAL)
    void* scientific = nullptr;  // UNumberFormat* (UNUM_SCIENTIFIC)
    // Copies of the two made on first use for one precision each (ICU
    // rebuilds a formatter whenever its digits change, which costs more than
    // formatting): f with k fraction digits, and e, E with k.
    static constexpr int precisions = 24;
    void* fixed[precisions] = {};
    void* exponential[2][precisions] = {};
    char locale[160] = {};       // the locale name (locale_formatter's fallback)
    UChar exponent[2][8] = {};   // the exponent symbol in lower (e) and upper (E) case
    int32_t exponent_len[2] = {0, 0};
    UChar separator[8] = {};     // the decimal separator, for format_g
    int32_t separator_len = 0;
};

// Opens the formatters for the locale (null: ICU's default locale). False
// when ICU cannot (then close_formatters is still to be called).
bool open_formatters(locale_formatters* lf, const char* locale);
void close_formatters(locale_formatters* lf);

// A num_formatter over opened locale_formatters (ctx): %.Pe, %.PE and %.Pf
// without flags go to the formatters, any other directive to
// locale_formatter for the same locale.
int32_t cached_formatter(void* ctx, const UChar* directive, double value, UChar* out, int32_t capacity);

// The decimal separator of posix_formatter.
inline constexpr UChar posix_separator[] = {u'.', 0};

// The decimal separator ICU's number formatting uses for a locale (null:
// ICU's default locale), zero-terminated in out. Returns its length; on
// failure "." (length 1).
int32_t decimal_separator(const char* locale, UChar* out, int32_t capacity);

// printf-true %g/%G of value according to nf (its conversion must be 'g'
// or 'G'), formatted through fmt(ctx, ...), with sep the decimal separator
// that fmt produces. Width and flags are applied as by pad_number. Writes at
// most capacity units into out (no terminator is added) and returns the
// length, or -1 when the result does not fit or fmt fails.
int32_t format_g(const num_format& nf, double value, UChar* out, int32_t capacity, num_formatter fmt,
                 void* ctx, const UChar* sep, int32_t sep_len);

// Pads text (len units, formatted without width and without the - and 0
// flags) in place to `width` units as printf does: with blanks on the right
// for '-'; else with zeros between the sign (and a 0x/0X prefix) and the
// first digit when `zeros` is true and the text has a digit (the zero of that
// digit's script); else with blanks on the left. text has room for capacity
// units. Returns the new length, or -1 when it does not fit.
int32_t pad_number(UChar* text, int32_t len, int32_t capacity, int width, unsigned flags, bool zeros);

}  // namespace uw
