// sources: frame/numformat.cpp frame/gformat.cpp
// The numeric directives of icu.ustring.format computed directly, against
// the same directives formatted by ICU's u_snprintf_u: over a million random
// values, flags, widths and precisions, every result must be the same.
#include "frame/numformat.h"

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <cmath>
#include <cstdio>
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
    // Runs one case through both engines. Both values are handed over and conv decides which one
    // counts, so callers pass 0 for the other. Every difference is counted, but only the first 20
    // are described, which keeps a broad failure readable.
    void check(const uw::num_format& nf, char conv, double v, int32_t iv) {
        UChar direct[512], icu[512];
        std::memset(direct, 0, sizeof direct);
        std::memset(icu, 0, sizeof icu);
        int32_t a = uw::format_number(nf, conv, v, iv, direct, 512, uw::num_engine::direct);
        int32_t b = uw::format_number(nf, conv, v, iv, icu, 512, uw::num_engine::icu);
        // With equal counts of 0 or below there are no units to compare.
        if (a == b && (a <= 0 || std::memcmp(direct, icu, static_cast<size_t>(a) * sizeof(UChar)) == 0)) return;
        if (++failures <= 20) {
            char value[64];
            std::snprintf(value, sizeof value, "%.17g / %d", v, iv);
            reports.push_back(directive(nf, conv) + " of " + value + ": direct " + utf8(direct, a) + ", ICU " +
                              utf8(icu, b));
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
