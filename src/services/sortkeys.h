// Sort keys at IDENTICAL strength of texts with long runs of combining marks.
//
// The identical level of a key is made from the text's NFD, which ICU makes
// by reordering marks in quadratic time. It is the same for canonically
// equivalent texts, so it is taken from the key of the text with its runs put
// in order (marks.h); the levels before it are taken from the key of the text
// itself at QUATERNARY strength, which holds exactly those levels (without
// normalization ICU's levels of a text that is not in FCD differ from those
// of its equivalents). Key bytes are never 0 or 1 except the level
// separators 01 and the terminator 00, so the identical level is what follows
// the last 01.
#pragma once

#include <cstdint>
#include <cstring>

namespace uw::svc {

// Joins the levels of `levels` (a key with its terminator, of nl bytes) and
// the identical level of `identical` (a key at IDENTICAL strength with its
// terminator, of ni bytes) into out (room for nl + ni bytes); returns the
// length of the result without a terminator, or -1 when `identical` has no
// identical level.
inline int32_t join_identical_level(const uint8_t* levels, int32_t nl, const uint8_t* identical, int32_t ni,
                                    uint8_t* out) {
    int32_t sep = ni - 1;
    while (sep > 0 && identical[sep - 1] != 0x01) --sep;
    if (sep <= 0 || nl < 1) return -1;
    int32_t k = nl - 1;
    std::memcpy(out, levels, static_cast<size_t>(k));
    out[k++] = 0x01;
    std::memcpy(out + k, identical + sep, static_cast<size_t>(ni - 1 - sep));
    return k + (ni - 1 - sep);
}

}  // namespace uw::svc
