---@meta icu.collator

---A locale-aware comparer of ustrings, holding one ICU collator. Every
---function and constant of `icu.collator` is also a method or field of it.
---`tostring(c)` gives "icu.collator: 0x..." (the ICU collator's address).
---The metatable's `__gc` may be called from scripts: it closes the collator
---once and removes the metatable, after which every function refuses the
---value with "expecting collator".
---@class collator: icu.collator
local collator_value = {}

---@alias collator.strength
---| 0  # PRIMARY: base letters only
---| 1  # SECONDARY: and accents
---| 2  # TERTIARY: and case (the usual default)
---| 3  # QUATERNARY
---| 15 # IDENTICAL
---| -1 # DEFAULT: the locale's default

---The icu.collator module.
---@class icu.collator
---@field EQUAL integer 0
---@field GREATER integer 1
---@field LESS integer -1
---@field DEFAULT integer -1
---@field PRIMARY integer 0
---@field SECONDARY integer 1
---@field TERTIARY integer 2
---@field DEFAULT_STRENGTH integer 2
---@field CE_STRENGTH_LIMIT integer 3
---@field QUATERNARY integer 3
---@field IDENTICAL integer 15
---@field STRENGTH_LIMIT integer 16
---@field OFF integer 16
---@field ON integer 17
---@field SHIFTED integer 20
---@field NON_IGNORABLE integer 21
---@field LOWER_FIRST integer 24
---@field UPPER_FIRST integer 25
---@field FRENCH_COLLATION integer 0
---@field ALTERNATE_HANDLING integer 1
---@field CASE_FIRST integer 2
---@field CASE_LEVEL integer 3
---@field NORMALIZATION_MODE integer 4
---@field DECOMPOSITION_MODE integer 4
---@field STRENGTH integer 5
---@field HIRAGANA_QUATERNARY_MODE integer 6
---@field NUMERIC_COLLATION integer 7
---@field TAILORING_ONLY integer 0
---@field FULL_RULES integer 1
---@field BOUND_LOWER integer 0
---@field BOUND_UPPER integer 1
---@field BOUND_UPPER_LONG integer 2
icu.collator = {}

---Opens a collator for an ICU locale name (ICU falls back to more general
---locales or the root rules).
---@param locale string|number
---@return collator|nil c
---@return string|nil err the ICU error name
function icu.collator.open(locale) end

---True when a and b are equal under the collator's rules and strength.
---@param c collator
---@param a ustring
---@param b ustring
---@return boolean
function icu.collator.equals(c, a, b) end

---True when a sorts strictly before b.
---@param c collator
---@param a ustring
---@param b ustring
---@return boolean
function icu.collator.lessthan(c, a, b) end

---True when a does not sort after b.
---@param c collator
---@param a ustring
---@param b ustring
---@return boolean
function icu.collator.lessorequal(c, a, b) end

---With only `c`: the current strength. With a number (truncated toward
---zero): sets the strength (ICU ignores unknown values) and returns `c`.
---@param c collator
---@param strength? collator.strength|number
---@return integer|collator
function icu.collator.strength(c, strength) end

---Reads an attribute (with two arguments) or sets it and returns `c`.
---ICU's refusals raise the argument error with ICU's error name.
---@param c collator
---@param attr integer an attribute constant (NUMERIC_COLLATION, ...)
---@param value? integer a value constant (ON, OFF, SHIFTED, UPPER_FIRST, ...)
---@return integer|collator
function icu.collator.attribute(c, attr, value) end

----1, 0 or 1 (LESS, EQUAL, GREATER) as a sorts before, equal to or after b.
---@param c collator
---@param a string|ustring
---@param b string|ustring
---@return integer
function icu.collator.compare(c, a, b) end

---ICU's sort key of s (without its final zero byte): keys compare as plain
---strings (in the C locale) exactly as compare orders the texts.
---@param c collator
---@param s string|ustring
---@return string
function icu.collator.sortkey(c, s) end

---Sorts t[i..j] (default 1 and #t) in place, stable, by sort keys made once
---per element; all strings or all ustrings. Returns t.
---@generic T: table
---@param c collator
---@param t T
---@param i? integer
---@param j? integer
---@return T
function icu.collator.sort(c, t, i, j) end

---A collator from tailoring rules; on a parse error nil, the ICU error
---name, the line (0) and the offset in UTF-16 units.
---@param rules string|ustring
---@param strength? collator.strength
---@return collator|nil c
---@return string|nil err
---@return integer|nil line
---@return integer|nil offset
function icu.collator.openrules(rules, strength) end

---The collator's rules: TAILORING_ONLY (default) or FULL_RULES.
---@param c collator
---@param option? integer
---@return ustring
function icu.collator.rules(c, option) end

---The locale names ICU has collation data for.
---@return string[]
function icu.collator.locales() end

return icu.collator
