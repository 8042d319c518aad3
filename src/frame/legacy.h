// ICU's original normalization and IDNA (RFC 3490) interfaces. ICU marks them
// deprecated in favour of Normalizer2 and UTS #46, but they are the ones whose
// results these modules promise. The deprecation warnings are silenced here,
// in these thin forwarders only, so that no other warning is hidden.
#pragma once

#include <unicode/uidna.h>
#include <unicode/unorm.h>

namespace uw::legacy {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

inline int32_t normalize(const UChar* src, int32_t len, UNormalizationMode mode, int32_t options,
                         UChar* dest, int32_t cap, UErrorCode* status) {
    return unorm_normalize(src, len, mode, options, dest, cap, status);
}

inline UNormalizationCheckResult quick_check(const UChar* src, int32_t len, UNormalizationMode mode,
                                             int32_t options, UErrorCode* status) {
    return unorm_quickCheckWithOptions(src, len, mode, options, status);
}

inline bool is_normalized(const UChar* src, int32_t len, UNormalizationMode mode, UErrorCode* status) {
    return unorm_isNormalized(src, len, mode, status) != 0;
}

inline int32_t concatenate(const UChar* left, int32_t left_len, const UChar* right, int32_t right_len,
                           UChar* dest, int32_t cap, UNormalizationMode mode, int32_t options,
                           UErrorCode* status) {
    return unorm_concatenate(left, left_len, right, right_len, dest, cap, mode, options, status);
}

// unorm_compare itself is not deprecated; it is kept with its family.
inline int32_t compare(const UChar* a, int32_t a_len, const UChar* b, int32_t b_len, uint32_t options,
                       UErrorCode* status) {
    return unorm_compare(a, a_len, b, b_len, options, status);
}

// The four IDNA conversions share one signature.
using idna_conversion = int32_t (*)(const UChar*, int32_t, UChar*, int32_t, int32_t, UParseError*,
                                    UErrorCode*);

inline idna_conversion to_ascii() { return uidna_toASCII; }
inline idna_conversion to_unicode() { return uidna_toUnicode; }
inline idna_conversion idn_to_ascii() { return uidna_IDNToASCII; }
inline idna_conversion idn_to_unicode() { return uidna_IDNToUnicode; }

inline int32_t idna_compare(const UChar* a, int32_t a_len, const UChar* b, int32_t b_len, int32_t options,
                            UErrorCode* status) {
    return uidna_compare(a, a_len, b, b_len, options, status);
}

#pragma GCC diagnostic pop

}  // namespace uw::legacy
