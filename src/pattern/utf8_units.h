// Counting the UTF-16 code units of UTF-8 text, the way ICU's UTF-8 character
// iterator counts them: two per supplementary character, one per other
// character, one per maximal ill-formed subsequence (it reads U+FFFD).
//
// Well-formed text is counted 64 bytes at a time without a loop per
// character: the units of a block are its bytes that are not continuation
// bytes plus one per four-byte lead, which holds exactly when every lead of
// the block is followed by the continuation bytes it needs and no sequence
// is overlong, a surrogate or above U+10FFFF. The same vectors check that;
// a block that fails the check (or the end of the text) is walked one
// character at a time, as the iterator does.
//
// Any byte that is not a continuation byte starts a character (decoding never
// takes such a byte as part of another sequence), so counts can start there.
#pragma once

#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

namespace uw::pattern {

inline bool utf8_well_formed_sse2(const uint8_t* s, int32_t n);

inline bool utf8_is_continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// The first character boundary (of a walk from the start of the text) at or
// after byte offset x of s[0, n). Looks at most four bytes back and decodes
// one sequence.
inline int32_t utf8_boundary_at_or_after(const uint8_t* s, int32_t n, int32_t x) {
    if (x >= n) return n;
    if (x <= 0) return 0;
    if (!utf8_is_continuation(s[x])) return x;
    int32_t q = x - 1;
    int32_t low = x >= 3 ? x - 3 : 0;
    while (q >= low && utf8_is_continuation(s[q])) --q;
    if (q < low) return x;  // no lead close enough: x is a stray continuation byte
    int32_t e = q;
    UChar32 c;
    U8_NEXT_OR_FFFD(s, e, n, c);
    (void)c;
    return e > x ? e : x;
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define UW_UTF8_LOOKUP 1
// Well-formedness by table lookups on the high and low halves of each byte
// and the high half of the next (the method of Keiser and Lemire), for
// processors with SSSE3 or AVX2: each error class is a bit that the three
// lookups must all set.
namespace lookup {
constexpr uint8_t too_short = 1 << 0;   // a lead or ASCII, then a lead or ASCII
constexpr uint8_t too_long = 1 << 1;    // ASCII, then a continuation
constexpr uint8_t overlong_3 = 1 << 2;  // E0 80..9F
constexpr uint8_t too_large = 1 << 3;   // F4 90.., F5..
constexpr uint8_t surrogate = 1 << 4;   // ED A0..
constexpr uint8_t overlong_2 = 1 << 5;  // C0, C1
constexpr uint8_t too_large_1000 = 1 << 6;
constexpr uint8_t overlong_4 = 1 << 6;  // F0 80..8F
constexpr uint8_t two_conts = 1 << 7;   // a continuation after a continuation
constexpr uint8_t carry = too_short | too_long | two_conts;
#define UW_LOOKUP_TABLES(set)                                                                                   \
    const auto byte1_high = set(too_long, too_long, too_long, too_long, too_long, too_long, too_long, too_long, \
                                two_conts, two_conts, two_conts, two_conts, too_short | overlong_2, too_short,  \
                                too_short | overlong_3 | surrogate,                                             \
                                too_short | too_large | too_large_1000 | overlong_4);                           \
    const auto byte1_low = set(carry | overlong_3 | overlong_2 | overlong_4, carry | overlong_2, carry, carry,  \
                               carry | too_large, carry | too_large | too_large_1000,                           \
                               carry | too_large | too_large_1000, carry | too_large | too_large_1000,          \
                               carry | too_large | too_large_1000, carry | too_large | too_large_1000,          \
                               carry | too_large | too_large_1000, carry | too_large | too_large_1000,          \
                               carry | too_large | too_large_1000,                                              \
                               carry | too_large | too_large_1000 | surrogate,                                  \
                               carry | too_large | too_large_1000, carry | too_large | too_large_1000);         \
    const auto byte2_high = set(too_short, too_short, too_short, too_short, too_short, too_short, too_short,    \
                                too_short,                                                                      \
                                too_long | overlong_2 | two_conts | overlong_3 | too_large_1000 | overlong_4,   \
                                too_long | overlong_2 | two_conts | overlong_3 | too_large,                     \
                                too_long | overlong_2 | two_conts | surrogate | too_large,                      \
                                too_long | overlong_2 | two_conts | surrogate | too_large, too_short,           \
                                too_short, too_short, too_short)
}  // namespace lookup
// The tables' bytes are given as the unsigned values they are; the intrinsics
// take chars (clang would warn of each value above 127).
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wconstant-conversion"
#endif
#define UW_SET128(...) _mm_setr_epi8(__VA_ARGS__)
#define UW_SET256(...) _mm256_setr_epi8(__VA_ARGS__, __VA_ARGS__)

[[gnu::target("ssse3")]] inline __m128i lookup_errors_ssse3(__m128i cur, __m128i prev) {
    using namespace lookup;
    UW_LOOKUP_TABLES(UW_SET128);
    const __m128i nibble = _mm_set1_epi8(0x0F);
    __m128i prev1 = _mm_alignr_epi8(cur, prev, 15);
    __m128i sc = _mm_and_si128(
        _mm_and_si128(_mm_shuffle_epi8(byte1_high, _mm_and_si128(_mm_srli_epi16(prev1, 4), nibble)),
                      _mm_shuffle_epi8(byte1_low, _mm_and_si128(prev1, nibble))),
        _mm_shuffle_epi8(byte2_high, _mm_and_si128(_mm_srli_epi16(cur, 4), nibble)));
    __m128i third = _mm_subs_epu8(_mm_alignr_epi8(cur, prev, 14), _mm_set1_epi8(static_cast<char>(0xE0 - 0x80)));
    __m128i fourth = _mm_subs_epu8(_mm_alignr_epi8(cur, prev, 13), _mm_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    __m128i must23 = _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(static_cast<char>(0x80)));
    return _mm_xor_si128(must23, sc);
}

[[gnu::target("ssse3")]] inline bool utf8_well_formed_ssse3(const uint8_t* s, int32_t n) {
    __m128i prev = _mm_setzero_si128(), err = _mm_setzero_si128();
    int32_t i = 0;
    for (; n - i >= 16; i += 16) {
        __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        err = _mm_or_si128(err, lookup_errors_ssse3(cur, prev));
        prev = cur;
    }
    // The rest, padded with zeros (ASCII, so a sequence cut short shows).
    alignas(16) uint8_t tail[16] = {};
    if (n > i) std::memcpy(tail, s + i, static_cast<size_t>(n - i));
    err = _mm_or_si128(err, lookup_errors_ssse3(_mm_load_si128(reinterpret_cast<const __m128i*>(tail)), prev));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(err, _mm_setzero_si128())) == 0xFFFF;
}

[[gnu::target("avx2")]] inline __m256i lookup_errors_avx2(__m256i cur, __m256i prev) {
    using namespace lookup;
    UW_LOOKUP_TABLES(UW_SET256);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    __m256i carried = _mm256_permute2x128_si256(prev, cur, 0x21);  // prev's high lane, cur's low lane
    __m256i prev1 = _mm256_alignr_epi8(cur, carried, 15);
    __m256i sc = _mm256_and_si256(
        _mm256_and_si256(_mm256_shuffle_epi8(byte1_high, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble)),
                         _mm256_shuffle_epi8(byte1_low, _mm256_and_si256(prev1, nibble))),
        _mm256_shuffle_epi8(byte2_high, _mm256_and_si256(_mm256_srli_epi16(cur, 4), nibble)));
    __m256i third = _mm256_subs_epu8(_mm256_alignr_epi8(cur, carried, 14), _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
    __m256i fourth = _mm256_subs_epu8(_mm256_alignr_epi8(cur, carried, 13), _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    __m256i must23 = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
    return _mm256_xor_si256(must23, sc);
}

[[gnu::target("avx2")]] inline bool utf8_well_formed_avx2(const uint8_t* s, int32_t n) {
    __m256i prev = _mm256_setzero_si256(), err = _mm256_setzero_si256();
    int32_t i = 0;
    for (; n - i >= 32; i += 32) {
        __m256i cur = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        err = _mm256_or_si256(err, lookup_errors_avx2(cur, prev));
        prev = cur;
    }
    alignas(32) uint8_t tail[32] = {};
    if (n > i) std::memcpy(tail, s + i, static_cast<size_t>(n - i));
    err = _mm256_or_si256(err, lookup_errors_avx2(_mm256_load_si256(reinterpret_cast<const __m256i*>(tail)), prev));
    return _mm256_testz_si256(err, err) != 0;
}

[[gnu::target("avx2,popcnt")]] inline bool utf8_block64_avx2(const uint8_t* s, int32_t from, int32_t i, int32_t exact,
                                                           int32_t* units) {
    // The context as in utf8_walk: nothing before a walked block or the start.
    __m256i prev = exact >= 0 || i == from ? _mm256_setzero_si256()
                                           : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i - 32));
    const uint32_t skip = exact > i ? (1u << (exact - i)) - 1 : 0;
    __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 32));
    const __m256i zero = _mm256_setzero_si256();
    uint32_t bad0 = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lookup_errors_avx2(v0, prev), zero)));
    uint32_t bad1 = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lookup_errors_avx2(v1, v0), zero)));
    const __m256i cont_limit = _mm256_set1_epi8(-64), f0 = _mm256_set1_epi8(static_cast<char>(0xF0));
    uint32_t c0 = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(cont_limit, v0)));
    uint32_t c1 = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(cont_limit, v1)));
    uint32_t g0 = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(v0, f0), v0)));
    uint32_t g1 = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(v1, f0), v1)));
    *units = 64 - __builtin_popcount(c0) - __builtin_popcount(c1) + __builtin_popcount(g0) + __builtin_popcount(g1);
    return ((bad0 & ~skip) | bad1) == 0;
}
#undef UW_LOOKUP_TABLES
#undef UW_SET128
#undef UW_SET256
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
#endif

