// Long runs of combining marks (marks.h).
#include "services/marks.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace uw::svc::marks {

namespace {

const UNormalizer2* nfd() {
    UErrorCode st = U_ZERO_ERROR;
    return unorm2_getNFDInstance(&st);
}
const UNormalizer2* nfkd() {
    UErrorCode st = U_ZERO_ERROR;
    return unorm2_getNFKDInstance(&st);
}
const UNormalizer2* decomposer(form f) { return f == form::canonical ? nfd() : nfkd(); }

// BMP code points whose decomposition (canonical or compatibility) may begin
// with a non-starter: the only ones that can belong to a run. One bit each,
// built once.
struct bmp_candidates {
    uint32_t bits[0x10000 / 32] = {};
    bmp_candidates() {
        const UNormalizer2* a = nfd();
        const UNormalizer2* b = nfkd();
        for (UChar32 c = 0; c < 0x10000; ++c) {
            bool candidate = a && b && (!unorm2_hasBoundaryBefore(a, c) || !unorm2_hasBoundaryBefore(b, c));
            if (candidate) bits[c >> 5] |= 1u << (c & 31);
        }
    }
};

inline bool candidate(UChar32 c) {
    if (c < 0x300) return false;
    if (c < 0x10000) {
        static const bmp_candidates table;
        return (table.bits[c >> 5] >> (c & 31)) & 1u;
    }
    return !unorm2_hasBoundaryBefore(nfd(), c) || !unorm2_hasBoundaryBefore(nfkd(), c);
}

// Whether c belongs to a run: its decomposition in the form consists of
// non-starters only. Writes that decomposition to d (at most 32 units) and
// its length to *dn; *decomposes tells whether it differs from c.
bool member(UChar32 c, const UNormalizer2* nz, UChar* d, int32_t* dn, bool* decomposes) {
    if (!nz || !candidate(c)) return false;
    UErrorCode st = U_ZERO_ERROR;
    int32_t len = unorm2_getDecomposition(nz, c, d, 32, &st);
    if (U_FAILURE(st)) return false;
    if (len < 0) {
        *decomposes = false;
        int32_t k = 0;
        U16_APPEND_UNSAFE(d, k, c);
        *dn = k;
        return unorm2_getCombiningClass(nz, c) != 0;
    }
    *decomposes = true;
    *dn = len;
    for (int32_t i = 0; i < len;) {
        UChar32 x;
        U16_NEXT(d, i, len, x);
        if (unorm2_getCombiningClass(nz, x) == 0) return false;
    }
    return true;
}

// One pass over the text, calling run(start, end, count) for every maximal run
// of members (unit offsets, code point count).
template <class Run>
void each_run(const UChar* s, int32_t n, const UNormalizer2* nz, bool (*member_ok)(UChar32, void*), void* ctx,
              Run run) {
    int32_t start = -1, count = 0;
    for (int32_t i = 0; i < n;) {
        int32_t at = i;
        UChar u = s[i];
        if (u < 0x300) {  // the common case: no mark
            ++i;
            if (start >= 0) run(start, at, count);
            start = -1;
            continue;
        }
        UChar32 c;
        U16_NEXT(s, i, n, c);
        UChar d[32];
        int32_t dn;
        bool dec;
        bool in = member(c, nz, d, &dn, &dec) && (!member_ok || member_ok(c, ctx));
        if (in) {
            if (start < 0) {
                start = at;
                count = 0;
            }
            ++count;
        } else if (start >= 0) {
            run(start, at, count);
            start = -1;
        }
    }
    if (start >= 0) run(start, n, count);
}

}  // namespace

