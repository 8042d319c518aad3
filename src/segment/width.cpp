// icu.segment widths: the columns of grapheme clusters and texts, plain C
// work that never calls into Lua (see segment.h).
#include "segment/segment.h"

#include <unicode/uchar.h>

#include <cmath>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace uw::seg {

namespace {

// Characters that take no column: controls (and the line and paragraph
// separators), format characters, nonspacing and enclosing marks, default
// ignorables.
bool zero_width(UChar32 c) {
    constexpr uint32_t mask = U_GC_CC_MASK | U_GC_CF_MASK | U_GC_MN_MASK | U_GC_ME_MASK | U_GC_ZL_MASK | U_GC_ZP_MASK;
    return (U_GET_GC_MASK(c) & mask) != 0 || u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

bool ascii_space(uint32_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// The width rules: a cluster of zero-width characters only takes no column;
// one whose base (its first other character) is East Asian Wide or
// Fullwidth, or that is shown as an emoji, takes two; an East Asian
// Ambiguous base takes `ambiguous`; anything else one. Shown as an emoji: a
// base with Emoji_Presentation, an Emoji character followed by U+FE0F, a
// flag (two regional indicators), an emoji ZWJ sequence, an emoji modifier
// sequence.
template <class Unit>
cluster measure(cache* k, const Unit* s, int32_t a, int32_t e, int ambiguous) {
    uint32_t first = static_cast<std::make_unsigned_t<Unit>>(s[a]);
    if (e - a == 1 && first < 0x80) return {first >= 0x20 && first < 0x7F ? 1 : 0, ascii_space(first)};
    UChar32 prev = -1;
    uint16_t base = 0, before = 0;
    bool has_base = false, emoji = false, pictographic = false, space = true;
    int regional = 0;
    for (int32_t i = a; i < e;) {
        UChar32 c = next_code_point(s, &i, e);
        uint16_t bits = props_of(k, c);
        if (!(bits & p_space)) space = false;
        if (!has_base && !(bits & p_zero)) {
            has_base = true;
            base = bits;
        }
        if (c >= 0x80 && prev >= 0) {
            if (c == 0xFE0F) {
                if (before & p_emoji) emoji = true;
            } else if (prev == 0x200D) {
                if (pictographic && (bits & p_pictographic)) emoji = true;
            } else if ((bits & p_modifier) && (before & p_modifier_base)) {
                emoji = true;
            }
        }
        if (bits & p_regional) ++regional;
        if (bits & p_pictographic) pictographic = true;
        prev = c;
        before = bits;
    }
    if (!has_base) return {0, space};
    if (emoji || regional >= 2 || (base & (p_presentation | p_wide))) return {2, space};
    if (base & p_ambiguous) return {ambiguous, space};
    return {1, space};
}

// The end of the run of ASCII units from p, and in *columns the number of
// printable ones (U+0020 to U+007E) in it. A block at a time where the
// machine allows.
int32_t ascii_run(const unsigned char* s, int32_t p, int32_t n, int64_t* columns) {
    int64_t w = 0;
#ifdef __SSE2__
    const __m128i space = _mm_set1_epi8(0x1F), del = _mm_set1_epi8(0x7F);
    // Whole stretches of blocks first: counts summed in byte lanes, kept
    // only when no byte of the stretch is outside ASCII.
    while (n - p >= 16 * 64) {
        __m128i any = _mm_setzero_si128(), count = _mm_setzero_si128();
        for (int k = 0; k < 64; ++k) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p + 16 * k));
            any = _mm_or_si128(any, v);
            count = _mm_sub_epi8(count, _mm_and_si128(_mm_cmpgt_epi8(v, space), _mm_cmplt_epi8(v, del)));
        }
        if (_mm_movemask_epi8(any)) break;
        // 64 blocks give at most 64 per lane: no lane overflows.
        __m128i sums = _mm_sad_epu8(count, _mm_setzero_si128());
        w += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
        p += 16 * 64;
    }
    while (n - p >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p));
        unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
        // As signed bytes, non-ASCII ones are negative and count as neither.
        __m128i shown = _mm_and_si128(_mm_cmpgt_epi8(v, space), _mm_cmplt_epi8(v, del));
        unsigned printable = static_cast<unsigned>(_mm_movemask_epi8(shown));
        if (high) {
            unsigned before = (high & -high) - 1;  // the ASCII bytes before the first other one
            w += __builtin_popcount(printable & before);
            *columns = w;
            return p + __builtin_ctz(high);
        }
        w += __builtin_popcount(printable);
        p += 16;
    }
