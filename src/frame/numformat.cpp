// The numeric directives of icu.ustring.format, computed directly (see
// numformat.h for the conventions followed).
#include "frame/numformat.h"

#include <unicode/ustdio.h>

#include <charconv>
#include <cmath>
#include <cstring>

namespace uw {
namespace {

// The shortest decimal digits that read back as |v| (v finite): v is
// 0.d[0]d[1]...d[n-1] times 10^(x+1), that is d[0] stands at the place 10^x.
// Zero gives the one digit 0 at the place 10^0. d has room for 32 digits.
void shortest_digits(double v, char* d, int& n, int& x) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
    n = 0;
    x = 0;
    const char* p = buf;
    for (; p < res.ptr && *p != 'e'; ++p)
        if (*p != '.') d[n++] = *p;
    if (p < res.ptr) {
        ++p;  // 'e'
        bool neg = *p == '-';
        if (*p == '-' || *p == '+') ++p;
        for (; p < res.ptr; ++p) x = x * 10 + (*p - '0');
        if (neg) x = -x;
    }
}

// Rounds the digits half-even so that the first `keep` of them remain (the
// digit at index keep and all after it decide). A carry out of the first digit
// makes the digits "1" one place higher; keeping none leaves either nothing
// (n = 0, the value rounds to zero) or that carry.
void round_digits(char* d, int& n, int& x, int keep) {
    if (keep >= n) return;
    if (keep < 0) {
        n = 0;
        return;
    }
    bool up;
    if (d[keep] > '5') {
        up = true;
    } else if (d[keep] < '5') {
        up = false;
    } else {
        bool rest = false;
        for (int i = keep + 1; i < n && !rest; ++i) rest = d[i] != '0';
        int before = keep > 0 ? d[keep - 1] - '0' : 0;
        up = rest || (before & 1);
    }
    n = keep;
    if (!up) return;
    int i = keep - 1;
    while (i >= 0 && d[i] == '9') --i;
    if (i < 0) {
        d[0] = '1';
        n = 1;
        x += 1;
        return;
    }
    d[i] += 1;
    n = i + 1;
}

// ICU's own rounding goes astray on some doubles whose shortest form is a
// long run of nines (9.999999999999996e-5 with %.15e gives "1.000...e-004",
// with %.16e "0.0999...e-003"): every such double is left to ICU, so that the
// results stay ICU's to the digit.
bool long_nines(const char* d, int n) {
    constexpr int run = 12;
    if (n < run) return false;
    for (int i = 0; i < run; ++i)
        if (d[i] != '9') return false;
    return true;
}

// The sign ICU writes in front of a number: '-' for a negative one (negative
// zero included); otherwise a blank for the ' ' flag, which wins over '+'.
char sign_of(bool negative, unsigned flags) {
    if (negative) return '-';
    if (flags & flag_space) return ' ';
    if (flags & flag_plus) return '+';
    return 0;
}

// Digit of the place 10^q.
inline char digit_at(const char* d, int n, int x, int q) {
    int i = x - q;
    return i >= 0 && i < n ? d[i] : '0';
}

}  // namespace

int32_t posix_double(unsigned flags, int precision, char conv, double v, UChar* out, int32_t capacity) {
    if (!std::isfinite(v)) return -1;
    const int p = precision < 0 ? 6 : precision;
    char d[40];
    int n, x;
    shortest_digits(v, d, n, x);
    if (long_nines(d, n)) return -1;
    const char sign = sign_of(std::signbit(v), flags);
    int32_t len = 0;
    if (conv == 'f') {
        round_digits(d, n, x, x + 1 + p);
        const int top = x > 0 ? x : 0;  // highest place of the integer part
        int32_t need = (sign ? 1 : 0) + top + 1 + (p > 0 ? 1 + p : 0);
        if (need >= capacity) return -1;
        if (sign) out[len++] = static_cast<UChar>(sign);
        for (int q = top; q >= 0; --q) out[len++] = static_cast<UChar>(digit_at(d, n, x, q));
        if (p > 0) {
            out[len++] = u'.';
            for (int q = -1; q >= -p; --q) out[len++] = static_cast<UChar>(digit_at(d, n, x, q));
        }
        return len;
    }
    if (conv != 'e' && conv != 'E') return -1;
    round_digits(d, n, x, p + 1);
    const int e = x < 0 ? -x : x;  // at most 324
    const int edigits = 3;         // ICU shows three exponent digits
    int32_t need = (sign ? 1 : 0) + 1 + (p > 0 ? 1 + p : 0) + 2 + edigits;
    if (need >= capacity) return -1;
    if (sign) out[len++] = static_cast<UChar>(sign);
    out[len++] = static_cast<UChar>(d[0]);
    if (p > 0) {
        out[len++] = u'.';
        for (int i = 1; i <= p; ++i) out[len++] = static_cast<UChar>(i < n ? d[i] : '0');
    }
    out[len++] = conv == 'e' ? u'e' : u'E';
    out[len++] = x < 0 ? u'-' : u'+';
    out[len++] = static_cast<UChar>(u'0' + e / 100);
    out[len++] = static_cast<UChar>(u'0' + e / 10 % 10);
    out[len++] = static_cast<UChar>(u'0' + e % 10);
    return len;
}