const UChar* ordered(lua_State* L, const UChar* s, int32_t n, form f, int32_t* out_n, bool* pushed,
                     bool (*member_ok)(UChar32, void*), void* ctx) {
    *pushed = false;
    *out_n = n;
    if (n < long_run || !may_have_long_run(s, n)) return s;
    const UNormalizer2* nz = decomposer(f);
    if (!nz) return s;
    // Pass 1: the length of the copy, and the longest decomposed run.
    int64_t total = n;
    int64_t longest = 0;
    bool any = false;
    each_run(s, n, nz, member_ok, ctx, [&](int32_t a, int32_t b, int32_t count) {
        if (count < long_run) return;
        any = true;
        int64_t len = 0;
        for (int32_t i = a; i < b;) {
            UChar32 c;
            U16_NEXT(s, i, b, c);
            UChar d[32];
            int32_t dn;
            bool dec;
            member(c, nz, d, &dn, &dec);
            len += dn;
        }
        total += len - (b - a);
        if (len > longest) longest = len;
    });
    if (!any || total > INT32_MAX) return s;
    auto* out = static_cast<UChar*>(push_scratch(L, static_cast<size_t>(total + longest + 32) * sizeof(UChar)));
    *pushed = true;
    UChar* tmp = out + total;  // ICU may write a terminator after a decomposition
    // Pass 2: copy, with every long run decomposed and sorted by class.
    int32_t k = 0, copied = 0;
    each_run(s, n, nz, member_ok, ctx, [&](int32_t a, int32_t b, int32_t count) {
        if (count < long_run) return;
        std::memcpy(out + k, s + copied, static_cast<size_t>(a - copied) * sizeof(UChar));
        k += a - copied;
        int32_t t = 0;
        int32_t units_of_class[256] = {0};
        for (int32_t i = a; i < b;) {
            UChar32 c;
            U16_NEXT(s, i, b, c);
            int32_t dn;
            bool dec;
            member(c, nz, tmp + t, &dn, &dec);
            for (int32_t j = 0; j < dn;) {
                UChar32 x;
                int32_t from = j;
                U16_NEXT(tmp + t, j, dn, x);
                units_of_class[unorm2_getCombiningClass(nz, x)] += j - from;
            }
            t += dn;
        }
        int32_t at[256];
        int32_t sum = k;
        for (int cc = 0; cc < 256; ++cc) {
            at[cc] = sum;
            sum += units_of_class[cc];
        }
        for (int32_t j = 0; j < t;) {
            UChar32 x;
            int32_t from = j;
            U16_NEXT(tmp, j, t, x);
            int32_t& o = at[unorm2_getCombiningClass(nz, x)];
            for (int32_t q = from; q < j; ++q) out[o++] = tmp[q];
        }
        k = sum;
        copied = b;
    });
    std::memcpy(out + k, s + copied, static_cast<size_t>(n - copied) * sizeof(UChar));
    k += n - copied;
    *out_n = k;
    return out;
}

// A window of long_run code points that may all be marks is looked for from
// its end: a code point that is no candidate there rules out every window
// holding it, so the search goes on after it; otherwise the window is checked
// back to its start (never further back than a window checked before).
bool may_have_long_run(const UChar* s, int32_t n) {
    int32_t from = 0;     // the start of the window looked at, a code point boundary
    int32_t good_to = 0;  // s[from, good_to) is known to hold candidates only
    while (n - from >= long_run) {
        // The code point [i, end) holding the window's last unit.
        int32_t i = from + long_run - 1;
        if (U16_IS_TRAIL(s[i]) && U16_IS_LEAD(s[i - 1])) --i;
        int32_t end = i;
        UChar32 c;
        U16_NEXT(s, end, n, c);
        if (!candidate(c)) {
            from = good_to = end;
            continue;
        }
        // Back from there to the window's start (or to what is known).
        int32_t q = i;
        bool all = true;
        while (q > good_to && q > from) {
            int32_t at = q;
            UChar32 p;
            U16_PREV(s, from, at, p);
            if (!candidate(p)) {
                all = false;
                break;
            }
            q = at;
        }
        if (all) return true;
        from = q;
        good_to = end;
    }
    return false;
}

bool may_have_long_run(const uint8_t* s, int32_t n) {
    const int32_t span = 2 * long_run;  // the fewest bytes of long_run marks
    int32_t from = 0, good_to = 0;
    while (n - from >= span) {
        int32_t x = from + span - 1;
        int32_t i = x;
        if ((s[i] & 0xC0) == 0x80) {
            int32_t low = i >= 3 ? i - 3 : 0;
            int32_t q = i - 1;
            while (q >= low && (s[q] & 0xC0) == 0x80) --q;
            if (q >= low) {
                int32_t e = q;
                UChar32 c;
                U8_NEXT(s, e, n, c);
                if (e > x) i = q;
            }
        }
        int32_t end = i;
        UChar32 c;
        U8_NEXT(s, end, n, c);
        if (c < 0 || !candidate(c)) {
            from = end > x ? end : x + 1;
            good_to = from;
            continue;
        }
        int32_t q = i;
        bool all = true;
        while (q > good_to && q > from) {
            int32_t at = q;
            UChar32 p;
            U8_PREV(s, from, at, p);
            if (p < 0 || !candidate(p)) {
                all = false;
                break;
            }
            q = at;
        }
        if (all) return true;
        from = q;
        good_to = end;
    }
    return false;
}

