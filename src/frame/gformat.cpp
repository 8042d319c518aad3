// printf-true %g over ICU's %e and %f, and printf's padding.
#include "frame/gformat.h"

#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/unum.h>
#include <unicode/ustdio.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <charconv>
#include <cmath>
#include <cstring>

namespace uw {

// Works on the shortest decimal digits of the value, not on its exact binary expansion, and rounds
// them by hand. For 9.96 and 2 digits the digits are 996 with exponent 0; the 6 rounds up, the
// kept 99 is all nines, so the carry gives 1. Zero and non-finite values give 0.
int g_exponent(double value, int digits) {
    if (!std::isfinite(value) || value == 0) return 0;
    if (digits < 1) digits = 1;
    // Shortest form, as ICU starts from: d.ddddde[+-]x
    char buf[64];
    // to_chars writes no terminator, so one is stored at res.ptr before the scans below, which
    // stop at 0. fabs keeps a minus sign out of the buffer. The shortest form of a double has at
    // most 17 digits, so buf and mant are large enough.
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    if (res.ec != std::errc()) return 0;
    *res.ptr = 0;
    char mant[32];
    int nd = 0;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9' && nd < 31) mant[nd++] = *p;
    int exp = 0;
    if (*p == 'e') {
        ++p;
        bool neg = *p == '-';
        if (*p == '-' || *p == '+') ++p;
        for (; *p >= '0' && *p <= '9'; ++p) exp = exp * 10 + (*p - '0');
        if (neg) exp = -exp;
    }
    // With no digit to drop the exponent stands; this also guarantees that mant[digits] below was
    // written.
    if (nd <= digits) return exp;
    // Round half-even to `digits` digits; only a carry out of all nines moves X.
    bool up;
    if (mant[digits] > '5') {
        up = true;
    } else if (mant[digits] < '5') {
        up = false;
    } else {
        // A tie only when every later digit is zero. With 1 digit, 9.5 rounds up because 9 is odd
        // and gives exponent 1; 8.5 stays at 8 and gives 0.
        bool rest = false;
        for (int i = digits + 1; i < nd; ++i) rest = rest || mant[i] != '0';
        up = rest || ((mant[digits - 1] - '0') & 1);
    }
    if (!up) return exp;
    for (int i = 0; i < digits; ++i)
        if (mant[i] != '9') return exp;
    return exp + 1;
}

// Chooses between the f and e forms from the exponent after rounding, as C does. With p = 6,
// 1234.5 has x = 3 and becomes f with 2 fraction digits ("1234.50", later stripped to "1234.5"),
// while 1e6 has x = 6 and stays e with 5. The fourth plan field asks for stripping, which the
// alternate form turns off.
g_plan plan_g(double value, int precision, bool alt, bool upper) {
    int p = precision < 0 ? 6 : (precision == 0 ? 1 : precision);
    g_plan plan{upper ? 'E' : 'e', p - 1, p, !alt};
    if (!std::isfinite(value)) return plan;
    int x = g_exponent(value, p);
    if (p > x && x >= -4) {
        plan.conversion = 'f';
        plan.precision = p - 1 - x;
    }
    return plan;
}

namespace {

// Code point at i (advancing i), reading within len.
UChar32 next_cp(const UChar* s, int32_t& i, int32_t len) {
    UChar32 c;
    U16_NEXT(s, i, len, c);
    return c;
}

// Returns the unit index of the first match at or after `from`, or -1; an empty `sub` never
// matches.
int32_t find(const UChar* s, int32_t len, const UChar* sub, int32_t sub_len, int32_t from = 0) {
    if (sub_len <= 0) return -1;
    for (int32_t i = from; i + sub_len <= len; ++i)
        if (std::memcmp(s + i, sub, static_cast<size_t>(sub_len) * sizeof(UChar)) == 0) return i;
    return -1;
}

}  // namespace

// Removes the trailing zeros of the fraction and closes the gap. "1.500000E+10" has its digit run
// at 2 to 8 and keep = 3, so "E+10" moves down to give "1.5E+10"; "2.000" has no nonzero fraction
// digit and loses the separator too. No terminator is rewritten: only the returned length tells
// where the text ends.
int32_t strip_g_zeros(UChar* text, int32_t len, const UChar* sep, int32_t sep_len) {
    int32_t at = find(text, len, sep, sep_len);
    if (at < 0) return len;
    int32_t run_start = at + sep_len;
    int32_t keep = run_start;  // end of the last nonzero digit
    int32_t i = run_start;
    while (i < len) {
        int32_t before = i;
        UChar32 c = next_cp(text, i, len);
        if (!u_isdigit(c)) {
            // Steps back over the non-digit, so run_end is where the exponent or other tail
            // begins.
            i = before;
            break;
        }
        if (u_charDigitValue(c) != 0) keep = i;
    }
    int32_t run_end = i;
    int32_t cut_from = keep == run_start ? at : keep;
    if (cut_from == run_end) return len;
    std::memmove(text + cut_from, text + run_end, static_cast<size_t>(len - run_end) * sizeof(UChar));
    return len - (run_end - cut_from);
}

// A length equal to capacity counts as failure as well, since it leaves no room for the
// terminator.
int32_t posix_formatter(void*, const UChar* directive, double value, UChar* out, int32_t capacity) {
    int32_t n = u_snprintf_u(out, capacity, directive, value);
    return n < 0 || n >= capacity ? -1 : n;
}

// ctx is the locale name, null for the default locale. The result is tested only after the stream
// is closed, so neither outcome leaks it.
int32_t locale_formatter(void* ctx, const UChar* directive, double value, UChar* out, int32_t capacity) {
    UFILE* f = u_fstropen(out, capacity, static_cast<const char*>(ctx));
    if (!f) return -1;
    int32_t n = u_fprintf_u(f, directive, value);
    u_fclose(f);
    return n < 0 || n >= capacity ? -1 : n;
}

// The slots of lf must be null and its locale name empty on entry: formatter_for and
// close_formatters take any nonnull slot for an open formatter, and a null `locale` leaves the
// name unwritten. Each handle is stored before its status is tested, so after a false return
// close_formatters can still release what was opened.
bool open_formatters(locale_formatters* lf, const char* locale) {
    if (locale) {
        size_t n = std::strlen(locale);
        if (n >= sizeof lf->locale) return false;
        std::memcpy(lf->locale, locale, n + 1);
    }
    UErrorCode status = U_ZERO_ERROR;
    UNumberFormat* dec = unum_open(UNUM_DECIMAL, nullptr, 0, locale, nullptr, &status);
    lf->decimal = dec;
    if (U_FAILURE(status)) return false;
    UNumberFormat* sci = unum_open(UNUM_SCIENTIFIC, nullptr, 0, locale, nullptr, &status);
    lf->scientific = sci;
    if (U_FAILURE(status)) return false;
    UChar sym[8];
    int32_t n = unum_getSymbol(sci, UNUM_EXPONENTIAL_SYMBOL, sym, 8, &status);
    if (U_FAILURE(status) || n >= 8) return false;
    // The exponent symbol in each case, mapped as ICU maps it for e and E.
    const char* loc = locale ? locale : uloc_getDefault();
    // Index 0 holds the symbol for e and index 1 for E, the same indexes formatter_for uses. A
    // length of 8 or more means the symbol did not fit with its terminator.
    lf->exponent_len[0] = u_strToLower(lf->exponent[0], 8, sym, n, loc, &status);
    lf->exponent_len[1] = u_strToUpper(lf->exponent[1], 8, sym, n, loc, &status);
    if (U_FAILURE(status) || lf->exponent_len[0] >= 8 || lf->exponent_len[1] >= 8) return false;
    lf->separator_len = decimal_separator(locale, lf->separator, 8);
    return true;
}

// Accepts a partly filled lf, and a second call does nothing because every closed slot is set to
// null.
void close_formatters(locale_formatters* lf) {
    auto close = [](void*& p) {
        if (p) unum_close(static_cast<UNumberFormat*>(p));
        p = nullptr;
    };
    close(lf->decimal);
    close(lf->scientific);
    for (int k = 0; k < locale_formatters::precisions; ++k) {
        close(lf->fixed[k]);
        close(lf->exponential[0][k]);
        close(lf->exponential[1][k]);
    }
}

namespace {

// The formatter for conv ('f', 'e' or 'E') with `precision` fraction digits,
// as u_fprintf_u sets it up; null when ICU cannot make one.
UNumberFormat* formatter_for(locale_formatters* lf, UChar conv, int precision) {
    // The caller must keep precision within 0 and locale_formatters::precisions - 1, as it indexes
    // the slots unchecked here. A slot is filled on first use.
    void** slot = conv == u'f' ? &lf->fixed[precision] : &lf->exponential[conv == u'e' ? 0 : 1][precision];
    if (*slot) return static_cast<UNumberFormat*>(*slot);
    UErrorCode status = U_ZERO_ERROR;
    UNumberFormat* base = static_cast<UNumberFormat*>(conv == u'f' ? lf->decimal : lf->scientific);
    // Changes go to a clone, because the base formatter serves every precision and both exponent
    // cases.
    UNumberFormat* nf = unum_clone(base, &status);
    if (U_FAILURE(status)) {
        if (nf) unum_close(nf);
        return nullptr;
    }
    if (conv != u'f') {
        int k = conv == u'e' ? 0 : 1;
        unum_setSymbol(nf, UNUM_EXPONENTIAL_SYMBOL, lf->exponent[k], lf->exponent_len[k], &status);
    }
    unum_setAttribute(nf, UNUM_FRACTION_DIGITS, precision);
    // The slot is set only after this test, so a failed setup is closed here and tried afresh on
    // the next call.
    if (U_FAILURE(status)) {
        unum_close(nf);
        return nullptr;
    }
    *slot = nf;
    // The slot owns the formatter; close_formatters frees it, not the caller.
    return nf;
}

}  // namespace

// Serves plain directives such as "%.5e" from the cache. Anything else takes the slower
// locale_formatter: in "%+.3f" the '+' stands where the '.' is expected, so precision stays -1 and
// the directive is not simple.
int32_t cached_formatter(void* ctx, const UChar* directive, double value, UChar* out, int32_t capacity) {
    auto* lf = static_cast<locale_formatters*>(ctx);
    int i = 1;
    int precision = -1;
    if (directive[i] == u'.') {
        precision = 0;
        // The bound of 1000 keeps the product from overflowing; a digit left over then lands in
        // conv and rules out the cache.
        for (++i; directive[i] >= u'0' && directive[i] <= u'9' && precision < 1000; ++i)
            precision = precision * 10 + (directive[i] - u'0');
    }
    UChar conv = directive[i];
    bool simple = precision >= 0 && precision < locale_formatters::precisions && directive[i + 1] == 0 &&
                  (conv == u'e' || conv == u'E' || conv == u'f');
    // What u_fprintf_u does for these directives: the locale's decimal or
    // scientific format with as many fraction digits as the precision, the
    // exponent symbol in the conversion's case.
    UNumberFormat* nf = simple && lf->decimal && lf->scientific ? formatter_for(lf, conv, precision) : nullptr;
    if (!nf) return locale_formatter(lf->locale[0] ? lf->locale : nullptr, directive, value, out, capacity);
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = unum_formatDouble(nf, value, out, capacity, nullptr, &status);
    // ICU reports a result of exactly `capacity` units with a warning, not a failure, so the
    // length is tested too.
    if (U_FAILURE(status) || n < 0 || n >= capacity) return -1;
    return n;
}

// Falls back to '.' when the locale's symbol cannot be had or does not fit. The result is
// terminated and at least 1 long, except that the fallback returns 0 when capacity is below 2.
int32_t decimal_separator(const char* locale, UChar* out, int32_t capacity) {
    UErrorCode status = U_ZERO_ERROR;
    UNumberFormat* nf = unum_open(UNUM_DECIMAL, nullptr, 0, locale, nullptr, &status);
    int32_t n = -1;
    if (U_SUCCESS(status)) {
        n = unum_getSymbol(nf, UNUM_DECIMAL_SEPARATOR_SYMBOL, out, capacity, &status);
        if (U_FAILURE(status) || n <= 0 || n >= capacity) n = -1;
    }
    if (nf) unum_close(nf);
    if (n < 0) {
        if (capacity < 2) return 0;
        out[0] = u'.';
        n = 1;
    }
    out[n] = 0;
    return n;
}

// Widths count UTF-16 units, and the result is not terminated. Left alignment wins over zeros.
// "-1.5" at width 7 with zeros has at = 1 and pad = 3, giving "-0001.5".
int32_t pad_number(UChar* text, int32_t len, int32_t capacity, int width, unsigned flags, bool zeros) {
    if (width <= len) return len;
    if (width > capacity) return -1;
    int32_t pad = width - len;
    if (flags & flag_minus) {
        for (int32_t i = 0; i < pad; ++i) text[len + i] = u' ';
        return width;
    }
    int32_t at = 0;
    UChar zero = u'0';
    bool digit_found = false;
    if (zeros) {
        // The sign and any marks before the number stay in front.
        int32_t i = 0;
        while (i < len) {
            int32_t before = i;
            UChar32 c = next_cp(text, i, len);
            if (u_isalnum(c)) {
                i = before;
                digit_found = u_isdigit(c) || c < 0x80;
                // Padding uses the text's own digit set: U+0663 (digit 3) minus 3 gives the zero
                // U+0660. Digits above U+FFFF do not fit one unit and leave '0' in use.
                if (u_isdigit(c) && c <= 0xFFFF) zero = static_cast<UChar>(c - u_charDigitValue(c));
                break;
            }
        }
        at = i;
        // Zeros go after a hex prefix: "0x1" at width 6 becomes "0x0001".
        if (at + 1 < len && text[at] == u'0' && (text[at + 1] == u'x' || text[at + 1] == u'X')) at += 2;
    }
    UChar fill = u' ';
    // Without a usable first character the padding is spaces in front of the whole text, sign
    // included.
    if (zeros && digit_found) {
        fill = zero;
    } else {
        at = 0;
    }
    std::memmove(text + at + pad, text + at, static_cast<size_t>(len - at) * sizeof(UChar));
    for (int32_t i = 0; i < pad; ++i) text[at + i] = fill;
    return width;
}

namespace {

// Appends the decimal digits of v (0 <= v < 1000) to d at i.
void put_int(UChar* d, int& i, int v) {
    if (v >= 100) d[i++] = static_cast<UChar>(u'0' + v / 100);
    if (v >= 10) d[i++] = static_cast<UChar>(u'0' + v / 10 % 10);
    d[i++] = static_cast<UChar>(u'0' + v % 10);
}

// Number of decimal digits of the mantissa (the first digit run, with at
// most one separator inside it).
int count_mantissa_digits(const UChar* s, int32_t len, const UChar* sep, int32_t sep_len) {
    // Skips the sign and other marks. "-1.50E+10" then counts 3: the E ends the run, so exponent
    // digits are not included.
    int32_t i = 0;
    while (i < len) {
        int32_t before = i;
        if (u_isdigit(next_cp(s, i, len))) {
            i = before;
            break;
        }
    }
    int n = 0;
    bool seen_sep = false;
    while (i < len) {
        if (!seen_sep && sep_len > 0 && i + sep_len <= len &&
            std::memcmp(s + i, sep, static_cast<size_t>(sep_len) * sizeof(UChar)) == 0) {
            seen_sep = true;
            i += sep_len;
            continue;
        }
        int32_t before = i;
        if (!u_isdigit(next_cp(s, i, len))) {
            i = before;
            break;
        }
        ++n;
    }
    return n;
}

// Inserts sep after the digit that ends the number (f) or the mantissa's
// first digit (e), when the text shows no separator: the '#' form.
int32_t force_separator(UChar* s, int32_t len, int32_t capacity, bool exponent, const UChar* sep,
                        int32_t sep_len) {
    if (sep_len <= 0 || find(s, len, sep, sep_len) >= 0) return len;
    int32_t at = -1;
    int32_t i = 0;
    while (i < len) {
        UChar32 c = next_cp(s, i, len);
        if (u_isdigit(c)) {
            // `i` is already past the digit. For e the loop stops at the first one, so "5E+10"
            // becomes "5.E+10"; for f it goes on to the last, so "100" becomes "100.".
            at = i;
            if (exponent) break;
        }
    }
    if (at < 0) return len;
    if (len + sep_len > capacity) return -1;
    std::memmove(s + at + sep_len, s + at, static_cast<size_t>(len - at) * sizeof(UChar));
    std::memcpy(s + at, sep, static_cast<size_t>(sep_len) * sizeof(UChar));
    return len + sep_len;
}

}  // namespace

// Plans the form, formats through fmt, then strips or forces the separator, and pads last so that
// the width applies to the final text. Returns the length, or -1 when fmt fails or the text does
// not fit. `sep` must be the separator fmt writes, or zeros are neither found nor counted
// correctly.
int32_t format_g(const num_format& nf, double value, UChar* out, int32_t capacity, num_formatter fmt,
                 void* ctx, const UChar* sep, int32_t sep_len) {
    bool upper = nf.conversion == 'G';
    g_plan plan = plan_g(value, nf.precision, (nf.flags & flag_alt) != 0, upper);
    bool finite = std::isfinite(value);
    int32_t n = -1;
    // Some locales' scientific patterns make ICU's e precision count
    // significant digits: one more is asked for when a digit is missing.
    for (int attempt = 0; attempt < 2; ++attempt) {
        UChar dir[16];
        int i = 0;
        dir[i++] = u'%';
        if (nf.flags & flag_plus) dir[i++] = u'+';
        if (nf.flags & flag_space) dir[i++] = u' ';
        dir[i++] = u'.';
        // put_int takes values below 1000, and the f form can need up to 3 more fraction digits
        // than the %g precision (x = -4), so the caller's precision must leave that room.
        put_int(dir, i, plan.precision + attempt);
        dir[i++] = static_cast<UChar>(plan.conversion);
        dir[i] = 0;
        n = fmt(ctx, dir, value, out, capacity);
        if (n < 0) return -1;
        // With precision 6 the first try is "%.5e" and 6 mantissa digits are due; if only 5
        // appear, "%.6e" follows. The f form and single-digit plans need no second try.
        if (!finite || plan.conversion == 'f' || plan.digits < 2 ||
            count_mantissa_digits(out, n, sep, sep_len) >= plan.digits)
            break;
    }
    if (finite) {
        if (plan.strip)
            n = strip_g_zeros(out, n, sep, sep_len);
        else
            n = force_separator(out, n, capacity, plan.conversion != 'f', sep, sep_len);
        if (n < 0) return -1;
    }
    // Infinities and NaN are padded with spaces even when the zero flag is set.
    if (nf.width > n) n = pad_number(out, n, capacity, nf.width, nf.flags, finite && (nf.flags & flag_zero));
    return n;
}

}  // namespace uw
