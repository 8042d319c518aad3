// Ordering of UTF-8 texts as ICU's UTF-8 character iterators read them.
#pragma once

#include <unicode/utf8.h>

#include <cstdint>

namespace uw::utf8 {

// Code point order of the UTF-16 texts ICU's UTF-8 iterators read from a and b.
// They hold no lone surrogates, so this is the order of their code points.
inline int compare(const char* as, int32_t an, const char* bs, int32_t bn) {
    const uint8_t* a = reinterpret_cast<const uint8_t*>(as);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(bs);
    int32_t i = 0, j = 0;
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
