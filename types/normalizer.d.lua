---@meta icu.normalizer

---@alias normalizer.mode
---| '"nfc"'  # canonical composition (the default)
---| '"nfd"'  # canonical decomposition
---| '"nfkc"' # compatibility composition
---| '"nfkd"' # compatibility decomposition
---| '"fcd"'  # FCD
---| '"none"' # no normalization

---The icu.normalizer module: Unicode normalization of ustrings.
---@class icu.normalizer
---@field INPUT_IS_FCD integer 131072, comparison option: both texts are FCD
---@field COMPARE_IGNORE_CASE integer 65536, comparison option: ignore case
---@field COMPARE_CODE_POINT_ORDER integer 32768, comparison option: code point order
icu.normalizer = {}

---The text in a normalization form.
---@param u ustring
---@param mode? normalizer.mode default "nfc"
---@param options? number ICU's normalization option bits
---@return ustring|nil result
---@return string|nil err the ICU error name
function icu.normalizer.normalize(u, mode, options) end

---ICU's quick check; raises the bare ICU error name on failure.
---@param u ustring
---@param mode? normalizer.mode default "nfc"
---@param options? number ICU's normalization option bits
---@return '"yes"'|'"no"'|'"maybe"'
function icu.normalizer.quickcheck(u, mode, options) end

---The full check; raises the bare ICU error name on failure.
---@param u ustring
---@param mode? normalizer.mode default "nfc"
---@return boolean
function icu.normalizer.isnormalized(u, mode) end

---The normalized concatenation of two texts already in the form.
---@param left ustring
---@param right ustring
---@param mode? normalizer.mode default "nfc"
---@param options? number ICU's normalization option bits
---@return ustring|nil result
---@return string|nil err the ICU error name
function icu.normalizer.concat(left, right, mode, options) end

---True when a and b are canonically equivalent.
---@param a ustring
---@param b ustring
---@param options? number sum of the COMPARE_* and INPUT_IS_FCD constants
---@return boolean
function icu.normalizer.equals(a, b, options) end

---True when a sorts before b in the canonical comparison.
---@param a ustring
---@param b ustring
---@param options? number sum of the COMPARE_* and INPUT_IS_FCD constants
---@return boolean
function icu.normalizer.lessthan(a, b, options) end

---True when a sorts before b or is equivalent to it.
---@param a ustring
---@param b ustring
---@param options? number sum of the COMPARE_* and INPUT_IS_FCD constants
---@return boolean
function icu.normalizer.lessorequal(a, b, options) end

---The text in UAX #15's Stream-Safe Text Format (U+034F after 30 non-starters), in its own type.
---@generic T: string|ustring
---@param text T
---@return T
function icu.normalizer.streamsafe(text) end

---The text in NFC (canonical composition), through Normalizer2, in its own
---type; ill-formed UTF-8 reads as U+FFFD (one per maximal ill-formed subpart).
---@generic T: string|ustring
---@param text T
---@return T|nil text
---@return string? errorname
function icu.normalizer.nfc(text) end

---The text in NFD (canonical decomposition), in its own type.
---@generic T: string|ustring
---@param text T
---@return T|nil text
---@return string? errorname
function icu.normalizer.nfd(text) end

---The text in NFKC (compatibility composition), in its own type.
---@generic T: string|ustring
---@param text T
---@return T|nil text
---@return string? errorname
function icu.normalizer.nfkc(text) end

---The text in NFKD (compatibility decomposition), in its own type.
---@generic T: string|ustring
---@param text T
---@return T|nil text
---@return string? errorname
function icu.normalizer.nfkd(text) end

---The text in NFKC_Casefold (NFKC, case folded, default ignorables removed):
---the form for identifiers and search keys, in its own type.
---@generic T: string|ustring
---@param text T
---@return T|nil text
---@return string? errorname
function icu.normalizer.nfkccf(text) end

---True when the text (either type) is in the form.
---@param text string|ustring
---@param form "nfc"|"nfd"|"nfkc"|"nfkd"|"nfkccf"
---@return boolean
function icu.normalizer.check(text, form) end

return icu.normalizer