// Walks s from byte `from` (a character boundary) to byte `to` (a boundary),
// counting units from `idx`. When `marks` is given, marks[k] receives the
// count at the first boundary at or after byte 64k, for every k with
// from < 64k < to (from must then be a multiple of 64, normally 0). Returns
// the count at `to`.
// `vector_lookups` false keeps to the SSE2 comparisons (tests compare both).
inline int32_t utf8_walk(const uint8_t* s, int32_t from, int32_t to, int32_t idx, int32_t* marks,
                         bool vector_lookups = true) {
    // One character at a time from the boundary b to the first boundary at or
    // after `until`, marking on the way; returns that boundary.
    auto scalar = [&](int32_t b, int32_t until) {
        int32_t next_mark = INT32_MAX;
        if (marks) {
            next_mark = ((b + 63) / 64) * 64;
            if (next_mark <= from) next_mark += 64;
        }
        auto mark = [&] {
            while (b >= next_mark && next_mark < to) {
                marks[next_mark / 64] = idx;
                next_mark += 64;
            }
        };
        mark();
        while (b < until) {
            if (s[b] < 0x80) {
                ++b;
                ++idx;
            } else {
                UChar32 cp;
                U8_NEXT_OR_FFFD(s, b, to, cp);
                idx += cp > 0xFFFF ? 2 : 1;
            }
            mark();
        }
        return b;
    };
#ifdef __SSE2__
    // Blocks of 64 bytes from `from`. After a block counted by the vectors,
    // idx counts the characters whose leads lie before i, the last of which
    // may reach into the next block (the next block's check proves it
    // complete, or that block is walked from that lead, its count taken back).
    // After a walked block, idx is exact at the boundary `exact` (i to i + 3),
    // and no character starts between i and `exact`.
    const __m128i cont_limit = _mm_set1_epi8(-64);  // continuation bytes: signed bytes below 0xC0
    const __m128i one = _mm_set1_epi8(1);
    auto ge = [](__m128i v, uint8_t k) {
        __m128i kk = _mm_set1_epi8(static_cast<char>(k));
        return _mm_cmpeq_epi8(_mm_max_epu8(v, kk), v);
    };
    auto eq = [](__m128i v, uint8_t k) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(k))); };
    // The 16 bytes before `at` (zeros where nothing precedes `from`).
    auto before = [&](int32_t at) {
        if (at - from >= 16) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at - 16));
        alignas(16) uint8_t tmp[16] = {};
        int32_t k = at - from;
        if (k > 0) std::memcpy(tmp + 16 - k, s + from, static_cast<size_t>(k));
        return _mm_load_si128(reinterpret_cast<const __m128i*>(tmp));
    };
    // Where to walk from after vector-counted blocks: the last lead among the
    // three bytes before i (its count taken back), or i.
    auto restart = [&](int32_t at) {
        int32_t low = at - 3 > from ? at - 3 : from;
        for (int32_t q = at - 1; q >= low; --q) {
            if (!utf8_is_continuation(s[q])) {
                idx -= s[q] >= 0xF0 ? 2 : 1;
                return q;
            }
        }
        return at;
    };
    int32_t i = from;
    int32_t exact = from;
