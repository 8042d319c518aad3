// sources: frame/gformat.cpp
// printf-true %g over ICU, against the C library's printf and on locales.
#include "frame/gformat.h"

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <cmath>
#include <cstring>
#include <random>
#include <cstdio>
#include <string>

namespace {

// Converts through a fixed buffer of 1024 bytes. A UTF-16 unit takes at most three bytes in UTF-8,
// so texts of up to 341 units fit whatever their script. A conversion that fails comes back as
// "<error>", which shows up in the failed comparison instead of stopping the test.
std::string utf8(const UChar* s, int32_t n) {
    char buf[1024];
    int32_t len = 0;
    UErrorCode st = U_ZERO_ERROR;
    u_strToUTF8(buf, sizeof buf, &len, s, n, &st);
    return U_SUCCESS(st) ? std::string(buf, static_cast<size_t>(len)) : "<error>";
}

// Gives format_g's result as UTF-8. Without a locale, posix_formatter is paired with a separator
// of one unit. With a locale, the separator is looked up first, because format_g takes the
// formatter and the separator as separate arguments and both must belong to the same locale.
std::string g(const uw::num_format& nf, double v, const char* locale = nullptr) {
    UChar out[512];
    int32_t n;
    if (!locale) {
        n = uw::format_g(nf, v, out, 512, uw::posix_formatter, nullptr, uw::posix_separator, 1);
    } else {
        UChar sep[8];
        int32_t sl = uw::decimal_separator(locale, sep, 8);
        // The formatter's context argument is not const, hence the cast; the locale's name itself
        // is the context here.
        n = uw::format_g(nf, v, out, 512, uw::locale_formatter, const_cast<char*>(locale), sep, sl);
    }
    // A negative count must not reach utf8: ICU reads a length of -1 as "up to the terminating
    // zero", and the buffer may hold no such zero.
    return n < 0 ? "<failed>" : utf8(out, n);
}

// Takes the parts of a printf directive. Flag characters are ORed in as bits, so their order and
// repeats make no difference. A width or precision of -1 stands for one that is not given, the
// same convention as in printf_g, so both can be called with the same arguments.
uw::num_format make_format(const char* flags, int width, int precision, char conv = 'g') {
    uw::num_format s;
    for (; *flags; ++flags) s.flags |= uw::flag_of(*flags);
    s.width = width;
    s.precision = precision;
    s.conversion = conv;
    return s;
}

// printf's result with ICU's exponent style (at least three digits). An
// exponent of two digits gets one more, so printf is asked for one unit of
// width less.
std::string printf_g(const char* flags, int width, int precision, char conv, double v) {
    // Puts the directive together and leaves out a negative width or precision: flags "0", width
    // 12, precision 3 and 'g' give "%012.3g".
    auto run = [&](int w) {
        std::string f = std::string("%") + flags + (w >= 0 ? std::to_string(w) : "") +
                        (precision >= 0 ? "." + std::to_string(precision) : "") + conv;
        char buf[512];
        std::snprintf(buf, sizeof buf, f.c_str(), v);
        return std::string(buf);
    };
    // The run without a width only shows whether there is an exponent and how long it is. In
    // "1e+06" the size is 5 and e is 1, so 5 - 1 - 2 = 2 digits follow the sign and one must be
    // added; "1e+100" has three already and is simply run again with the width.
    std::string s = run(-1);
    size_t e = s.find_first_of("eE");
    if (e == std::string::npos || s.size() - e - 2 >= 3) return run(width);
    // With width 12, 1e-5 is printed 11 units wide and the inserted zero brings "1e-005" with its
    // padding back to 12. Width 1 becomes 0, which printf reads as the flag 0 without a width, so
    // nothing is padded.
    s = run(width > 0 ? width - 1 : width);
    s.insert(s.find_first_of("eE") + 2, 1, '0');
    return s;
}

// Values whose shortest decimal form has no rounding tie at the precisions
// used, so that ICU's rounding (shortest digits, half-even) and printf's
// (exact binary value) agree.
const double values[] = {0.0,     -0.0,     1.0,      -1.0,       -2.5,        12345.0,    -12345.0,
                         1e6,     -1e6,     999999.4, 1e-5,       -1e-5,       0.0001,     0.00012345,
                         1e-4 * 0.9999, 123456789.0, 3.14159265358979, -2.0 / 3.0, 1e15,  1e100,
                         -1e-100, 6.02214076e23, 1.5e-300, 100.0,  0.1,         9.87654321e-7};

// Without flags and width, what is compared is the digits, the choice between plain and exponent
// form, and the dropping of zeros. Precision -1 means printf's default of 6, and 0 counts as 1.
// The value 999999.4 sits near the switch: six digits give "999999", five give "1e+006".
TEST(format_g, matches_printf_for_values_and_precisions) {
    const int precisions[] = {-1, 0, 1, 2, 3, 4, 5, 6, 8, 10, 14};
    for (double v : values)
        for (int p : precisions)
            for (char conv : {'g', 'G'}) {
                std::string want = printf_g("", -1, p, conv, v);
                EXPECT_EQ(g(make_format("", -1, p, conv), v), want) << "value " << v << " precision " << p << conv;
            }
}

// Checks flags that act on one another: '-' cancels '0', '+' puts a sign before the zeros, and '#'
// keeps trailing zeros. For example "+0" with width 12 turns 12345 into "+00000012345". Width 1
// adds no padding, as a result has at least one character.
TEST(format_g, flags_and_width_match_printf) {
    const char* flag_sets[] = {"", "-", "+", " ", "#", "0", "+0", "-0", "#0", "- "};
    const int widths[] = {-1, 1, 12, 20};
    const double vs[] = {-2.5, 12345.0, 1e-5, -1e20, 0.0, 100.0};
    for (const char* f : flag_sets)
        for (int w : widths)
            for (double v : vs)
                for (int p : {-1, 0, 3}) {
                    std::string want = printf_g(f, w, p, 'g', v);
                    EXPECT_EQ(g(make_format(f, w, p), v), want) << "flags '" << f << "' width " << w << " value " << v
                                                         << " precision " << p;
                }
}

// The wanted texts are written out, independent of printf. Several turn on the exponent being
// taken after rounding: 99.5 at two digits rounds to 100, whose exponent 2 is not below the
// precision, so it becomes "1e+002". 9.9995 at four digits rounds to 10.00, whose exponent 1 is,
// so it stays plain and loses its zeros.
TEST(format_g, the_faults_of_icus_own_g_are_gone) {
    struct {
        int precision;
        double v;
        const char* want;
    } cases[] = {
        {-1, -2.5, "-2.5"},       {-1, -1.0, "-1"},   {14, -12345.0, "-12345"}, {3, 12345.0, "1.23e+004"},
        {-1, 1e6, "1e+006"},      {-1, 1e-5, "1e-005"}, {14, 0.1, "0.1"},       {2, 99.5, "1e+002"},
        {-1, 999999.5, "1e+006"}, {1, 0.05, "0.05"},  {4, 9.9995, "10"},
    };
    for (auto& c : cases) EXPECT_EQ(g(make_format("", -1, c.precision), c.v), c.want) << c.v;
}

// The spellings are "NaN" and "INF", where printf's %g writes "nan" and "inf", so printf_g cannot
// supply them. The flag 0 pads these with blanks, since zeros before a word would make no number:
// "-INF" at width 6 gets two blanks.
TEST(format_g, non_finite_values) {
    EXPECT_EQ(g(make_format("", -1, -1), NAN), "NaN");
    EXPECT_EQ(g(make_format("", -1, -1), INFINITY), "INF");
    EXPECT_EQ(g(make_format("", -1, -1), -INFINITY), "-INF");
    EXPECT_EQ(g(make_format("0", 6, -1), -INFINITY), "  -INF");
    EXPECT_EQ(g(make_format("-", 6, -1), INFINITY), "INF   ");
}

// Here the results have grouping, and exponents come without leading zeros. "-12.345" shows that a
// group separator must not be taken for the decimal one. Width counts UTF-16 units, not bytes of
// UTF-8: the Arabic 2 at width 4 gets three Arabic zeros. The wanted texts follow ICU's locale
// data and can change with its release.
TEST(format_g, locales_keep_their_symbols) {
    struct {
        const char* locale;
        const char* flags;
        int width, precision;
        double v;
        const char* want;
    } cases[] = {
        {"de_DE", "", -1, -1, -1234.5, "-1.234,5"},
        {"de_DE", "", -1, -1, 0.5, "0,5"},
        {"de_DE", "", -1, 14, -12345.0, "-12.345"},
        {"de_DE", "", -1, -1, 1e-5, "1e-5"},
        {"de_DE", "", -1, 3, 12345.0, "1,23e4"},
        {"de_DE", "#", -1, 3, 100.0, "100,"},
        {"de_DE", "0", 8, -1, -2.5, "-00002,5"},
        {"fr_FR", "", -1, -1, 1234.5, "1\u202f234,5"},
        {"ar_EG", "", -1, -1, 0.5, "\u0660\u066b\u0665"},
        {"ar_EG", "", -1, -1, 2.0, "\u0662"},
        {"ar_EG", "0", 4, -1, 2.0, "\u0660\u0660\u0660\u0662"},
        {"fa_IR", "", -1, 2, 1e-5, "\u06f1\u00d7\u06f1\u06f0^\u200e\u2212\u06f5"},
    };
    for (auto& c : cases)
        EXPECT_EQ(g(make_format(c.flags, c.width, c.precision), c.v, c.locale), c.want) << c.locale << " " << c.v;
}

// The text is shortened in place and the new length returned. Zeros at the end of the fraction go,
// and the separator too when no fraction is left, while what follows moves down: "1.500000e+010"
// keeps the last zero of its exponent. In "1.000,000" only the part after the comma is touched.
// The Devanagari case has zeros of another script and a closing bracket.
TEST(strip_g_zeros, touches_only_the_fraction) {
    auto strip = [](const char16_t* in, const char16_t* sep) {
        UChar buf[64];
        int32_t n = static_cast<int32_t>(std::char_traits<char16_t>::length(in));
        // ICU can be configured with a UChar type other than char16_t, so the literals are copied
        // through casts.
        std::char_traits<char16_t>::copy(reinterpret_cast<char16_t*>(buf), in, static_cast<size_t>(n));
        int32_t sl = static_cast<int32_t>(std::char_traits<char16_t>::length(sep));
        n = uw::strip_g_zeros(buf, n, reinterpret_cast<const UChar*>(sep), sl);
        return std::u16string(reinterpret_cast<char16_t*>(buf), static_cast<size_t>(n));
    };
    EXPECT_EQ(strip(u"1.500000e+010", u"."), u"1.5e+010");
    EXPECT_EQ(strip(u"100.000", u"."), u"100");
    EXPECT_EQ(strip(u"100", u"."), u"100");
    EXPECT_EQ(strip(u"-0.000e+000", u"."), u"-0e+000");
    EXPECT_EQ(strip(u"1.000,000", u","), u"1.000");
    EXPECT_EQ(strip(u"[\u0967.\u0966\u0966e\u0969]", u"."), u"[\u0967e\u0969]");
}

// Pads in place within a buffer of 64 units. Zeros go after a sign or "0x", so "-42" at width 5
// gives "-0042". The last argument says whether zeros are allowed at all; when it is false, the
// flag falls back to blanks. With U+061C before the sign, the zero goes behind both and is taken
// from the script of the digits.
TEST(pad_number, sign_prefix_and_scripts) {
    auto pad = [](const char16_t* in, int width, unsigned flags, bool zeros) {
        UChar buf[64];
        int32_t n = static_cast<int32_t>(std::char_traits<char16_t>::length(in));
        std::char_traits<char16_t>::copy(reinterpret_cast<char16_t*>(buf), in, static_cast<size_t>(n));
        n = uw::pad_number(buf, n, 64, width, flags, zeros);
        return n < 0 ? std::u16string(u"<failed>")
                     : std::u16string(reinterpret_cast<char16_t*>(buf), static_cast<size_t>(n));
    };
    EXPECT_EQ(pad(u"-42", 5, uw::flag_zero, true), u"-0042");
    EXPECT_EQ(pad(u"-42", 5, uw::flag_zero, false), u"  -42");
    EXPECT_EQ(pad(u"-42", 5, uw::flag_minus, true), u"-42  ");
    EXPECT_EQ(pad(u"0xff", 6, uw::flag_zero, true), u"0x00ff");
    EXPECT_EQ(pad(u"ff", 4, uw::flag_zero, true), u"00ff");
    EXPECT_EQ(pad(u"\u061c-\u0661", 4, uw::flag_zero, true), u"\u061c-\u0660\u0661");
    // Two units would fit, but width 70 is beyond the capacity of 64, and that is reported as a
    // failure, not cut short.
    EXPECT_EQ(pad(u"12", 70, 0, true), u"<failed>");
}

}  // namespace