int32_t posix_integer(unsigned flags, int precision, char conv, int64_t v, UChar* out, int32_t capacity) {
    uint64_t mag;
    char sign = 0;
    unsigned base = 10;
    bool upper = false;
    switch (conv) {
        case 'd': case 'i':
            mag = v < 0 ? 0u - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
            sign = sign_of(v < 0, flags);
            break;
        case 'u': mag = static_cast<uint32_t>(v); break;
        case 'o': mag = static_cast<uint32_t>(v); base = 8; break;
        case 'x': mag = static_cast<uint32_t>(v); base = 16; break;
        case 'X': mag = static_cast<uint32_t>(v); base = 16; upper = true; break;
        default: return -1;
    }
    char digits[24];
    int nd = 0;
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    do {
        digits[nd++] = set[mag % base];
        mag /= base;
    } while (mag);
    // digits holds the number backwards; precision is the least digit count.
    int shown = precision > nd ? precision : nd;
    const char* prefix = "";
    if ((flags & flag_alt) && v != 0) {
        if (base == 16) prefix = upper ? "0X" : "0x";
        // Octal's alternate form leads with one zero, unless the digits do.
        if (base == 8 && shown == nd) prefix = "0";
    }
    int32_t plen = static_cast<int32_t>(std::strlen(prefix));
    int32_t need = (sign ? 1 : 0) + plen + shown;
    if (need >= capacity) return -1;
    int32_t len = 0;
    if (sign) out[len++] = static_cast<UChar>(sign);
    for (int32_t i = 0; i < plen; ++i) out[len++] = static_cast<UChar>(prefix[i]);
    for (int i = shown; i > nd; --i) out[len++] = u'0';
    for (int i = nd - 1; i >= 0; --i) out[len++] = static_cast<UChar>(digits[i]);
    return len;
}

int32_t fast_posix_formatter(void* ctx, const UChar* directive, double value, UChar* out, int32_t capacity) {
    // The directives of format_g: '%', then '+' or ' ' or '#', '.', digits, conversion.
    unsigned flags = 0;
    int i = 1;
    for (unsigned f; (f = flag_of(directive[i])) != 0; ++i) flags |= f;
    int precision = -1;
    if (directive[i] == u'.') {
        precision = 0;
        for (++i; directive[i] >= u'0' && directive[i] <= u'9'; ++i) precision = precision * 10 + (directive[i] - u'0');
    }
    UChar conv = directive[i];
    if ((flags & (flag_minus | flag_zero)) == 0 && directive[i + 1] == 0 &&
        (conv == u'e' || conv == u'E' || conv == u'f')) {
        int32_t n = posix_double(flags, precision, static_cast<char>(conv), value, out, capacity);
        if (n >= 0) return n;
    }
    return posix_formatter(ctx, directive, value, out, capacity);
}

