// icu.normalizer: the normalization forms by name (nfc, nfd, nfkc, nfkd,
// nfkccf) and check, for both string types, through ICU's Normalizer2. A Lua
// string is normalized as UTF-8 in place; a ustring as UTF-16. Long runs of
// marks are put in order first (marks.h), so every call stays linear.
//
// Ill-formed UTF-8 reads as U+FFFD, one per maximal ill-formed subpart (as
// decoding to a ustring reads it), so both types give the same text. ICU's
// UTF-8 normalization would copy the bytes through instead, and where
// NFKC_Casefold removes a character between a truncated sequence and stray
// continuation bytes, those bytes join into a character that was not there
// ("â" U+202B "" gives U+2000).
// Upvalues: 1 the ustring metatable, 2 the ustring pool.
#include "services/forms.h"

#include "frame/text.h"
#include "pattern/utf8_units.h"
#include "services/marks.h"
#include "ustring/ustring.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/unorm2.h>

namespace uw::svc {
namespace {

const int ustring_mt = lua_upvalueindex(1);
const int ustring_pool = lua_upvalueindex(2);

enum form_id { nfc, nfd, nfkc, nfkd, nfkccf };
const char* const form_names[] = {"nfc", "nfd", "nfkc", "nfkd", "nfkccf", nullptr};

const icu::Normalizer2* instance(form_id id) {
    UErrorCode st = U_ZERO_ERROR;
    switch (id) {
        case nfc: return icu::Normalizer2::getNFCInstance(st);
        case nfd: return icu::Normalizer2::getNFDInstance(st);
        case nfkc: return icu::Normalizer2::getNFKCInstance(st);
        case nfkd: return icu::Normalizer2::getNFKDInstance(st);
        default: return icu::Normalizer2::getNFKCCasefoldInstance(st);
    }
}

const UNormalizer2* c_instance(const icu::Normalizer2* nz) { return reinterpret_cast<const UNormalizer2*>(nz); }

marks::form decomposition_of(form_id id) {
    return id == nfc || id == nfd ? marks::form::canonical : marks::form::compatibility;
}

bool (*member_filter(form_id id))(UChar32, void*) { return id == nfkccf ? marks::folds_as_nfkd : nullptr; }

// First guess of the result's length for n units or bytes: decompositions
// often grow a text, compositions rarely do.
uint64_t guess_length(uint64_t n, form_id id) {
    if (id == nfd || id == nfkd) return 2 * n + 16;
    return n + n / 8 + 16;
}

// Pushes the normalization of the text argument 1 (t) in its own type: the
// argument itself when it is already normalized. Returns the ICU status.
UErrorCode push_normalized(lua_State* L, const text& t, form_id id) {
    const icu::Normalizer2* nz = instance(id);
    if (!nz) return U_MISSING_RESOURCE_ERROR;
    const int top = lua_gettop(L);
    int32_t n = t.len;
    bool pushed;
    UErrorCode status;
    if (t.is_ustring()) {
        const UChar* s = marks::ordered(L, t.units, t.len, decomposition_of(id), &n, &pushed, member_filter(id));
        status = guessed_call<UChar>(
            L, guess_length(static_cast<uint64_t>(n), id),
            [&](UChar* dest, int32_t cap, UErrorCode* st) { return unorm2_normalize(c_instance(nz), s, n, dest, cap, st); },
            [&](const UChar* out, int32_t m) { push_result(L, out, m, 1, ustring_mt, ustring_pool); });
    } else {
        // Ill-formed input is cleaned first (a scratch copy, below the result).
        const char* clean = t.bytes;
        const auto* b = reinterpret_cast<const uint8_t*>(t.bytes);
        int32_t bad = pattern::first_ill_formed(b, t.len);
        if (bad >= 0) {
            int64_t len = pattern::sanitized_length(b, t.len, bad);
            if (len > INT32_MAX) return U_INDEX_OUTOFBOUNDS_ERROR;
            auto* out = static_cast<uint8_t*>(push_scratch(L, static_cast<size_t>(len)));
            pattern::sanitize_into(b, t.len, bad, out);
            clean = reinterpret_cast<const char*>(out);
            n = static_cast<int32_t>(len);
        }
        const char* s = marks::ordered_utf8(L, clean, n, decomposition_of(id), &n, &pushed, member_filter(id));
        status = guessed_call<char>(
            L, guess_length(static_cast<uint64_t>(n), id),
            [&](char* dest, int32_t cap, UErrorCode* st) {
                icu::CheckedArrayByteSink sink(dest, cap);
                nz->normalizeUTF8(0, icu::StringPiece(s, n), sink, nullptr, *st);
                if (U_SUCCESS(*st) && sink.Overflowed()) *st = U_BUFFER_OVERFLOW_ERROR;
                return sink.NumberOfBytesAppended();
            },
            [&](const char* out, int32_t m) {
                if (m == t.len && std::memcmp(out, t.bytes, static_cast<size_t>(m)) == 0) {
                    lua_pushvalue(L, 1);
                } else {
                    lua_pushlstring(L, out, static_cast<size_t>(m));
                }
            });
    }
    if (U_SUCCESS(status)) {
        if (lua_gettop(L) > top + 1) lua_replace(L, top + 1);  // over the cleaned and ordered copies
        lua_settop(L, top + 1);
    } else {
        lua_settop(L, top);
    }
    return status;
}

int normalize_to(lua_State* L, form_id id) {
    text t = check_any_text(L, 1, ustring_mt);
    lua_settop(L, 1);
    UErrorCode status = push_normalized(L, t, id);
    if (U_FAILURE(status)) return soft_failure(L, status);
    return 1;
}

int form_nfc(lua_State* L) { return normalize_to(L, nfc); }
int form_nfd(lua_State* L) { return normalize_to(L, nfd); }
int form_nfkc(lua_State* L) { return normalize_to(L, nfkc); }
int form_nfkd(lua_State* L) { return normalize_to(L, nfkd); }
int form_nfkccf(lua_State* L) { return normalize_to(L, nfkccf); }

int form_check(lua_State* L) {
    text t = check_any_text(L, 1, ustring_mt);
    auto id = static_cast<form_id>(luaL_checkoption(L, 2, nullptr, form_names));
    lua_settop(L, 1);
    const icu::Normalizer2* nz = instance(id);
    UErrorCode status = nz ? U_ZERO_ERROR : U_MISSING_RESOURCE_ERROR;
    bool normalized = false;
    bool long_run = t.is_ustring() ? marks::may_have_long_run(t.units, t.len)
                                   : marks::may_have_long_run(reinterpret_cast<const uint8_t*>(t.bytes), t.len);
    if (U_FAILURE(status)) {
        // below
    } else if (long_run) {
        // ICU's check takes time quadratic in the length of a run of marks:
        // the text is normalized (linearly) and compared instead.
        status = push_normalized(L, t, id);
        normalized = U_SUCCESS(status) && lua_rawequal(L, -1, 1);
    } else if (t.is_ustring()) {
        normalized = unorm2_isNormalized(c_instance(nz), t.units, t.len, &status) != 0;
    } else {
        // Ill-formed text normalizes to U+FFFD in its place: never to itself.
        normalized = pattern::utf8_well_formed(reinterpret_cast<const uint8_t*>(t.bytes), t.len) &&
                     nz->isNormalizedUTF8(icu::StringPiece(t.bytes, t.len), status) != 0;
    }
    if (U_FAILURE(status)) hard_failure(L, status);
    lua_pushboolean(L, normalized);
    return 1;
}

}  // namespace

const luaL_Reg normalizer_forms[] = {
    {"nfc", form_nfc},
    {"nfd", form_nfd},
    {"nfkc", form_nfkc},
    {"nfkd", form_nfkd},
    {"nfkccf", form_nfkccf},
    {"check", form_check},
    {nullptr, nullptr},
};

}  // namespace uw::svc