namespace {

// each_run over UTF-8 text (byte offsets); ill-formed bytes end a run.
template <class Run>
void each_run_utf8(const uint8_t* s, int32_t n, const UNormalizer2* nz, bool (*member_ok)(UChar32, void*), void* ctx,
                   Run run) {
    int32_t start = -1, count = 0;
    for (int32_t i = 0; i < n;) {
        int32_t at = i;
        if (s[i] < 0xCC) {  // below U+0300 (or a continuation byte): no mark
            UChar32 c;
            U8_NEXT(s, i, n, c);
            (void)c;
            if (start >= 0) run(start, at, count);
            start = -1;
            continue;
        }
        UChar32 c;
        U8_NEXT(s, i, n, c);
        UChar d[32];
        int32_t dn;
        bool dec;
        bool in = c >= 0 && member(c, nz, d, &dn, &dec) && (!member_ok || member_ok(c, ctx));
        if (in) {
            if (start < 0) {
                start = at;
                count = 0;
            }
            ++count;
        } else if (start >= 0) {
            run(start, at, count);
            start = -1;
        }
    }
    if (start >= 0) run(start, n, count);
}

// UTF-8 bytes of the UTF-16 text d[0, dn) (well formed).
int32_t utf8_length(const UChar* d, int32_t dn) {
    int32_t len = 0;
    for (int32_t j = 0; j < dn;) {
        UChar32 x;
        U16_NEXT_UNSAFE(d, j, x);
        len += U8_LENGTH(x);
    }
    return len;
}

}  // namespace

const char* ordered_utf8(lua_State* L, const char* text, int32_t n, form f, int32_t* out_n, bool* pushed,
                         bool (*member_ok)(UChar32, void*), void* ctx) {
    *pushed = false;
    *out_n = n;
    const auto* s = reinterpret_cast<const uint8_t*>(text);
    if (n < 2 * long_run || !may_have_long_run(s, n)) return text;
    const UNormalizer2* nz = decomposer(f);
    if (!nz) return text;
    // Pass 1: the length of the copy, and the longest decomposed run.
    int64_t total = n, longest = 0;
    bool any = false;
    each_run_utf8(s, n, nz, member_ok, ctx, [&](int32_t a, int32_t b, int32_t count) {
        if (count < long_run) return;
        any = true;
        int64_t len = 0;
        for (int32_t i = a; i < b;) {
            UChar32 c;
            U8_NEXT_UNSAFE(s, i, c);
            UChar d[32];
            int32_t dn;
            bool dec;
            member(c, nz, d, &dn, &dec);
            len += utf8_length(d, dn);
        }
        total += len - (b - a);
        if (len > longest) longest = len;
    });
    if (!any || total > INT32_MAX) return text;
    auto* out = static_cast<uint8_t*>(push_scratch(L, static_cast<size_t>(total + longest)));
    *pushed = true;
    uint8_t* tmp = out + total;
    // Pass 2: copy, with every long run decomposed and sorted by class.
    int32_t k = 0, copied = 0;
    each_run_utf8(s, n, nz, member_ok, ctx, [&](int32_t a, int32_t b, int32_t count) {
        if (count < long_run) return;
        std::memcpy(out + k, s + copied, static_cast<size_t>(a - copied));
        k += a - copied;
        int32_t t = 0;
        int32_t bytes_of_class[256] = {0};
        for (int32_t i = a; i < b;) {
            UChar32 c;
            U8_NEXT_UNSAFE(s, i, c);
            UChar d[32];
            int32_t dn;
            bool dec;
            member(c, nz, d, &dn, &dec);
            for (int32_t j = 0; j < dn;) {
                UChar32 x;
                U16_NEXT_UNSAFE(d, j, x);
                bytes_of_class[unorm2_getCombiningClass(nz, x)] += U8_LENGTH(x);
                U8_APPEND_UNSAFE(tmp, t, x);
            }
        }
        int32_t at[256];
        int32_t sum = k;
        for (int cc = 0; cc < 256; ++cc) {
            at[cc] = sum;
            sum += bytes_of_class[cc];
        }
        for (int32_t j = 0; j < t;) {
            UChar32 x;
            int32_t from = j;
            U8_NEXT_UNSAFE(tmp, j, x);
            int32_t& o = at[unorm2_getCombiningClass(nz, x)];
            for (int32_t q = from; q < j; ++q) out[o++] = tmp[q];
        }
        k = sum;
        copied = b;
    });
    std::memcpy(out + k, s + copied, static_cast<size_t>(n - copied));
    k += n - copied;
    *out_n = k;
    return reinterpret_cast<const char*>(out);
}