#ifdef UW_UTF8_LOOKUP
    const bool lookups = vector_lookups && to - from >= 256 && __builtin_cpu_supports("avx2") &&
                         __builtin_cpu_supports("popcnt");
#endif
    while (to - i >= 64) {
#ifdef UW_UTF8_LOOKUP
        if (lookups) {
            int32_t units;
            if (!utf8_block64_avx2(s, from, i, exact, &units)) {
                exact = scalar(exact >= 0 ? exact : restart(i), i + 64);
                i += 64;
                continue;
            }
            idx += units;
            i += 64;
            exact = -1;
            if (marks && i < to) marks[i / 64] = idx;
            continue;
        }
#endif
        // After a walked block the leads before `exact` are done with: they
        // ask nothing of this block, whose bytes before `exact` (continuation
        // bytes of the last of them) are not checked.
        __m128i prev = exact >= 0 ? _mm_setzero_si128() : before(i);
        const int skip = exact > i ? (1 << (exact - i)) - 1 : 0;
        const __m128i* p = reinterpret_cast<const __m128i*>(s + i);
        __m128i v0 = _mm_loadu_si128(p), v1 = _mm_loadu_si128(p + 1), v2 = _mm_loadu_si128(p + 2),
                v3 = _mm_loadu_si128(p + 3);
        int32_t units;
        bool ok;
        if (!_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(v0, v1), _mm_or_si128(v2, v3)))) {
            // ASCII: well-formed unless the bytes before need continuation bytes here.
            ok = (_mm_movemask_epi8(ge(prev, 0xC0)) & 0xE000) == 0;
            units = 64;
        } else {
            __m128i err = _mm_setzero_si128(), acc = _mm_setzero_si128();
            int first = 0;
            const __m128i vs[4] = {v0, v1, v2, v3};
            for (int k = 0; k < 4; ++k) {
                const __m128i cur = vs[k];
                __m128i p1 = _mm_or_si128(_mm_slli_si128(cur, 1), _mm_srli_si128(prev, 15));
                __m128i p2 = _mm_or_si128(_mm_slli_si128(cur, 2), _mm_srli_si128(prev, 14));
                __m128i p3 = _mm_or_si128(_mm_slli_si128(cur, 3), _mm_srli_si128(prev, 13));
                __m128i cont = _mm_cmplt_epi8(cur, cont_limit);
                __m128i need = _mm_or_si128(_mm_or_si128(ge(p1, 0xC0), ge(p2, 0xE0)), ge(p3, 0xF0));
                __m128i bad = _mm_xor_si128(need, cont);
                bad = _mm_or_si128(bad, _mm_or_si128(_mm_or_si128(eq(cur, 0xC0), eq(cur, 0xC1)), ge(cur, 0xF5)));
                __m128i a0 = ge(cur, 0xA0), n90 = ge(cur, 0x90);
                bad = _mm_or_si128(bad, _mm_or_si128(_mm_andnot_si128(a0, eq(p1, 0xE0)), _mm_and_si128(a0, eq(p1, 0xED))));
                bad = _mm_or_si128(bad, _mm_or_si128(_mm_andnot_si128(n90, eq(p1, 0xF0)), _mm_and_si128(n90, eq(p1, 0xF4))));
                if (k == 0) {
                    first = _mm_movemask_epi8(bad) & ~skip;
                } else {
                    err = _mm_or_si128(err, bad);
                }
                acc = _mm_add_epi8(acc, _mm_andnot_si128(cont, one));
                acc = _mm_add_epi8(acc, _mm_and_si128(ge(cur, 0xF0), one));
                prev = cur;
            }
            ok = first == 0 && _mm_movemask_epi8(err) == 0;
            __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
            units = _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
        }
        if (!ok) {
            exact = scalar(exact >= 0 ? exact : restart(i), i + 64);
            i += 64;
            continue;
        }
        idx += units;
        i += 64;
        exact = -1;
        if (marks && i < to) marks[i / 64] = idx;
    }
    scalar(exact >= 0 ? exact : restart(i), to);
    return idx;
