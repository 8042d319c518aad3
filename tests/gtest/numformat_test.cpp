// sources: frame/numformat.cpp frame/gformat.cpp
// The numeric directives of icu.ustring.format computed directly, against
// the same directives formatted by ICU's u_snprintf_u: over a million random
// values, flags, widths and precisions, every result must be the same.
// The reference side hands ICU the whole directive, width and the - and 0
// flags included; it corrects ICU only where the module documents that it
// follows printf instead (docs/format.md), with printf's rules written here
// from the C standard: the 0 flag pads between the sign (or 0x) and the
// digits and is ignored with -, with an integer precision and for NaN and
// infinities, and %g/%G choose between ICU's %e and %f.
#include "frame/numformat.h"

#include <gtest/gtest.h>
#include <unicode/ustdio.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Makes results readable in reports. A negative count is shown as such, "<-1>", and units outside
// printable ASCII as their code, so a no-break space appears as "<00A0>" and cannot be mistaken
// for a blank.
std::string utf8(const UChar* s, int32_t n) {
    if (n < 0) return "<" + std::to_string(n) + ">";
    std::string r;
    for (int32_t i = 0; i < n; ++i) {
        if (s[i] >= 0x20 && s[i] < 0x7F) {
            r += static_cast<char>(s[i]);
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "<%04X>", s[i]);
            r += buf;
        }
    }
    return r;
}

// ICU's result for a directive of flag characters, width, precision and
// conversion, of a double or an int32_t argument.
template <typename T>
std::u16string icu_format(const std::string& flags, int width, int precision, char conv, T value) {
    std::string d = "%" + flags;
    if (width > 0) d += std::to_string(width);
    if (precision >= 0) d += "." + std::to_string(precision);
    d += conv;
    UChar dir[64], out[1024];
    u_uastrcpy(dir, d.c_str());
    int32_t n = u_snprintf_u(out, 1024, dir, value);
    if (n < 0 || n >= 1024) return u"<too long>";
    return std::u16string(reinterpret_cast<const char16_t*>(out), static_cast<size_t>(n));
}

// ICU pads a ustring (%S) to a width: blanks on the left, on the right for
// '-', zeros on the left for '0'.
std::u16string icu_pad(const std::u16string& text, const std::string& flags, int width) {
    if (width <= static_cast<int>(text.size())) return text;
    std::u16string z(text);
    z.push_back(u'\0');
    std::string d = "%" + flags + std::to_string(width) + "S";
    UChar dir[64], out[1024];
    u_uastrcpy(dir, d.c_str());
    int32_t n = u_snprintf_u(out, 1024, dir, reinterpret_cast<const UChar*>(z.c_str()));
    if (n < 0 || n >= 1024) return u"<too long>";
    return std::u16string(reinterpret_cast<const char16_t*>(out), static_cast<size_t>(n));
}

// The decimal exponent of v in e style with p significant digits, as ICU
// rounds: its shortest decimal form that reads back as v (found with the C
// library's exactly rounded %e), rounded half-even to p digits. (ICU's own
// %e is not used for this: from 15 digits on, it rounds early, and beyond
// about 17 it writes mantissas such as 0.0999...e-004.)
int g_exponent(double v, int p) {
    if (v == 0) return 0;
    char buf[64];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*e", digits - 1, std::fabs(v));
        if (std::strtod(buf, nullptr) == std::fabs(v)) break;
    }
    std::string digits;
    const char* q = buf;
    for (; *q && *q != 'e'; ++q)
        if (*q >= '0' && *q <= '9') digits += *q;
    int x = std::atoi(q + 1);
    if (static_cast<int>(digits.size()) <= p) return x;
    char next = digits[static_cast<size_t>(p)];
    bool beyond = digits.find_first_not_of('0', static_cast<size_t>(p) + 1) != std::string::npos;
    bool up = next > '5' || (next == '5' && (beyond || (digits[static_cast<size_t>(p) - 1] - '0') % 2 == 1));
    // rounding up p nines carries into a new digit
    if (up && digits.find_first_not_of('9') >= static_cast<size_t>(p)) return x + 1;
    return x;
}