namespace {

uint8_t lccc(UChar32 c) { return static_cast<uint8_t>(u_getIntPropertyValue(c, UCHAR_LEAD_CANONICAL_COMBINING_CLASS)); }
uint8_t tccc(UChar32 c) { return static_cast<uint8_t>(u_getIntPropertyValue(c, UCHAR_TRAIL_CANONICAL_COMBINING_CLASS)); }

// The piece [*from, *to) ICU's FCD normalization decomposes for the long run
// [a, b), when it is known here; false when the run keeps FCD (ICU leaves it)
// or its piece is bounded in a way not followed here.
bool fcd_piece(const UChar* s, int32_t n, int32_t a, int32_t b, const UNormalizer2* nz, int32_t* from, int32_t* to) {
    bool broken = false;
    uint8_t last_tccc = 0;
    *from = a;
    if (a > 0) {
        int32_t p = a;
        UChar32 prev;
        U16_PREV(s, 0, p, prev);
        if (lccc(prev) != 0) return false;
        last_tccc = tccc(prev);
        // after a character ending in class 0 or 1 lies a boundary; before
        // one starting with class 0 otherwise
        if (last_tccc > 1) *from = p;
    }
    for (int32_t i = a; i < b;) {
        UChar32 c;
        U16_NEXT(s, i, b, c);
        uint8_t lead = lccc(c), trail = tccc(c);
        if (trail <= 1) return false;  // a boundary inside the run
        if (last_tccc > lead) broken = true;
        last_tccc = trail;
    }
    if (b < n) {
        int32_t q = b;
        UChar32 next;
        U16_NEXT(s, q, n, next);
        if (!unorm2_hasBoundaryBefore(nz, next)) return false;
    }
    *to = b;
    return broken;
}

// Appends the full canonical decomposition of c to d; returns its length.
int32_t decompose_into(UChar32 c, const UNormalizer2* nz, UChar* d) {
    UErrorCode st = U_ZERO_ERROR;
    int32_t len = unorm2_getDecomposition(nz, c, d, 32, &st);
    if (U_SUCCESS(st) && len >= 0) return len;
    int32_t k = 0;
    U16_APPEND_UNSAFE(d, k, c);
    return k;
}

}  // namespace

