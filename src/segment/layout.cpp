// icu.segment layout: display width in terminal columns, truncation and
// wrapping, all counted over grapheme clusters.
#include "segment/segment.h"

#include <unicode/uchar.h>

#include <cmath>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace uw::seg {

namespace {

// Columns and white space of one grapheme cluster.
struct cluster {
    int32_t width;
    bool space;  // made only of White_Space characters
};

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

inline cluster measure(cache* k, const breaker& b, int32_t a, int32_t e, int ambiguous) {
    return b.units ? measure(k, b.units, a, e, ambiguous)
                   : measure(k, reinterpret_cast<const unsigned char*>(b.bytes), a, e, ambiguous);
}

// The optional `ambiguous` argument: nil, 1 or 2.
int check_ambiguous(lua_State* L, int arg) {
    if (lua_isnoneornil(L, arg)) return 1;
    if (lua_type(L, arg) == LUA_TNUMBER) {
        lua_Number n = lua_tonumber(L, arg);
        if (n == 1) return 1;
        if (n == 2) return 2;
    }
    luaL_argerror(L, arg, "1 or 2 expected");
    return 1;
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

int64_t text_width(cache* c, breaker* b, int ambiguous, UErrorCode* st) {
    return b->units ? sum_width(c, b, b->units, ambiguous, st)
                    : sum_width(c, b, reinterpret_cast<const unsigned char*>(b->bytes), ambiguous, st);
}

}  // namespace

int64_t breaker_width(cache* c, breaker* b, int ambiguous, UErrorCode* st) { return text_width(c, b, ambiguous, st); }

int64_t check_columns(lua_State* L, int arg) {
    lua_Number n = luaL_checknumber(L, arg);
    if (!(n >= 1)) luaL_argerror(L, arg, "columns must be at least 1");
    return to_int64(n);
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

int segment_width(lua_State* L) {
    text t = check_any_text(L, 1, ustring_mt);
    int ambiguous = check_ambiguous(L, 2);
    cache* c = the_cache(L);
    breaker b;
    init_breaker(&b, k_grapheme, nullptr, 0, t);
    UErrorCode st = U_ZERO_ERROR;
    int64_t w = text_width(c, &b, ambiguous, &st);
    if (w < 0) {
        discard(&b);
        fail(L, st);
    }
    release(c, &b);
    lua_pushinteger(L, static_cast<lua_Integer>(w));
    return 1;
}

int segment_truncate(lua_State* L) {
    text t = check_any_text(L, 1, ustring_mt);
    int64_t columns = check_columns(L, 2);
    text tail{"", nullptr, 0, false};
    if (t.is_ustring()) tail = text{nullptr, t.units, 0, true};
    if (!lua_isnoneornil(L, 3)) {
        // The tail is of the text's type.
        bool ustring_tail = has_type(L, 3, ustring_mt);
        if (t.is_ustring() && !ustring_tail) luaL_argerror(L, 3, "expecting ustring");
        if (!t.is_ustring() && lua_type(L, 3) != LUA_TSTRING && lua_type(L, 3) != LUA_TNUMBER) {
            lua_pushfstring(L, "string expected, got %s", ustring_tail ? "ustring" : luaL_typename(L, 3));
            luaL_argerror(L, 3, lua_tostring(L, -1));
        }
        tail = check_any_text(L, 3, ustring_mt);
    }
    int ambiguous = check_ambiguous(L, 4);
    cache* c = the_cache(L);

    UErrorCode st = U_ZERO_ERROR;
    breaker tb;
    init_breaker(&tb, k_grapheme, nullptr, 0, tail);
    int64_t tail_width = text_width(c, &tb, ambiguous, &st);
    if (tail_width < 0) {
        discard(&tb);
        fail(L, st);
    }
    release(c, &tb);
    bool with_tail = tail_width <= columns;
    int64_t room = with_tail ? columns - tail_width : columns;

    // The longest prefix of whole clusters that fits the room; widths only
    // grow, so it ends before the first cluster that overflows.
    breaker b;
    init_breaker(&b, k_grapheme, nullptr, 0, t);
    int64_t w = 0;
    int32_t cut = 0, p = 0;
    bool fits = true;
    while (p < t.len) {
        int32_t e = next_cluster(c, &b, p, &st);
        if (e < 0) {
            discard(&b);
            fail(L, st);
        }
        w += measure(c, b, p, e, ambiguous).width;
        if (w > columns) {
            fits = false;
            break;
        }
        if (w <= room) cut = e;
        p = e;
    }
    release(c, &b);
    if (fits) {
        lua_pushvalue(L, 1);
        return 1;
    }
    int32_t tail_len = with_tail ? tail.len : 0;
    if (!t.is_ustring()) {
        lua_pushlstring(L, t.bytes, static_cast<size_t>(cut));
        lua_pushlstring(L, tail.bytes, static_cast<size_t>(tail_len));
        lua_concat(L, 2);
        return 1;
    }
    size_t n = static_cast<size_t>(cut) + static_cast<size_t>(tail_len);
    UChar* out = static_cast<UChar*>(push_scratch(L, n * sizeof(UChar)));
    std::memcpy(out, t.units, static_cast<size_t>(cut) * sizeof(UChar));
    if (tail_len) std::memcpy(out + cut, tail.units, static_cast<size_t>(tail_len) * sizeof(UChar));
    push_units(L, out, n, ustring_mt, ustring_pool);
    return 1;
}

namespace {

// The state of wrap: the line being filled. A line runs from `start`; `end`
// is the end of its last cluster that is not white space, `full` the columns
// up to the end of its last segment, white space included (it counts once
// more text follows it).
struct filler {
    lua_State* L;
    line_sink emit_line;
    void* context;
    bool open;
    int32_t start, end;
    int64_t full;

    void begin(int32_t at) {
        open = true;
        start = end = at;
        full = 0;
    }
    void emit() {
        emit_line(L, context, start, end);
        open = false;
    }
};

}  // namespace

UErrorCode wrap_lines(lua_State* L, cache* c, const text& t, int64_t columns, const char* locale,
                      size_t locale_len, int ambiguous, line_sink sink, void* context) {
    // The iterators belong to a loop userdata while lines are pushed, so that
    // a memory error leaks none (collecting the userdata closes them).
    loop* hold = push_loop(L, loop_meta, k_line, locale, locale_len, t);
    hold->b[1].kd = k_grapheme;
    breaker* lb = &hold->b[0];
    breaker* gb = &hold->b[1];

    filler f{L, sink, context, false, 0, 0, 0};
    UErrorCode st = U_ZERO_ERROR;
    int32_t g = 0;  // start of the next cluster
    if (t.len > 0 && !ready(c, lb, &st)) goto failed;
    for (int32_t a = 0; a < t.len;) {
        int32_t b = ubrk_next(lb->bi);
        if (b == UBRK_DONE || b <= a) b = t.len;
        int32_t status = ubrk_getRuleStatus(lb->bi);
        bool hard = status >= UBRK_LINE_HARD && status < UBRK_LINE_HARD_LIMIT;

        // The segment's columns without and with its white space at the end.
        int32_t from = g, content_end = g;
        int64_t content = 0, total = 0;
        while (g < b) {
            int32_t e = next_cluster(c, gb, g, &st);
            if (e < 0) goto failed;
            cluster k = measure(c, *gb, g, e, ambiguous);
            total += k.width;
            if (!k.space) {
                content_end = e;
                content = total;
            }
            g = e;
        }

        if (f.open && f.full + content > columns) f.emit();
        if (content > columns) {
            // Too long for any line: broken between clusters.
            f.begin(from);
            int64_t w = 0;
            for (int32_t p = from; p < content_end;) {
                int32_t e = next_cluster(c, gb, p, &st);
                if (e < 0) goto failed;
                int32_t k = measure(c, *gb, p, e, ambiguous).width;
                if (w + k > columns && p > f.start) {
                    f.end = p;
                    f.emit();
                    f.begin(p);
                    w = 0;
                }
                w += k;
                p = e;
            }
            f.end = content_end;
            f.full = w + (total - content);
        } else {
            if (!f.open) f.begin(from);
            if (content_end > from) f.end = content_end;
            f.full += total;
        }
        if (hard) f.emit();
        a = b;
    }
    if (f.open) f.emit();
    release(c, lb);
    release(c, gb);
    lua_pop(L, 1);
    return U_ZERO_ERROR;

failed:
    discard(lb);
    discard(gb);
    lua_pop(L, 1);
    return st;
}

namespace {

// Lines of segment.wrap: the pieces of the text, into a table.
struct line_table {
    int table;
    lua_Integer count;
    const text* t;
};

void push_line(lua_State* L, void* context, int32_t start, int32_t end) {
    line_table* lines = static_cast<line_table*>(context);
    const text& t = *lines->t;
    if (t.units)
        push_units(L, t.units + start, static_cast<size_t>(end - start), ustring_mt, ustring_pool);
    else
        lua_pushlstring(L, t.bytes + start, static_cast<size_t>(end - start));
    lua_rawseti(L, lines->table, ++lines->count);
}

}  // namespace

int segment_wrap(lua_State* L) {
    text t = check_any_text(L, 1, ustring_mt);
    int64_t columns = check_columns(L, 2);
    size_t locale_len;
    const char* locale = opt_locale(L, 3, &locale_len);
    int ambiguous = check_ambiguous(L, 4);
    cache* c = the_cache(L);

    lua_newtable(L);
    line_table lines{lua_gettop(L), 0, &t};
    UErrorCode st = wrap_lines(L, c, t, columns, locale, locale_len, ambiguous, push_line, &lines);
    if (U_FAILURE(st)) fail(L, st);
    return 1;
}

}  // namespace uw::seg