// printf's %g of a double from ICU's %e and %f (C11 7.21.6.1): P significant
// digits (6 without a precision, 1 for 0); X the exponent above; %f with precision P-1-X when P > X >= -4, else %e (%E) with P-1;
// without '#', trailing zeros of the fraction and then the point removed;
// with '#', always a decimal point.
std::u16string icu_printf_g(const std::string& sign_flags, bool alt, int precision, char conv, double v) {
    int p = precision < 0 ? 6 : precision == 0 ? 1 : precision;
    std::string flags = sign_flags + (alt ? "#" : "");
    if (!std::isfinite(v)) return icu_format(flags, -1, p - 1, conv == 'G' ? 'E' : 'e', v);
    int x = g_exponent(v, p);
    std::u16string text = p > x && x >= -4 ? icu_format(flags, -1, p - 1 - x, 'f', v)
                                           : icu_format(flags, -1, p - 1, conv == 'G' ? 'E' : 'e', v);
    if (!alt && text.find(u'.') != std::u16string::npos) {
        size_t exp = text.find_first_of(u"eE");
        std::u16string tail = exp == std::u16string::npos ? std::u16string() : text.substr(exp);
        std::u16string head = text.substr(0, exp == std::u16string::npos ? text.size() : exp);
        while (!head.empty() && head.back() == u'0') head.pop_back();
        if (!head.empty() && head.back() == u'.') head.pop_back();
        text = head + tail;
    } else if (alt && text.find(u'.') == std::u16string::npos) {
        // '#': a decimal point even when no digit follows it (ICU's %#.0e
        // and %#.0f leave it out)
        text.insert(std::min(text.find_first_of(u"eE"), text.size()), u".");
    }
    return text;
}

// The reference result of one directive (as format_number takes it).
std::u16string reference(const uw::num_format& nf, char conv, double v, int32_t iv) {
    const bool minus = nf.flags & uw::flag_minus, alt = nf.flags & uw::flag_alt;
    std::string sign_flags;
    if (nf.flags & uw::flag_plus) sign_flags += "+";
    if (nf.flags & uw::flag_space) sign_flags += " ";
    const bool is_double = std::strchr("eEfgG", conv) != nullptr;
    if (conv == 'c') {
        // ICU's own %C, every flag and the width as given
        std::string flags;
        static const char all[] = "-+ #0";
        for (const char* f = all; *f; ++f)
            if (nf.flags & uw::flag_of(*f)) flags += *f;
        return icu_format(flags, nf.width, -1, 'C', iv);
    }
    // printf ignores 0 with -, with a precision of an integer conversion, and
    // for NaN and infinities
    bool zero = (nf.flags & uw::flag_zero) && !minus && (is_double ? std::isfinite(v) : nf.precision < 0);
    std::u16string text;
    if (conv == 'g' || conv == 'G') {
        text = icu_printf_g(sign_flags, alt, nf.precision, conv, v);
    } else if (!zero) {
        // ICU pads with blanks as printf does: the whole directive
        return is_double ? icu_format(sign_flags + (alt ? "#" : "") + (minus ? "-" : ""), nf.width, nf.precision,
                                      conv, v)
                         : icu_format(sign_flags + (alt ? "#" : "") + (minus ? "-" : ""), nf.width, nf.precision,
                                      conv, iv);
    } else {
        text = is_double ? icu_format(sign_flags + (alt ? "#" : ""), -1, nf.precision, conv, v)
                         : icu_format(sign_flags + (alt ? "#" : ""), -1, nf.precision, conv, iv);
    }
    if (!zero) return icu_pad(text, minus ? "-" : "", nf.width);
    // 0: ICU pads the digits to the width left after the sign or 0x/0X
    size_t lead = 0;
    if (!text.empty() && (text[0] == u'-' || text[0] == u'+' || text[0] == u' ')) lead = 1;
    if (text.size() >= lead + 2 && text[lead] == u'0' && (text[lead + 1] == u'x' || text[lead + 1] == u'X'))
        lead += 2;
    int rest = nf.width - static_cast<int>(lead);
    std::u16string digits;
    if (conv == 'g' || conv == 'G') {
        digits = icu_pad(text.substr(lead), "0", rest);
    } else {
        // the magnitude alone, with 0 and the width, by ICU
        std::string f = (alt && conv != 'x' && conv != 'X') ? "#0" : "0";
        digits = is_double ? icu_format(f, rest, nf.precision, conv, std::fabs(v))
                           : icu_format(f, rest, nf.precision, conv,
                                        (conv == 'd' || conv == 'i') && iv < 0 && iv != INT32_MIN ? -iv : iv);
        if ((conv == 'd' || conv == 'i') && iv == INT32_MIN) digits = icu_pad(text.substr(lead), "0", rest);
    }
    return text.substr(0, lead) + digits;
}