namespace {

// Formatters opened once per locale give what a string file opened for that
// locale gives, directive by directive and through format_g.
TEST(cached_formatter, equals_a_string_file_of_the_locale) {
    const char* locales[] = {"en_US", "en_US_POSIX", "de_DE", "fr_FR", "ar_EG", "fa_IR", "hi_IN@numbers=deva",
                             "th_TH", "ja_JP", "ru_RU", "de_CH", "sv_SE", "my_MM", "root"};
    std::mt19937_64 rng(721);
    int differences = 0;
    for (const char* loc : locales) {
        // One set of formatters serves 1000 cases with precisions and conversions in random order,
        // so a setting left over from one directive would show in the next.
        uw::locale_formatters lf;
        ASSERT_TRUE(uw::open_formatters(&lf, loc)) << loc;
        for (int i = 0; i < 1000; ++i) {
            double v;
            // The kinds are random bits, which include NaN and infinities, thousandths from -1000
            // to 1000, integers scaled by powers of two, and negative integers, where a draw of 0
            // gives -0.0.
            switch (rng() % 4) {
                case 0: {
                    uint64_t bits = rng();
                    std::memcpy(&v, &bits, sizeof v);
                    break;
                }
                // The cast to signed comes before the subtraction; in unsigned arithmetic, draws
                // below 1000000 would wrap around to huge values.
                case 1: v = static_cast<double>(static_cast<int64_t>(rng() % 2000001) - 1000000) / 1000; break;
                case 2: v = std::ldexp(static_cast<double>(rng() % 1000000), static_cast<int>(rng() % 200) - 100); break;
                default: v = -static_cast<double>(rng() % 100000); break;
            }
            UChar dir[16];
            int precision = static_cast<int>(rng() % 31);  // beyond the cached precisions too
            char conv = "efE"[rng() % 3];
            std::string d = "%." + std::to_string(precision) + conv;
            // Runs one step past the text to write the terminating zero. The longest directive,
            // such as "%.30e", takes six units with it.
            for (size_t k = 0; k <= d.size(); ++k) dir[k] = static_cast<UChar>(k < d.size() ? d[k] : 0);
            UChar a[512], b[512];
            int32_t na = uw::cached_formatter(&lf, dir, v, a, 512);
            int32_t nb = uw::locale_formatter(const_cast<char*>(loc), dir, v, b, 512);
            uw::num_format nf;
            nf.conversion = 'g';
            nf.precision = 14;
            UChar ga[512], gb[512];
            int32_t nga = uw::format_g(nf, v, ga, 512, uw::cached_formatter, &lf, lf.separator, lf.separator_len);
            UChar sep[8];
            int32_t sl = uw::decimal_separator(loc, sep, 8);
            int32_t ngb = uw::format_g(nf, v, gb, 512, uw::locale_formatter, const_cast<char*>(loc), sep, sl);
            // Failures must agree in their code, and units are compared only after success. The
            // count is in units while memcmp takes bytes, hence the factor.
            bool same = na == nb && (na < 0 || std::memcmp(a, b, static_cast<size_t>(na) * sizeof(UChar)) == 0) &&
                        nga == ngb && (nga < 0 || std::memcmp(ga, gb, static_cast<size_t>(nga) * sizeof(UChar)) == 0);
            if (!same && ++differences <= 10)
                ADD_FAILURE() << loc << " " << d << " of " << v << ": " << utf8(a, na) << " / " << utf8(b, nb)
                              << "; %.14g " << utf8(ga, nga) << " / " << utf8(gb, ngb);
        }
        uw::close_formatters(&lf);
    }
    EXPECT_EQ(differences, 0);
}

}  // namespace
