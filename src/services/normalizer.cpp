// icu.normalizer: Unicode normalization of ustrings through ICU's original
// normalizer interface. Upvalues of every function: 1 the ustring metatable,
// 2 the ustring pool.
#include "frame/handles.h"
#include "frame/legacy.h"
#include "frame/openers.h"
#include "frame/text.h"
#include "services/forms.h"
#include "services/marks.h"
#include "ustring/ustring.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace {

const int ustring_mt = lua_upvalueindex(1);
const int ustring_pool = lua_upvalueindex(2);

const char* const mode_names[] = {"nfd", "nfc", "nfkc", "nfkd", "fcd", "none", nullptr};
const UNormalizationMode mode_values[] = {UNORM_NFD, UNORM_NFC, UNORM_NFKC, UNORM_NFKD, UNORM_FCD, UNORM_NONE};

UNormalizationMode check_mode(lua_State* L, int arg) {
    return mode_values[luaL_checkoption(L, arg, "nfc", mode_names)];
}

// First guess of the result length for n input units: decompositions often
// grow a text, the other forms rarely do. A wrong guess costs one more call.
// Computed in 64 bits, so that it cannot wrap where size_t is 32 bits wide;
// guessed_call caps it at ICU's largest length.
uint64_t guess_units(uint64_t n, UNormalizationMode mode) {
    if (mode == UNORM_NFD || mode == UNORM_NFKD) return 2 * n + 16;
    return n + n / 4 + 16;
}

// Produces the result of `fill`; a result equal to the text at `src` (0 for
// none) is that ustring itself.
template <class Fill>
int normalized_result(lua_State* L, uint64_t guess, int src, Fill fill) {
    UErrorCode status = uw::guessed_call(L, guess, fill, [&](const UChar* out, int32_t n) {
        if (src)
            uw::svc::push_result(L, out, n, src, ustring_mt, ustring_pool);
        else
            uw::push_units(L, out, static_cast<size_t>(n), ustring_mt, ustring_pool);
    });
    if (U_FAILURE(status)) return uw::soft_failure(L, status);
    return 1;
}

namespace marks = uw::svc::marks;

// The form of decomposition a mode starts from; modes whose results are not
// determined by canonical equivalence alone (FCD, none) and option bits
// (which select other normalizations) leave the text as it is.
bool reorderable(UNormalizationMode mode, int32_t options, marks::form* f) {
    if (options != 0) return false;
    switch (mode) {
        case UNORM_NFD:
        case UNORM_NFC: *f = marks::form::canonical; return true;
        case UNORM_NFKD:
        case UNORM_NFKC: *f = marks::form::compatibility; return true;
        default: return false;
    }
}

// The text to normalize in place of the one at (s, n): long mark runs put in
// order. A scratch block may be pushed; the caller restores the stack top.
const UChar* prepared_text(lua_State* L, const UChar* s, int32_t* n, UNormalizationMode mode, int32_t options) {
    bool pushed;
    if (mode == UNORM_FCD && options == 0) return marks::fcd_ordered(L, s, *n, n, &pushed);
    marks::form f;
    if (!reorderable(mode, options, &f)) return s;
    return marks::ordered(L, s, *n, f, n, &pushed);
}

int normalizer_normalize(lua_State* L) {
    int32_t n;
    const UChar* s = uw::check_ustring(L, 1, ustring_mt, &n);
    UNormalizationMode mode = check_mode(L, 2);
    int32_t options = static_cast<int32_t>(uw::opt_bits32(L, 3, 0));
    lua_settop(L, 3);
    s = prepared_text(L, s, &n, mode, options);
    return normalized_result(L, guess_units(static_cast<uint64_t>(n), mode), 1,
                             [&](UChar* dest, int32_t cap, UErrorCode* st) {
                                 return uw::legacy::normalize(s, n, mode, options, dest, cap, st);
                             });
}