// Writes the directive back as text for the messages. Flags come in a fixed order and a negative
// width or precision is left out.
std::string directive(const uw::num_format& nf, char conv) {
    std::string d = "%";
    static const char flags[] = "-+ #0";
    for (const char* f = flags; *f; ++f)
        if (nf.flags & uw::flag_of(*f)) d += *f;
    if (nf.width >= 0) d += std::to_string(nf.width);
    if (nf.precision >= 0) d += "." + std::to_string(nf.precision);
    return d + conv;
}

// Both engines on one case; the first differences are kept in full.
struct differ {
    int failures = 0;
    std::vector<std::string> reports;
    void check(const uw::num_format& nf, char conv, double v, int32_t iv) {
        UChar direct[512];
        std::memset(direct, 0, sizeof direct);
        int32_t a = uw::format_number(nf, conv, v, iv, direct, 512, uw::num_engine::direct);
        std::u16string want = reference(nf, conv, v, iv);
        if (a == static_cast<int32_t>(want.size()) &&
            (a <= 0 || std::memcmp(direct, want.data(), static_cast<size_t>(a) * sizeof(UChar)) == 0))
            return;
        if (++failures <= 20) {
            char value[64];
            std::snprintf(value, sizeof value, "%.17g / %d", v, iv);
            reports.push_back(directive(nf, conv) + " of " + value + ": direct " + utf8(direct, a) + ", ICU " +
                              utf8(reinterpret_cast<const UChar*>(want.data()), static_cast<int32_t>(want.size())));
        }
    }
};

// Doubles of every kind: random bits (all magnitudes), short decimals and
// their rounding ties, integers and halves, values next to powers of ten.
double random_double(std::mt19937_64& rng) {
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<int> scale(0, 20);
    std::uniform_int_distribution<int64_t> mantissa(0, 999999999);
    // Kinds 0 and 1 share a branch, so random bits come twice as often as the other kinds.
    switch (kind(rng)) {
        case 0:
        case 1: {
            uint64_t bits = rng();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            // Infinities and NaN are left to the list of specials. Such bits are turned into a
            // tiny finite value instead, and the lowest bit is set so that the divisor cannot be
            // 0.
            if (!std::isfinite(d)) return 1.0 / static_cast<double>(bits | 1);
            return d;
        }
        case 2: return static_cast<double>(mantissa(rng)) / std::pow(10.0, scale(rng));
        // The last digit is 5, so rounding to one place fewer meets a tie: mantissa 267 and scale
        // 3 give -2.675, halfway between two results with two decimals.
        case 3: return -static_cast<double>(mantissa(rng) * 10 + 5) / std::pow(10.0, scale(rng));
        case 4: return static_cast<double>(mantissa(rng) % 100000) + 0.5;
        // The random shift of 0 to 63 bits gives integers of every length; without it nearly all
        // would be huge.
        case 5: return static_cast<double>(static_cast<int64_t>(rng()) >> (rng() % 64));
        case 6: {
            // The remainder is cast to int before 20 is subtracted, as unsigned arithmetic would
            // wrap. The powers run from 1e-20 to 1e19, and the next line goes below them by a
            // fraction from 1 down to 2^-51. The closest ones carry into a new digit when rounded.
            double p = std::pow(10.0, static_cast<int>(rng() % 40) - 20);
            return p * (1 - std::ldexp(1.0, -static_cast<int>(rng() % 52)));
        }
        // An odd integer over a power of two is exact in binary and can have a long decimal
        // expansion.
        case 7: return std::ldexp(static_cast<double>(mantissa(rng) | 1), -static_cast<int>(rng() % 40));
        case 8: {
            static const double specials[] = {0.0,
                                              -0.0,
                                              std::numeric_limits<double>::infinity(),
                                              -std::numeric_limits<double>::infinity(),
                                              std::numeric_limits<double>::quiet_NaN(),
                                              std::numeric_limits<double>::max(),
                                              std::numeric_limits<double>::min(),
                                              std::numeric_limits<double>::denorm_min(),
                                              -std::numeric_limits<double>::max(),
                                              0.5, 1.5, 2.5, 0.125, 2.675, 1e21, 1e22, 1e-5, 9.5, 99.5};
            return specials[rng() % (sizeof specials / sizeof specials[0])];
        }
        default: return (static_cast<double>(mantissa(rng)) - 5e8) / std::pow(10.0, scale(rng) % 6);
    }
}