#else
    (void)vector_lookups;
    scalar(from, to);
    return idx;
#endif
}


// Whether s[0, n) is well-formed UTF-8 (what u_strFromUTF8 accepts): by the
// lookups above where the processor has them, otherwise 16 bytes at a time
// by comparisons (SSE2), the bytes from the last lead before the vector
// checks' end decoded.
inline bool utf8_well_formed(const uint8_t* s, int32_t n) {
#ifdef UW_UTF8_LOOKUP
    if (__builtin_cpu_supports("avx2")) return utf8_well_formed_avx2(s, n);
    if (__builtin_cpu_supports("ssse3")) return utf8_well_formed_ssse3(s, n);
#endif
    return utf8_well_formed_sse2(s, n);
}

// The same by comparisons only.
inline bool utf8_well_formed_sse2(const uint8_t* s, int32_t n) {
    int32_t i = 0;
#ifdef __SSE2__
    auto ge = [](__m128i v, uint8_t k) {
        __m128i kk = _mm_set1_epi8(static_cast<char>(k));
        return _mm_cmpeq_epi8(_mm_max_epu8(v, kk), v);
    };
    auto eq = [](__m128i v, uint8_t k) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(k))); };
    const __m128i cont_limit = _mm_set1_epi8(-64);
    __m128i prev = _mm_setzero_si128(), err = _mm_setzero_si128();
    for (; n - i >= 16; i += 16) {
        __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        if (!_mm_movemask_epi8(_mm_or_si128(cur, prev))) {
            prev = cur;
            continue;  // ASCII after ASCII
        }
        __m128i p1 = _mm_or_si128(_mm_slli_si128(cur, 1), _mm_srli_si128(prev, 15));
        __m128i p2 = _mm_or_si128(_mm_slli_si128(cur, 2), _mm_srli_si128(prev, 14));
        __m128i p3 = _mm_or_si128(_mm_slli_si128(cur, 3), _mm_srli_si128(prev, 13));
        __m128i cont = _mm_cmplt_epi8(cur, cont_limit);
        __m128i need = _mm_or_si128(_mm_or_si128(ge(p1, 0xC0), ge(p2, 0xE0)), ge(p3, 0xF0));
        __m128i bad = _mm_xor_si128(need, cont);
        bad = _mm_or_si128(bad, _mm_or_si128(_mm_or_si128(eq(cur, 0xC0), eq(cur, 0xC1)), ge(cur, 0xF5)));
        __m128i a0 = ge(cur, 0xA0), n90 = ge(cur, 0x90);
        bad = _mm_or_si128(bad, _mm_or_si128(_mm_andnot_si128(a0, eq(p1, 0xE0)), _mm_and_si128(a0, eq(p1, 0xED))));
        bad = _mm_or_si128(bad, _mm_or_si128(_mm_andnot_si128(n90, eq(p1, 0xF0)), _mm_and_si128(n90, eq(p1, 0xF4))));
        err = _mm_or_si128(err, bad);
        prev = cur;
    }
    if (_mm_movemask_epi8(err)) return false;
    // A sequence begun in the last three checked bytes is decoded again.
    for (int32_t q = i - 1; q >= 0 && q >= i - 3; --q) {
        if (!utf8_is_continuation(s[q])) {
            i = q;
            break;
        }
    }