int normalizer_concat(lua_State* L) {
    int32_t nl, nr;
    const UChar* left = uw::check_ustring(L, 1, ustring_mt, &nl);
    const UChar* right = uw::check_ustring(L, 2, ustring_mt, &nr);
    UNormalizationMode mode = check_mode(L, 3);
    int32_t options = static_cast<int32_t>(uw::opt_bits32(L, 4, 0));
    uint64_t total = static_cast<uint64_t>(nl) + static_cast<uint64_t>(nr);
    return normalized_result(L, guess_units(total, mode), 0, [&](UChar* dest, int32_t cap, UErrorCode* st) {
        return uw::legacy::concatenate(left, nl, right, nr, dest, cap, mode, options, st);
    });
}

int normalizer_quickcheck(lua_State* L) {
    int32_t n;
    const UChar* s = uw::check_ustring(L, 1, ustring_mt, &n);
    UNormalizationMode mode = check_mode(L, 2);
    int32_t options = static_cast<int32_t>(uw::opt_bits32(L, 3, 0));
    UErrorCode status = U_ZERO_ERROR;
    UNormalizationCheckResult r = uw::legacy::quick_check(s, n, mode, options, &status);
    if (U_FAILURE(status)) uw::hard_failure(L, status);
    lua_pushstring(L, r == UNORM_NO ? "no" : r == UNORM_YES ? "yes" : "maybe");
    return 1;
}

int normalizer_isnormalized(lua_State* L) {
    int32_t n;
    const UChar* s = uw::check_ustring(L, 1, ustring_mt, &n);
    UNormalizationMode mode = check_mode(L, 2);
    // A long run of marks out of order is not normalized in any of the four
    // forms, and ICU would take quadratic time to find that out.
    marks::form f;
    if (reorderable(mode, 0, &f) && marks::has_disordered_run(s, n, f)) {
        lua_pushboolean(L, 0);
        return 1;
    }
    UErrorCode status = U_ZERO_ERROR;
    lua_pushboolean(L, uw::legacy::is_normalized(s, n, mode, &status));
    if (U_FAILURE(status)) uw::hard_failure(L, status);
    return 1;
}

// The comparisons: canonical equivalence, with ICU's comparison option bits.
template <class Test>
int compare_with(lua_State* L, Test test) {
    int32_t na, nb;
    const UChar* a = uw::check_ustring(L, 1, ustring_mt, &na);
    const UChar* b = uw::check_ustring(L, 2, ustring_mt, &nb);
    uint32_t options = uw::opt_bits32(L, 3, 0);
    // Canonical equivalence is decided on the canonical decompositions, which
    // reordering leaves as they are; texts promised to be FCD are compared as
    // they are.
    if (!(options & UNORM_INPUT_IS_FCD)) {
        lua_settop(L, 3);
        bool pushed;
        a = marks::ordered(L, a, na, marks::form::canonical, &na, &pushed);
        b = marks::ordered(L, b, nb, marks::form::canonical, &nb, &pushed);
    }
    UErrorCode status = U_ZERO_ERROR;
    int32_t r = uw::legacy::compare(a, na, b, nb, options, &status);
    lua_pushboolean(L, test(r));
    if (U_FAILURE(status)) uw::hard_failure(L, status);
    return 1;
}

int normalizer_equals(lua_State* L) {
    return compare_with(L, [](int32_t r) { return r == 0; });
}

int normalizer_lessthan(lua_State* L) {
    return compare_with(L, [](int32_t r) { return r < 0; });
}

int normalizer_lessorequal(lua_State* L) {
    return compare_with(L, [](int32_t r) { return r <= 0; });
}

// The positions (code point starts, in units of the text) before which the
// Stream-Safe Text Format puts a U+034F; calls `at(offset)` for each and
// returns their number.
template <class Next, class At>
int64_t stream_safe_points(int32_t n, Next next, At at) {
    int64_t inserted = 0;
    int32_t run = 0;
    for (int32_t i = 0; i < n;) {
        int32_t start = i;
        UChar32 c = next(i);
        marks::nonstarters ns = c < 0 ? marks::nonstarters{0, 0, false} : marks::count_nonstarters(c);
        if (run + ns.leading > marks::max_nonstarters) {
            at(start);
            ++inserted;
            run = 0;
        }
        run = ns.all ? run + ns.leading : ns.trailing;
    }
    return inserted;
}

