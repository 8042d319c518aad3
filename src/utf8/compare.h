// Ordering of UTF-8 texts as ICU's UTF-8 character iterators read them.
#pragma once

#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace uw::utf8 {

// Length of the common prefix of a and b (n bytes each), 64 bytes a step
// where SSE2 is at hand, else eight.
inline int32_t common_prefix(const uint8_t* a, const uint8_t* b, int32_t n) {
    int32_t i = 0;
#ifdef __SSE2__
    for (; n - i >= 64; i += 64) {
        const __m128i* p = reinterpret_cast<const __m128i*>(a + i);
        const __m128i* q = reinterpret_cast<const __m128i*>(b + i);
        __m128i e = _mm_and_si128(
            _mm_and_si128(_mm_cmpeq_epi8(_mm_loadu_si128(p), _mm_loadu_si128(q)),
                          _mm_cmpeq_epi8(_mm_loadu_si128(p + 1), _mm_loadu_si128(q + 1))),
            _mm_and_si128(_mm_cmpeq_epi8(_mm_loadu_si128(p + 2), _mm_loadu_si128(q + 2)),
                          _mm_cmpeq_epi8(_mm_loadu_si128(p + 3), _mm_loadu_si128(q + 3))));
        if (_mm_movemask_epi8(e) != 0xFFFF) break;
    }
#endif
    for (; n - i >= 8; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            return i + __builtin_ctzll(x ^ y) / 8;
#else
            break;
#endif
        }
    }
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// Code point order of the UTF-16 texts ICU's UTF-8 iterators read from a and b.
// They hold no lone surrogates, so this is the order of their code points.
//
// The common prefix of the bytes is skipped first. Reading resumes at the
// last byte before the first difference that is not a continuation byte
// (within the three bytes a character can reach back), or at the difference
// itself when there is none: every such byte starts a character (or an
// ill-formed sequence read as U+FFFD) however the bytes before it read, and
// so does a byte after three continuation bytes. What came before it is the
// same in both texts, so the order is decided from there, by code points, as
// a reading from the start would decide it.
inline int compare(const char* as, int32_t an, const char* bs, int32_t bn) {
    const uint8_t* a = reinterpret_cast<const uint8_t*>(as);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(bs);
    int32_t d = common_prefix(a, b, an < bn ? an : bn);
    int32_t i = d;
    for (int32_t k = 1; k <= 3 && d - k >= 0; ++k) {
        if ((a[d - k] & 0xC0) != 0x80) {
            i = d - k;
            break;
        }
    }
    int32_t j = i;
    for (;;) {
        while (i < an && j < bn && a[i] == b[j] && a[i] < 0x80) {
            ++i;
            ++j;
        }
        if (i >= an) return j >= bn ? 0 : -1;
        if (j >= bn) return 1;
        UChar32 ca, cb;
        U8_NEXT_OR_FFFD(a, i, an, ca);
        U8_NEXT_OR_FFFD(b, j, bn, cb);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
}

}  // namespace uw::utf8
