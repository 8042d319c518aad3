---@meta icu.bidi
-- Editor definitions (lua-language-server) of `icu.bidi`.

---Right-to-left text for display: the Unicode Bidirectional Algorithm
---(UAX #9) and Arabic shaping through ICU. Every function takes a Lua string
---holding UTF-8 (positions are bytes, as `string.sub` takes them) or a
---ustring (positions are UTF-16 code units) and answers in the type of its
---text. Failures of ICU give nil and the ICU error name.
---@class icu.bidi
icu.bidi = {}

---@alias bidi.text string|ustring

---@alias bidi.dir
---| '"auto"' # the first strong character decides, left to right without one (default)
---| '"ltr"'  # left to right
---| '"rtl"'  # right to left

---The direction of the first strong character: "ltr", "rtl" or "neutral".
---@param s bidi.text
---@return '"ltr"'|'"rtl"'|'"neutral"'
function icu.bidi.direction(s) end

---The resolved embedding level of every character (code point) in logical
---order, and the paragraph level of the first paragraph.
---@param s bidi.text
---@param dir? bidi.dir
---@return integer[]? levels
---@return integer|string paragraph the paragraph level, or the ICU error name
function icu.bidi.levels(s, dir) end

---The runs of `s` as one line, in visual order: `{i, j, level}` with the
---positions of the run's first and last unit (odd level: right to left).
---@param s bidi.text
---@param dir? bidi.dir
---@return {[1]: integer, [2]: integer, [3]: integer}[]? runs
---@return string? errorname
function icu.bidi.runs(s, dir) end

---`s` as one line in visual order, mirrored characters mirrored. `options`:
---words "shape" (Arabic presentation forms), "nocontrols" (bidi controls
---dropped), "digits" (Arabic-Indic digits).
---@generic T: bidi.text
---@param s T
---@param dir? bidi.dir
---@param options? string
---@return T? visual
---@return string? errorname
function icu.bidi.reorder(s, dir, options) end

---Arabic shaping in logical order: letters to presentation forms with the
---lam-alef ligatures. `options`: words "digits" (European digits to
---Arabic-Indic), "unshape" (the inverse).
---@generic T: bidi.text
---@param s T
---@param options? string
---@return T? shaped
---@return string? errorname
function icu.bidi.shape(s, options) end

---The lines of `icu.segment.wrap(s, columns, locale)`, each reordered for
---display with the levels of its paragraph.
---@generic T: bidi.text
---@param s T
---@param columns number at least 1, truncated toward zero
---@param dir? bidi.dir
---@param locale? string line-break rules (default: ICU's default locale)
---@return T[]? lines
---@return string? errorname
function icu.bidi.wrap(s, columns, dir, locale) end

---The position in `reorder(s, dir)` of the character at position `i` of `s`;
---nil outside the text.
---@param s bidi.text
---@param i integer negative: from the end
---@param dir? bidi.dir
---@return integer?
function icu.bidi.tovisual(s, i, dir) end

---The position in `s` of the character shown at position `v` of
---`reorder(s, dir)`; nil outside the displayed text.
---@param s bidi.text
---@param v integer negative: from the end
---@param dir? bidi.dir
---@return integer?
function icu.bidi.tological(s, v, dir) end

return icu.bidi
