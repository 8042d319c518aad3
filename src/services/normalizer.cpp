// icu.normalizer: Unicode normalization of ustrings through ICU's original
// normalizer interface. Upvalues of every function: 1 the ustring metatable,
// 2 the ustring pool.
#include "frame/openers.h"
#include "services/legacy.h"
#include "services/services.h"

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
    UErrorCode status = uw::svc::guessed_call(L, guess, fill, [&](const UChar* out, int32_t n) {
        if (src)
            uw::svc::push_result(L, out, n, src, ustring_mt, ustring_pool);
        else
            uw::push_units(L, out, static_cast<size_t>(n), ustring_mt, ustring_pool);
    });
    if (U_FAILURE(status)) return uw::soft_failure(L, status);
    return 1;
}

int normalizer_normalize(lua_State* L) {
    int32_t n;
    const UChar* s = uw::check_ustring(L, 1, ustring_mt, &n);
    UNormalizationMode mode = check_mode(L, 2);
    int32_t options = static_cast<int32_t>(uw::opt_bits32(L, 3, 0));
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

const luaL_Reg normalizer_functions[] = {
    {"normalize", normalizer_normalize},
    {"quickcheck", normalizer_quickcheck},
    {"isnormalized", normalizer_isnormalized},
    {"concat", normalizer_concat},
    {"equals", normalizer_equals},
    {"lessthan", normalizer_lessthan},
    {"lessorequal", normalizer_lessorequal},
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
    lua_settop(L, table);
    return 1;
}