const UChar* fcd_ordered(lua_State* L, const UChar* s, int32_t n, int32_t* out_n, bool* pushed) {
    *pushed = false;
    *out_n = n;
    if (n < long_run || !may_have_long_run(s, n)) return s;
    const UNormalizer2* nz = nfd();
    if (!nz) return s;
    int64_t total = n, longest = 0;
    bool any = false;
    auto piece_length = [&](int32_t from, int32_t to) {
        int64_t len = 0;
        for (int32_t i = from; i < to;) {
            UChar32 c;
            U16_NEXT(s, i, to, c);
            UChar d[32];
            len += decompose_into(c, nz, d);
        }
        return len;
    };
    each_run(s, n, nz, nullptr, nullptr, [&](int32_t a, int32_t b, int32_t count) {
        int32_t from, to;
        if (count < long_run || !fcd_piece(s, n, a, b, nz, &from, &to)) return;
        any = true;
        int64_t len = piece_length(from, to);
        total += len - (to - from);
        if (len > longest) longest = len;
    });
    if (!any || total > INT32_MAX) return s;
    auto* out = static_cast<UChar*>(push_scratch(L, static_cast<size_t>(total + longest + 32) * sizeof(UChar)));
    *pushed = true;
    UChar* tmp = out + total;
    int32_t k = 0, copied = 0;
    each_run(s, n, nz, nullptr, nullptr, [&](int32_t a, int32_t b, int32_t count) {
        int32_t from, to;
        if (count < long_run || !fcd_piece(s, n, a, b, nz, &from, &to)) return;
        std::memcpy(out + k, s + copied, static_cast<size_t>(from - copied) * sizeof(UChar));
        k += from - copied;
        // The decomposition of the piece: the character before the run (if
        // it belongs to the piece), then the marks.
        int32_t t = 0;
        for (int32_t i = from; i < to;) {
            UChar32 c;
            U16_NEXT(s, i, to, c);
            t += decompose_into(c, nz, tmp + t);
        }
        // Everything after its last starter is one run of non-starters, put
        // into canonical order by a stable sort on the class.
        int32_t marks_from = 0;
        int32_t units_of_class[256] = {0};
        for (int32_t j = 0; j < t;) {
            UChar32 x;
            int32_t at = j;
            U16_NEXT(tmp, j, t, x);
            uint8_t cc = unorm2_getCombiningClass(nz, x);
            if (cc == 0) {
                marks_from = j;
                std::memset(units_of_class, 0, sizeof units_of_class);
            } else {
                units_of_class[cc] += j - at;
            }
        }
        std::memcpy(out + k, tmp, static_cast<size_t>(marks_from) * sizeof(UChar));
        k += marks_from;
        int32_t at[256];
        int32_t sum = k;
        for (int cc = 0; cc < 256; ++cc) {
            at[cc] = sum;
            sum += units_of_class[cc];
        }
        for (int32_t j = marks_from; j < t;) {
            UChar32 x;
            int32_t start = j;
            U16_NEXT(tmp, j, t, x);
            int32_t& o = at[unorm2_getCombiningClass(nz, x)];
            for (int32_t q = start; q < j; ++q) out[o++] = tmp[q];
        }
        k = sum;
        copied = to;
    });
    std::memcpy(out + k, s + copied, static_cast<size_t>(n - copied) * sizeof(UChar));
    k += n - copied;
    *out_n = k;
    return out;
}

namespace {

// Marks the normalization data at ctx leaves as they are.
bool unmapped(UChar32 c, void* ctx) {
    UChar d[8];
    UErrorCode st = U_ZERO_ERROR;
    int32_t len = unorm2_getDecomposition(static_cast<const UNormalizer2*>(ctx), c, d, 8, &st);
    return U_SUCCESS(st) && len < 0;
}

const UChar* ordered_unmapped(lua_State* L, const UChar* s, int32_t n, const UNormalizer2* by, int32_t* out_n,
                              bool* pushed) {
    *pushed = false;
    *out_n = n;
    if (!by || !has_long_run(s, n)) return s;
    return ordered(L, s, n, form::canonical, out_n, pushed, unmapped, const_cast<UNormalizer2*>(by));
}

}  // namespace

const UChar* ordered_undecomposed(lua_State* L, const UChar* s, int32_t n, int32_t* out_n, bool* pushed) {
    return ordered_unmapped(L, s, n, nfd(), out_n, pushed);
}

const UChar* ordered_for_uts46(lua_State* L, const UChar* s, int32_t n, int32_t* out_n, bool* pushed) {
    UErrorCode st = U_ZERO_ERROR;
    const UNormalizer2* mapping = unorm2_getInstance(nullptr, "uts46", UNORM2_COMPOSE, &st);
    return ordered_unmapped(L, s, n, U_SUCCESS(st) ? mapping : nullptr, out_n, pushed);
}

bool has_long_run(const UChar* s, int32_t n) {
    if (n < long_run || !may_have_long_run(s, n)) return false;
    const UNormalizer2* nz = nfkd();
    if (!nz) return false;
    bool found = false;
    each_run(s, n, nz, nullptr, nullptr, [&](int32_t, int32_t, int32_t count) { found = found || count >= long_run; });
    return found;
}

namespace {

struct profile_probe {
    const UStringPrepProfile* profile;
    int32_t options;
    uint8_t* known;  // per BMP code point: 0 not yet probed, 1 left as it is, 2 changed or refused
};

// Whether the profile prepares the text u[0, n) to itself.
bool prepares_to_itself(const UStringPrepProfile* p, int32_t options, const UChar* u, int32_t n) {
    UChar out[8];
    UParseError pe;
    UErrorCode st = U_ZERO_ERROR;
    int32_t m = usprep_prepare(p, u, n, out, 8, options, &pe, &st);
    return U_SUCCESS(st) && m == n && std::memcmp(out, u, static_cast<size_t>(n) * sizeof(UChar)) == 0;
}

bool left_by_profile(UChar32 c, void* ctx) {
    auto* probe = static_cast<profile_probe*>(ctx);
    if (c < 0x10000 && probe->known[c]) return probe->known[c] == 1;
    UVersionInfo age;
    u_charAge(c, age);
    bool ok = age[0] != 0 && (age[0] < 3 || (age[0] == 3 && age[1] <= 2));
    if (ok) {
        UChar u[2];
        int32_t k = 0;
        U16_APPEND_UNSAFE(u, k, c);
        ok = prepares_to_itself(probe->profile, probe->options, u, k);
    }
    if (c < 0x10000) probe->known[c] = ok ? 1 : 2;
    return ok;
}

}  // namespace