// Mixes full 32-bit values, small ones, limits and values of every bit length. INT32_MIN matters
// because its magnitude does not fit in int32_t.
int32_t random_int(std::mt19937_64& rng) {
    switch (rng() % 4) {
        case 0: return static_cast<int32_t>(rng());
        case 1: return static_cast<int32_t>(rng() % 2001) - 1000;
        case 2: {
            static const int32_t specials[] = {0, 1, -1, 7, 8, 255, -255, 65535, INT32_MAX, INT32_MIN, INT32_MIN + 1};
            return specials[rng() % (sizeof specials / sizeof specials[0])];
        }
        // A shift of 32 to 63 leaves at most 32 significant bits, so the cast loses nothing.
        default: return static_cast<int32_t>(static_cast<int64_t>(rng()) >> (32 + rng() % 32));
    }
}

uw::num_format random_format(std::mt19937_64& rng) {
    uw::num_format nf;
    // Takes in the 32 combinations of five flag bits, contradictory ones such as '-' with '0'
    // included.
    nf.flags = static_cast<unsigned>(rng() % 32);
    // A width is one or two digits after the flags, so it never starts with 0.
    nf.width = rng() % 3 == 0 ? -1 : static_cast<int>(rng() % 99) + 1;
    // A quarter of the cases have no precision, a quarter go up to 99, far beyond the digits of a
    // double, and half stay below 18.
    switch (rng() % 4) {
        case 0: nf.precision = -1; break;
        case 1: nf.precision = static_cast<int>(rng() % 100); break;
        default: nf.precision = static_cast<int>(rng() % 18); break;
    }
    return nf;
}