namespace {

// The ICU directive for a conversion: '%', the flags ICU applies itself
// (+, blank, #), the precision and the conversion. Width, '-' and '0' are
// applied afterwards by pad_number.
void make_directive(UChar* d, const num_format& nf, UChar conversion) {
    int i = 0;
    d[i++] = u'%';
    if (nf.flags & flag_plus) d[i++] = u'+';
    if (nf.flags & flag_space) d[i++] = u' ';
    if (nf.flags & flag_alt) d[i++] = u'#';
    if (nf.precision >= 0) {
        d[i++] = u'.';
        if (nf.precision >= 10) d[i++] = static_cast<UChar>(u'0' + nf.precision / 10);
        d[i++] = static_cast<UChar>(u'0' + nf.precision % 10);
    }
    d[i++] = conversion;
    d[i] = 0;
}

// %c: one code unit with ICU's own C conversion, padded by ICU to the width
// (with zeros for the 0 flag, on the right for the - flag).
int32_t format_unit(const num_format& nf, UChar unit, UChar* out, int32_t capacity, num_engine engine) {
    if (engine == num_engine::direct && nf.width < capacity - 1) {
        int32_t pad = nf.width > 1 ? nf.width - 1 : 0;
        UChar fill = (nf.flags & flag_zero) ? u'0' : u' ';
        int32_t len = 0;
        if (!(nf.flags & flag_minus))
            for (int32_t i = 0; i < pad; ++i) out[len++] = fill;
        out[len++] = unit;
        if (nf.flags & flag_minus)
            for (int32_t i = 0; i < pad; ++i) out[len++] = fill;
        return len;
    }
    UChar dir[24];
    int k = 0;
    dir[k++] = u'%';
    static const char flag_chars[] = "-+ #0";
    for (int f = 0; f < 5; ++f)
        if (nf.flags & flag_of(flag_chars[f])) dir[k++] = static_cast<UChar>(flag_chars[f]);
    if (nf.width >= 0) {
        if (nf.width >= 10) dir[k++] = static_cast<UChar>(u'0' + nf.width / 10);
        dir[k++] = static_cast<UChar>(u'0' + nf.width % 10);
    }
    dir[k++] = u'C';
    dir[k] = 0;
    int32_t n = u_snprintf_u(out, capacity, dir, static_cast<int32_t>(unit));
    return n >= 0 && n < capacity ? n : 0;
}

}  // namespace

int32_t format_number(const num_format& nf, char conv, double v, int64_t iv, UChar* out, int32_t capacity,
                      num_engine engine) {
    const bool direct = engine == num_engine::direct;
    UChar dir[24];
    int32_t n = -1;
    bool zeros = false;  // '0' pads with zeros for this conversion
    switch (conv) {
        case 'e': case 'E': case 'f':
            if (direct) n = posix_double(nf.flags, nf.precision, conv, v, out, capacity);
            if (n < 0) {
                make_directive(dir, nf, static_cast<UChar>(conv));
                n = u_snprintf_u(out, capacity, dir, v);
            }
            zeros = std::isfinite(v);
            break;
        case 'g': case 'G': {
            num_format g = nf;
            g.conversion = conv;
            n = format_g(g, v, out, capacity, direct ? fast_posix_formatter : posix_formatter, nullptr,
                         posix_separator, 1);
            break;
        }
        case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
            if (direct) n = posix_integer(nf.flags, nf.precision, conv, iv, out, capacity);
            if (n < 0) {
                // d and i take the whole 64-bit value (ICU's ll modifier);
                // o u x X their low 32 bits.
                if (conv == 'd' || conv == 'i') {
                    make_directive(dir, nf, u'l');
                    int k = 0;
                    while (dir[k]) ++k;
                    dir[k] = u'l';
                    dir[k + 1] = static_cast<UChar>(conv);
                    dir[k + 2] = 0;
                    n = u_snprintf_u(out, capacity, dir, static_cast<int64_t>(iv));
                } else {
                    make_directive(dir, nf, static_cast<UChar>(conv));
                    n = u_snprintf_u(out, capacity, dir, static_cast<int32_t>(iv));
                }
            }
            zeros = nf.precision < 0;
            break;
        case 'c':
            return format_unit(nf, static_cast<UChar>(iv), out, capacity, engine);
        default:
            return -1;
    }
    if (n < 0 || n >= capacity) return -1;
    if (nf.width > n) n = pad_number(out, n, capacity, nf.width, nf.flags, zeros && (nf.flags & flag_zero));
    return n;
}

}  // namespace uw
