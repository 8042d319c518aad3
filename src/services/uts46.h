// Names of many labels through ICU's UTS #46 conversions, in linear time.
//
// ICU converts a name in one buffer, replacing each label by its converted
// form in place, which moves the rest of the name every time: a name of many
// labels that change (bücher.bücher. ...) takes time quadratic in its length.
// A long name is therefore converted in chunks of whole labels (cut after a
// full stop, at least `chunk_units` long), and the chunks' results are joined.
// Every error of UTS #46 concerns one label, except three, which are worked
// out for the whole name here:
//
// - BIDI: a name with a right-to-left label must have every label pass the
//   bidi rule (RFC 5893), and that error is not reported once the name has a
//   severe error. Two more conversions of each chunk, with their results
//   thrown away, tell whether it has a right-to-left label (the chunk after the
//   label "1", which fails the rule in such a name) and whether it has a label
//   that fails the rule (the chunk before the right-to-left label "א").
// - DOMAIN_NAME_TOO_LONG: from the length of the joined ASCII form.
// - EMPTY_LABEL: a last chunk that comes to nothing (it holds only characters
//   that are mapped away) ends the name in a full stop, which is no error.
#pragma once

#include <unicode/uidna.h>

namespace uw::svc::uts46 {

using convert_units = int32_t (*)(const UIDNA*, const UChar*, int32_t, UChar*, int32_t, UIDNAInfo*, UErrorCode*);

inline constexpr int32_t chunk_units = 1024;

// Whether a name of n units is converted in chunks.
inline bool chunked(int32_t n, int32_t chunk = chunk_units) { return n > 2 * chunk; }

// Converts the name s[0, n) with `convert` (one of ICU's four name
// conversions: the label ones need no chunks) into dest (capacity cap), as the
// sized call of the frame expects: returns the length of the result, with
// U_BUFFER_OVERFLOW_ERROR when it does not fit. `probe` is room for n + 4
// units. *errors receives the error bits of the name.
int32_t convert_name(const UIDNA* h, convert_units convert, bool to_ascii, bool check_bidi, const UChar* s, int32_t n,
                     UChar* probe, UChar* dest, int32_t cap, uint32_t* errors, UErrorCode* status,
                     int32_t chunk = chunk_units);

}  // namespace uw::svc::uts46