// ICU's formatting takes microseconds a case, and u_snprintf_u takes a
// process-wide lock for every call: the cases are shared out over four
// processes, each reporting its count of differences and the first of them
// through a pipe.
TEST(format_number, direct_results_equal_icus_on_a_million_random_cases) {
    constexpr int workers = 4, cases = 1000000;
    // The array ends in a zero that is no conversion, so draws use its size less one.
    static const char conversions[] = "diouxXceEfgG";
    int pipes[workers];
    pid_t pids[workers];
    for (int w = 0; w < workers; ++w) {
        int fd[2];
        ASSERT_EQ(pipe(fd), 0);
        pids[w] = fork();
        ASSERT_GE(pids[w], 0);
        if (pids[w] == 0) {
            close(fd[0]);
            // Each worker has its own seed; with a shared one, the four would repeat the same
            // 250000 cases.
            std::mt19937_64 rng(20261224 + w);
            differ d;
            for (int i = 0; i < cases / workers; ++i) {
                char conv = conversions[rng() % (sizeof conversions - 1)];
                uw::num_format nf = random_format(rng);
                // Floating conversions get a double and the rest an integer. For 'c' it is cut to
                // 16 bits, one UTF-16 unit.
                if (std::strchr("eEfgG", conv))
                    d.check(nf, conv, random_double(rng), 0);
                else
                    d.check(nf, conv, 0, conv == 'c' ? random_int(rng) & 0xFFFF : random_int(rng));
            }
            // The first line is the count and the reports follow, which is the form the parent
            // takes apart below.
            std::string out = std::to_string(d.failures) + "\n";
            for (const std::string& r : d.reports) out += r + "\n";
            // A write to a pipe may take only part of the data, so it goes on from where the last
            // one stopped.
            for (size_t done = 0; done < out.size();) {
                ssize_t k = write(fd[1], out.data() + done, out.size() - done);
                if (k <= 0) break;
                done += static_cast<size_t>(k);
            }
            // Leaves at once, without the exit handlers and buffered output that the child copied
            // from the test program.
            _exit(0);
        }
        // The parent must give up its copy of the writing end, or reading would wait for ever for
        // the end of the data.
        close(fd[1]);
        pipes[w] = fd[0];
    }
    int failures = 0;
    for (int w = 0; w < workers; ++w) {
        std::string text;
        char buf[4096];
        // Reads to the end before waiting for the child: a child whose output fills the pipe
        // blocks until someone reads, and waiting first would hang both.
        for (ssize_t k; (k = read(pipes[w], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(k));
        close(pipes[w]);
        int status = 0;
        waitpid(pids[w], &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker " << w;
        // Stops here on empty output, as std::stoi would throw on it.
        ASSERT_FALSE(text.empty()) << "worker " << w << " reported nothing";
        size_t eol = text.find('\n');
        failures += std::stoi(text.substr(0, eol));
        if (eol + 1 < text.size()) ADD_FAILURE() << text.substr(eol + 1);
    }
    EXPECT_EQ(failures, 0);
}

// Cases where ICU's rules differ from printf's, each checked on its own.
TEST(format_number, icus_rounding_and_exponents) {
    // v is used by the floating conversions and iv by the others. As an example, the double
    // nearest 2.675 lies slightly below it, so printf gives "2.67"; its shortest digits are a tie,
    // and the even digit makes it "2.68".
    struct example {
        const char* flags;
        int width, precision;
        char conv;
        double v;
        int32_t iv;
        const char* want;
    } examples[] = {
        {"", -1, 2, 'f', 2.675, 0, "2.68"},             // half-even from the shortest digits
        {"", -1, 2, 'f', 0.125, 0, "0.12"},
        {"", -1, 0, 'f', 2.5, 0, "2"},
        {"#", -1, 0, 'f', 3.0, 0, "3"},                  // no separator forced
        {"", -1, -1, 'e', 0.0, 0, "0.000000e+000"},     // three exponent digits
        {"", -1, 2, 'E', 5e-324, 0, "5.00E-324"},      // the shortest digits, 5e-324
        {"", -1, 2, 'e', 9.996, 0, "1.00e+001"},
        {"", -1, 15, 'e', 9.9999999999999964e-05, 0, "1.000000000000000e-004"},  // ICU's, kept
        {"+ ", -1, 1, 'f', 1.0, 0, " 1.0"},             // the blank wins over +
        {"", -1, -1, 'f', -1e-7, 0, "-0.000000"},
        {"", -1, -1, 'f', 1e21, 0, "1000000000000000000000.000000"},
        {"#", -1, 3, 'o', 0, 1, "001"},                 // # adds no zero to leading zeros
        {"#", -1, -1, 'o', 0, 8, "010"},
        {"#", -1, 5, 'x', 0, 1, "0x00001"},
        {"#", -1, -1, 'x', 0, 0, "0"},
        {"+", -1, -1, 'u', 0, -1, "4294967295"},
        {"0", 5, -1, 'd', 0, -42, "-0042"},
        {"-0", 3, -1, 'c', 0, 65, "A00"},
        {"0", 3, -1, 'c', 0, 65, "00A"},
        {"", 5, 2, 'g', 1234.5, 0, "1.2e+003"},
    };
    for (const example& e : examples) {
        uw::num_format nf;
        for (const char* f = e.flags; *f; ++f) nf.flags |= uw::flag_of(*f);
        nf.width = e.width;
        nf.precision = e.precision;
        UChar out[512];
        int32_t n = uw::format_number(nf, e.conv, e.v, e.iv, out, 512);
        EXPECT_EQ(utf8(out, n), e.want) << directive(nf, e.conv);
        // The same case is also compared with ICU, so the wanted text holds for both engines. A
        // new differ per example makes reports[0] belong to it.
        differ d;
        d.check(nf, e.conv, e.v, e.iv);
        EXPECT_EQ(d.failures, 0) << (d.reports.empty() ? "" : d.reports[0]);
    }
}

}  // namespace
