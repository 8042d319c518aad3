// Names of many labels through ICU's UTS #46 conversions (uts46.h).
#include "services/uts46.h"

#include <cstring>

namespace uw::svc::uts46 {

namespace {

bool full_stop(UChar u) { return u == 0x002E || u == 0x3002 || u == 0xFF0E || u == 0xFF61; }

constexpr uint32_t severe = UIDNA_ERROR_LEADING_COMBINING_MARK | UIDNA_ERROR_DISALLOWED | UIDNA_ERROR_PUNYCODE |
                            UIDNA_ERROR_LABEL_HAS_DOT | UIDNA_ERROR_INVALID_ACE_LABEL;

// The error bits of converting text[0, n), its result thrown away.
uint32_t errors_of(const UIDNA* h, convert_units convert, const UChar* text, int32_t n) {
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode st = U_ZERO_ERROR;
    convert(h, text, n, nullptr, 0, &info, &st);
    return info.errors;
}

}  // namespace

int32_t convert_name(const UIDNA* h, convert_units convert, bool to_ascii, bool check_bidi, const UChar* s, int32_t n,
                     UChar* probe, UChar* dest, int32_t cap, uint32_t* errors, UErrorCode* status, int32_t chunk) {
    *errors = 0;
    int64_t total = 0;
    uint32_t all = 0;
    bool right_to_left = false, fails_rule = false;
    for (int32_t a = 0; a < n;) {
        // The chunk: whole labels, at least `chunk` units (the rest of the
        // name when less than two chunks are left).
        int32_t b = n - a > 2 * chunk ? a + chunk : n;
        while (b < n && !full_stop(s[b - 1])) ++b;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        UErrorCode st = U_ZERO_ERROR;
        int64_t room = cap - total;
        bool fits = room > 0;
        int32_t m = convert(h, s + a, b - a, fits ? dest + total : nullptr, fits ? static_cast<int32_t>(room) : 0,
                            &info, &st);
        if (st == U_BUFFER_OVERFLOW_ERROR || st == U_STRING_NOT_TERMINATED_WARNING) st = U_ZERO_ERROR;
        if (U_FAILURE(st)) {
            *status = st;
            return 0;
        }
        uint32_t e = info.errors;
        if (b == n && m == 0 && a > 0) e = 0;  // the name ends in a full stop
        if (check_bidi && !(e & severe)) {
            // The label "1" before the chunk fails the bidi rule when the
            // chunk has a right-to-left label.
            int32_t k = 0;
            probe[k++] = '1';
            probe[k++] = '.';
            std::memcpy(probe + k, s + a, sizeof(UChar) * static_cast<size_t>(b - a));
            k += b - a;
            if (errors_of(h, convert, probe, k) & UIDNA_ERROR_BIDI) right_to_left = true;
        }
        if (check_bidi && !(e & severe)) {
            // The right-to-left label after the chunk makes the name one
            // whose labels must all pass the rule.
            int32_t k = b - a;
            std::memcpy(probe, s + a, sizeof(UChar) * static_cast<size_t>(k));
            if (k == 0 || !full_stop(probe[k - 1])) probe[k++] = '.';
            probe[k++] = 0x05D0;
            if (errors_of(h, convert, probe, k) & UIDNA_ERROR_BIDI) fails_rule = true;
        }
        all |= e;
        total += m;
        a = b;
    }
    uint32_t e = all & ~(UIDNA_ERROR_BIDI | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG);
    if (check_bidi && right_to_left && fails_rule && !(all & severe)) e |= UIDNA_ERROR_BIDI;
    if (to_ascii && total >= 254 && (total > 254 || total > cap || dest[253] != 0x2E))
        e |= UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;
    *errors = e;
    if (total > INT32_MAX) {
        *status = U_INDEX_OUTOFBOUNDS_ERROR;
        return 0;
    }
    if (total > cap) *status = U_BUFFER_OVERFLOW_ERROR;
    return static_cast<int32_t>(total);
}

}  // namespace uw::svc::uts46