int normalizer_streamsafe(lua_State* L) {
    uw::text t = uw::check_any_text(L, 1, ustring_mt);
    lua_settop(L, 1);
    const int32_t n = t.len;
    constexpr UChar cgj = 0x034F;
    if (t.is_ustring()) {
        const UChar* s = t.units;
        auto next = [&](int32_t& i) {
            UChar32 c;
            U16_NEXT(s, i, n, c);
            return c;
        };
        int64_t k = stream_safe_points(n, next, [](int32_t) {});
        if (k == 0) return 1;
        auto* out = static_cast<UChar*>(uw::push_scratch(L, static_cast<size_t>(n + k) * sizeof(UChar)));
        int32_t o = 0, copied = 0;
        stream_safe_points(n, next, [&](int32_t at) {
            std::memcpy(out + o, s + copied, static_cast<size_t>(at - copied) * sizeof(UChar));
            o += at - copied;
            out[o++] = cgj;
            copied = at;
        });
        std::memcpy(out + o, s + copied, static_cast<size_t>(n - copied) * sizeof(UChar));
        o += n - copied;
        uw::push_units(L, out, static_cast<size_t>(o), ustring_mt, ustring_pool);
        return 1;
    }
    const auto* s = reinterpret_cast<const uint8_t*>(t.bytes);
    auto next = [&](int32_t& i) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        return c;  // negative for ill-formed bytes, which count as starters
    };
    int64_t k = stream_safe_points(n, next, [](int32_t) {});
    if (k == 0) return 1;
    auto* out = static_cast<char*>(uw::push_scratch(L, static_cast<size_t>(n + 2 * k)));
    int32_t o = 0, copied = 0;
    stream_safe_points(n, next, [&](int32_t at) {
        std::memcpy(out + o, s + copied, static_cast<size_t>(at - copied));
        o += at - copied;
        out[o++] = '\xCD';  // U+034F in UTF-8
        out[o++] = '\x8F';
        copied = at;
    });
    std::memcpy(out + o, s + copied, static_cast<size_t>(n - copied));
    o += n - copied;
    lua_pushlstring(L, out, static_cast<size_t>(o));
    return 1;
}

const luaL_Reg normalizer_functions[] = {
    {"normalize", normalizer_normalize},
    {"quickcheck", normalizer_quickcheck},
    {"isnormalized", normalizer_isnormalized},
    {"concat", normalizer_concat},
    {"equals", normalizer_equals},
    {"lessthan", normalizer_lessthan},
    {"lessorequal", normalizer_lessorequal},
    {"streamsafe", normalizer_streamsafe},
    {nullptr, nullptr},
};

const uw::constant normalizer_constants[] = {
    {"INPUT_IS_FCD", UNORM_INPUT_IS_FCD},
    {"COMPARE_IGNORE_CASE", U_COMPARE_IGNORE_CASE},
    {"COMPARE_CODE_POINT_ORDER", U_COMPARE_CODE_POINT_ORDER},
    {nullptr, 0},
};

}  // namespace

UW_EXPORT int luaopen_icu_normalizer(lua_State* L) {
    uw::require_ustring(L);
    int umt, pool;
    uw::svc::push_ustring_values(L, &umt, &pool);
    int table = uw::svc::push_module_table(L, "icu.normalizer");
    const int upvalues[] = {umt, pool};
    uw::set_closures(L, table, normalizer_functions, upvalues, 2);
    uw::set_constants(L, table, normalizer_constants);
    uw::set_closures(L, table, uw::svc::normalizer_forms, upvalues, 2);
    lua_settop(L, table);
    return 1;
}