#endif
    while (i < n) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c < 0) return false;
    }
    return true;
}

// The start of the character that byte x (0 <= x < n) belongs to, as a walk
// from the start of s[0, n) reads characters: x itself unless it is a
// continuation byte of a sequence begun at most three bytes before.
inline int32_t utf8_char_start(const uint8_t* s, int32_t n, int32_t x) {
    if (!utf8_is_continuation(s[x])) return x;
    int32_t low = x >= 3 ? x - 3 : 0;
    int32_t q = x - 1;
    while (q >= low && utf8_is_continuation(s[q])) --q;
    if (q < low) return x;  // a run of stray continuation bytes: each one a character
    int32_t e = q;
    UChar32 c;
    U8_NEXT_OR_FFFD(s, e, n, c);
    (void)c;
    return e > x ? q : x;
}

// Byte offset of the first ill-formed sequence of s[0, n) in the strict
// reading (surrogates, overlong forms, values above U+10FFFF and truncated
// sequences are ill-formed), or -1 when s is well formed.
inline int32_t first_ill_formed(const uint8_t* s, int32_t n) {
    if (utf8_well_formed(s, n)) return -1;
    int32_t i = 0;
    while (i < n) {
        for (; n - i >= 8; i += 8) {
            uint64_t w;
            std::memcpy(&w, s + i, 8);
            if (w & 0x8080808080808080ull) break;
        }
        if (i >= n) break;
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        int32_t at = i;
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c < 0) return at;
    }
    return -1;
}

