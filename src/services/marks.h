// Long runs of combining marks, made harmless before ICU sees them.
//
// ICU puts the non-starters after a base character into canonical order by
// insertion, which takes time quadratic in the length of the run: a text of
// a few hundred thousand marks after one base would keep a normalization
// busy for minutes. The runs are therefore put in order here, in linear
// time, on a copy of the text that is canonically equivalent to it (each
// mark of a long run is replaced by its decomposition and the run sorted
// stably by combining class), so that every normalization gives the same
// result as for the text itself, and ICU's own reordering finds nothing to
// move.
//
// Why the results are the same: a normalization decomposes the text and then
// sorts each maximal run of non-starters of the decomposition stably by
// combining class. The characters replaced here are exactly the ones whose
// decomposition consists of non-starters only, so they lie, decomposed and
// contiguous, inside one such run; sorting a contiguous part of a run
// beforehand does not change the outcome of sorting the whole run stably.
#pragma once

#include "frame/frame.h"

#include <unicode/unorm2.h>
#include <unicode/usprep.h>

namespace uw::svc::marks {

// Runs shorter than this (in code points) are left to ICU.
inline constexpr int32_t long_run = 32;

enum class form { canonical, compatibility };

// The text to hand to ICU in place of s[0, n): s itself when it has no long
// run (nothing is pushed, *pushed is false), otherwise the reordered copy in a
// scratch block pushed on the stack (*pushed is true). Raises Lua's memory
// error when no memory can be had. `member_ok(c)`, when given, must also hold
// for a mark to be moved.
const UChar* ordered(lua_State* L, const UChar* s, int32_t n, form f, int32_t* out_n, bool* pushed,
                     bool (*member_ok)(UChar32 c, void* ctx) = nullptr, void* ctx = nullptr);

// The text to hand to ICU's FCD normalization in place of s[0, n]. Where a
// long run breaks FCD, ICU replaces the piece of text from the last FCD
// boundary before the run to the first one after it by its canonical
// decomposition (NFD); the copy holds that decomposition already, made in
// linear time, so ICU finds the piece in FCD and keeps it. Runs whose pieces
// are bounded otherwise (marks of class 1, which end a piece, or odd
// neighbours) are left to ICU. As `ordered` for the rest.
const UChar* fcd_ordered(lua_State* L, const UChar* s, int32_t n, int32_t* out_n, bool* pushed);

// As `ordered` (canonical form), moving only marks without a decomposition:
// the copy holds the same characters in another order and has the same NFD.
// For the spoof checker, whose skeleton and checks start from the NFD.
const UChar* ordered_undecomposed(lua_State* L, const UChar* s, int32_t n, int32_t* out_n, bool* pushed);

// As `ordered` (canonical form), moving only marks that UTS #46 keeps as they
// are (valid and unmapped in ICU's "uts46" normalization data, which maps and
// then composes): the mapped text, and so every UTS #46 result and error, is
// the same as for s.
const UChar* ordered_for_uts46(lua_State* L, const UChar* s, int32_t n, int32_t* out_n, bool* pushed);

// Whether s has a run of at least long_run marks (in either form).
bool has_long_run(const UChar* s, int32_t n);

// False when s certainly has no run of long_run marks: every stretch of
// long_run code points holds one that no mark can be (a letter, a space,
// an ideograph, ...). Looks at one code point in long_run on ordinary text,
// so the functions above cost next to nothing there; they call it first.
bool may_have_long_run(const UChar* s, int32_t n);
// The same for UTF-8 text, where a run of long_run marks takes at least
// 2 * long_run bytes (ill-formed bytes are no marks).
bool may_have_long_run(const uint8_t* s, int32_t n);

// `ordered` for UTF-8 text s[0, n): the copy (bytes) holds every long run
// decomposed and sorted; every other byte, ill-formed ones too, is copied
// as it is.
const char* ordered_utf8(lua_State* L, const char* s, int32_t n, form f, int32_t* out_n, bool* pushed,
                         bool (*member_ok)(UChar32 c, void* ctx) = nullptr, void* ctx = nullptr);

// The text to hand to a stringprep profile (usprep_prepare with `options`) in
// place of s[0, n], as `ordered` gives it. Only marks that the profile leaves
// as they are (each one prepared alone gives itself; assigned in Unicode 3.2,
// whose characters the profile's normalization covers) are moved, so the
// copy has the same length and every other character stays where it was: the
// profile maps it to the same text, normalizes that to the same result and
// reports any error at the same place. A profile that does not normalize gets
// the text as it is.
const UChar* ordered_for_profile(lua_State* L, const UStringPrepProfile* profile, int32_t options, const UChar* s, int32_t n,
                                 bool* pushed);

// A `member_ok` for NFKC_Casefold, which is no canonically closed form: only
// marks that it maps as NFKD does may be moved (U+0345 folds to a letter,
// which ends a run there).
bool folds_as_nfkd(UChar32 c, void* ctx);

// Whether s has a long run that is certainly not normalized in the form (a
// mark with a decomposition, or two marks out of canonical order): such a
// text is not normalized in NFD, NFC, NFKD or NFKC.
bool has_disordered_run(const UChar* s, int32_t n, form f);

// The Stream-Safe Text Format of UAX #15: U+034F COMBINING GRAPHEME JOINER
// inserted before a character wherever more than 30 non-starters would
// otherwise follow one another. Writes to out (capacity cap) and returns the
// length needed; `step` reads the next code point of the text.
inline constexpr int32_t max_nonstarters = 30;

// The numbers of non-starters at the start and at the end of c's
// compatibility decomposition, and whether it has nothing else.
struct nonstarters {
    int32_t leading;
    int32_t trailing;
    bool all;
};
nonstarters count_nonstarters(UChar32 c);

}  // namespace uw::svc::marks