const UChar* ordered_for_profile(lua_State* L, const UStringPrepProfile* profile, int32_t options, const UChar* s,
                                 int32_t n, bool* pushed) {
    *pushed = false;
    if (!profile || !has_long_run(s, n)) return s;
    // The profile normalizes when it puts two marks into canonical order.
    const UChar pair[] = {0x0301, 0x0316};
    UChar out[4];
    UParseError pe;
    UErrorCode st = U_ZERO_ERROR;
    int32_t m = usprep_prepare(profile, pair, 2, out, 4, USPREP_ALLOW_UNASSIGNED, &pe, &st);
    if (U_FAILURE(st) || m != 2 || out[0] != 0x0316 || out[1] != 0x0301) return s;
    profile_probe probe{profile, options, nullptr};
    probe.known = static_cast<uint8_t*>(push_scratch(L, 0x10000));
    std::memset(probe.known, 0, 0x10000);
    int32_t out_n;
    bool copied;
    const UChar* r = ordered(L, s, n, form::compatibility, &out_n, &copied, left_by_profile, &probe);
    if (copied) lua_remove(L, -2);  // the probe results
    *pushed = true;                  // the copy, or the probe results in its place
    return r;
}

bool has_disordered_run(const UChar* s, int32_t n, form f) {
    if (n < long_run || !may_have_long_run(s, n)) return false;
    const UNormalizer2* nz = decomposer(f);
    if (!nz) return false;
    bool found = false;
    each_run(s, n, nz, nullptr, nullptr, [&](int32_t a, int32_t b, int32_t count) {
        if (found || count < long_run) return;
        uint8_t last = 0;
        for (int32_t i = a; i < b;) {
            UChar32 c;
            U16_NEXT(s, i, b, c);
            UChar d[32];
            int32_t dn;
            bool dec;
            member(c, nz, d, &dn, &dec);
            uint8_t cc = unorm2_getCombiningClass(nz, c);
            if (dec || cc < last) {
                found = true;
                return;
            }
            last = cc;
        }
    });
    return found;
}

bool folds_as_nfkd(UChar32 c, void*) {
    UErrorCode st = U_ZERO_ERROR;
    const UNormalizer2* cf = unorm2_getNFKCCasefoldInstance(&st);
    const UNormalizer2* kd = unorm2_getNFKDInstance(&st);
    if (U_FAILURE(st)) return false;
    UChar a[32], b[32];
    int32_t na = unorm2_getDecomposition(cf, c, a, 32, &st);
    int32_t nb = unorm2_getDecomposition(kd, c, b, 32, &st);
    if (U_FAILURE(st) || na != nb) return false;
    return na < 0 || std::memcmp(a, b, static_cast<size_t>(na) * sizeof(UChar)) == 0;
}

nonstarters count_nonstarters(UChar32 c) {
    if (c < 0xA0) return {0, 0, false};
    const UNormalizer2* nz = nfkd();
    if (!nz) return {0, 0, false};
    UChar d[32];
    UErrorCode st = U_ZERO_ERROR;
    int32_t len = unorm2_getDecomposition(nz, c, d, 32, &st);
    if (U_FAILURE(st) || len < 0) {
        bool ns = unorm2_getCombiningClass(nz, c) != 0;
        return {ns, ns, ns};
    }
    nonstarters r{0, 0, true};
    bool leading = true;
    int32_t run = 0;
    for (int32_t i = 0; i < len;) {
        UChar32 x;
        U16_NEXT(d, i, len, x);
        if (unorm2_getCombiningClass(nz, x) != 0) {
            ++run;
            if (leading) ++r.leading;
        } else {
            leading = false;
            r.all = false;
            run = 0;
        }
    }
    r.trailing = run;
    return r;
}

}  // namespace uw::svc::marks