// The length of s[0, n) with each maximal ill-formed subpart replaced by
// U+FFFD (three bytes), when the subparts start at or after byte `from`.
// sanitize_into writes that text to out.
inline int64_t sanitized_length(const uint8_t* s, int32_t n, int32_t from) {
    int64_t len = n;
    int32_t i = from;
    while (i < n) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        int32_t at = i;
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c < 0) len += 3 - (i - at);
    }
    return len;
}
inline void sanitize_into(const uint8_t* s, int32_t n, int32_t from, uint8_t* out) {
    std::memcpy(out, s, static_cast<size_t>(from));
    uint8_t* o = out + from;
    int32_t i = from, run = from;
    while (i < n) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        int32_t at = i;
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c < 0) {
            std::memcpy(o, s + run, static_cast<size_t>(at - run));
            o += at - run;
            *o++ = 0xEF;
            *o++ = 0xBF;
            *o++ = 0xBD;
            run = i;
        }
    }
    std::memcpy(o, s + run, static_cast<size_t>(n - run));
}

// Units of s[from, to); both offsets are character boundaries.
inline int32_t utf8_count_units(const uint8_t* s, int32_t from, int32_t to) {
    if (from >= to) return 0;
    if (to - from < 64) {
        // Short spans (the distance between two matches, say): ASCII words,
        // then characters.
        int32_t i = from, units = 0;
        for (; to - i >= 8; i += 8, units += 8) {
            uint64_t w;
            std::memcpy(&w, s + i, 8);
            if (w & 0x8080808080808080ull) break;
        }
        while (i < to) {
            if (s[i] < 0x80) {
                ++i;
                ++units;
                continue;
            }
            UChar32 c;
            U8_NEXT_OR_FFFD(s, i, to, c);
            units += c > 0xFFFF ? 2 : 1;
        }
        return units;
    }
    return utf8_walk(s, from, to, 0, nullptr);
}