#else
    for (; n - p >= 8; p += 8) {
        uint64_t v;
        std::memcpy(&v, s + p, 8);
        if (v & 0x8080808080808080ull) break;
        uint64_t at_least_space = (v + 0x6060606060606060ull) & 0x8080808080808080ull;
        uint64_t x = v ^ 0x7F7F7F7F7F7F7F7Full;  // zero bytes where v holds U+007F
        uint64_t not_del = (((x & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | x) & 0x8080808080808080ull;
        w += __builtin_popcountll(at_least_space & not_del);
    }
#endif
    for (; p < n && s[p] < 0x80; ++p) w += s[p] >= 0x20 && s[p] != 0x7F;
    *columns = w;
    return p;
}

int32_t ascii_run(const UChar* s, int32_t p, int32_t n, int64_t* columns) {
    int64_t w = 0;
    for (; p < n && s[p] < 0x80; ++p) w += s[p] >= 0x20 && s[p] != 0x7F;
    *columns = w;
    return p;
}

// Sums the widths of the clusters of the breaker's text; -1 on an ICU
// failure. A run of ASCII takes one column per printable character, except
// that its last character may begin a cluster with what follows the run.
template <class Unit>
int64_t sum_width(cache* c, breaker* b, const Unit* s, int ambiguous, UErrorCode* st) {
    int64_t w = 0;
    const int32_t n = b->len;
    for (int32_t p = 0; p < n;) {
        if (s[p] < 0x80) {
            int64_t run;
            int32_t q = ascii_run(s, p, n, &run);
            if (q == n) return w + run;
            if (q - 1 > p) {
                uint32_t last = s[q - 1];
                w += run - (last >= 0x20 && last != 0x7F);
                p = q - 1;
            }
        }
        auto iterate = [&] { return boundary_after(c, b, p, st); };
        int32_t e = cluster_end(c, s, p, n, iterate);
        if (e < 0) return -1;
        w += measure(c, s, p, e, ambiguous).width;
        p = e;
    }
    return w;
}

}  // namespace

int64_t text_width(cache* c, breaker* b, int ambiguous, UErrorCode* st) {
    return b->units ? sum_width(c, b, b->units, ambiguous, st)
                    : sum_width(c, b, reinterpret_cast<const unsigned char*>(b->bytes), ambiguous, st);
}

cluster measure(cache* k, const breaker& b, int32_t a, int32_t e, int ambiguous) {
    return b.units ? measure(k, b.units, a, e, ambiguous)
                   : measure(k, reinterpret_cast<const unsigned char*>(b.bytes), a, e, ambiguous);
}

uint16_t lookup_props(UChar32 c) {
    uint16_t bits = static_cast<uint16_t>(u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK) & p_break);
    if (zero_width(c)) bits |= p_zero;
    if (u_isUWhiteSpace(c)) bits |= p_space;
    switch (u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH)) {
        case U_EA_WIDE:
        case U_EA_FULLWIDTH:
            bits |= p_wide;
            break;
        case U_EA_AMBIGUOUS:
            bits |= p_ambiguous;
            break;
        default:
            break;
    }
    if (u_hasBinaryProperty(c, UCHAR_EMOJI)) {
        bits |= p_emoji;
        if (u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION)) bits |= p_presentation;
        if (u_hasBinaryProperty(c, UCHAR_EMOJI_MODIFIER)) bits |= p_modifier;
        if (u_hasBinaryProperty(c, UCHAR_EMOJI_MODIFIER_BASE)) bits |= p_modifier_base;
    }
    if (u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC)) bits |= p_pictographic;
    if (u_hasBinaryProperty(c, UCHAR_REGIONAL_INDICATOR)) bits |= p_regional;
    return bits;
}

int64_t display_width(cache* c, const char* bytes, const UChar* units, int32_t len, int ambiguous,
                      UErrorCode* status) {
    breaker b;
    init_breaker(&b, k_grapheme, nullptr, 0, text{bytes, units, len, units != nullptr});
    int64_t w = text_width(c, &b, ambiguous, status);
    if (w < 0)
        discard(&b);
    else
        release(c, &b);
    return w;
}

}  // namespace uw::seg