// A position index of one UTF-8 text: the UTF-16 index at the first boundary
// at or after every 64th byte (a sixteenth of the text's size), the total,
// and the last position a walk reached, so that a position is found from the
// closer of a mark and the last position, never more than 64 bytes and a
// few characters away. The marks follow the header in one block.
struct utf8_index {
    const uint8_t* s;
    int32_t n;
    int32_t total;
    int32_t nmarks;
    int32_t last_b;    // a boundary reached by the last walk ...
    int32_t last_idx;  // ... and its UTF-16 index
    int32_t marks[1];

    static size_t bytes_for(int32_t n) {
        return offsetof(utf8_index, marks) + sizeof(int32_t) * static_cast<size_t>(n / 64 + 1);  // >= (n + 63) / 64 marks
    }
    void build(const uint8_t* text, int32_t len) {
        s = text;
        n = len;
        nmarks = len > 0 ? (len + 63) / 64 : 1;
        marks[0] = 0;
        total = utf8_walk(s, 0, n, 0, marks);
        last_b = 0;
        last_idx = 0;
    }
    int32_t mark_byte(int32_t j) const { return utf8_boundary_at_or_after(s, n, 64 * j); }
    // A boundary whose UTF-16 index is at most k, close to k: where a walk to
    // index k starts.
    void start_for(int32_t k, int32_t* b, int32_t* idx) const {
        if (k >= total) k = total;
        if (last_idx <= k && k - last_idx < 64) {
            *b = last_b;
            *idx = last_idx;
            return;
        }
        int32_t lo = 0, hi = nmarks - 1;  // marks[lo] <= k
        while (lo < hi) {
            int32_t mid = lo + (hi - lo + 1) / 2;
            if (marks[mid] <= k) {
                lo = mid;
            } else {
                hi = mid - 1;
            }
        }
        *b = mark_byte(lo);
        *idx = marks[lo];
        if (last_idx <= k && last_b > *b) {
            *b = last_b;
            *idx = last_idx;
        }
    }
    // UTF-16 index of the boundary b, counted from the closest known
    // boundary; *walked (when given) receives the bytes counted.
    int32_t index_of(int32_t b, int32_t* walked = nullptr) const {
        int32_t at, idx, w;
        if (b >= n) {
            at = n;
            idx = total;
            w = 0;
        } else if (last_b <= b && b - last_b <= 64) {
            at = last_b;
            w = b - at;
            idx = last_idx + utf8_count_units(s, at, b);
        } else if (b < last_b && last_b - b <= 64) {  // a little before it (a loop going backwards)
            w = last_b - b;
            idx = last_idx - utf8_count_units(s, b, last_b);
        } else {
            int32_t j = b / 64;
            at = mark_byte(j);
            if (at > b) at = mark_byte(--j);
            w = b - at;
            idx = marks[j] + utf8_count_units(s, at, b);
        }
        if (walked) *walked = w;
        return idx;
    }
    void reached(int32_t b, int32_t idx) {
        last_b = b;
        last_idx = idx;
    }
};

}  // namespace uw::pattern
