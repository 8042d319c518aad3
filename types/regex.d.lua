---@meta icu.regex

---A compiled ICU regular expression with its own matcher state. Every function of `icu.regex`
---is also a method, and every flag constant a field.
---@class regex: icu.regex

---A capture entry: one group of a match.
---@class regex.capture
---@field value ustring the group's text
---@field start integer 1-based first code unit
---@field stop integer last code unit (start - 1 for an empty group)

---A match object: the whole match, index 0 (the match itself) and one entry per capture group
---(false for a group that took no part in the match).
---@class regex.match: regex.capture
---@field [integer] regex.capture|regex.match|false

---@alias regex.flags integer|string a sum of flag constants, or flag letters among "imswx"

---@class icu.regex
---@overload fun(pattern: ustring|string|number, flags?: regex.flags): regex?, string?, integer?, integer?
icu.regex = {}

icu.regex.CANON_EQ = 128
icu.regex.CASE_INSENSITIVE = 2
icu.regex.COMMENTS = 4
icu.regex.DOTALL = 32
icu.regex.LITERAL = 16
icu.regex.MULTILINE = 8
icu.regex.UNIX_LINES = 1
icu.regex.UWORD = 256
icu.regex.ERROR_ON_UNKNOWN_ESCAPES = 512

---Compiles a pattern. A Lua string pattern is read in ICU's default encoding and ends at its first
---zero byte; a ustring pattern is taken whole.
---@param pattern ustring|string|number
---@param flags? regex.flags
---@return regex|nil regex
---@return string? error ICU error name
---@return integer? line
---@return integer? offset
function icu.regex.compile(pattern, flags) end

---Calling the module compiles: `icu.regex(pattern, flags)`.
---@param module icu.regex
---@param pattern ustring|string|number
---@param flags? regex.flags
---@return regex|nil regex
---@return string? error
---@return integer? line
---@return integer? offset
function icu.regex.__call(module, pattern, flags) end

---A new regex with the same pattern and flags and no subject.
---@param r regex
---@return regex|nil regex
---@return string? error
function icu.regex.clone(r) end

---The first match in `s`, from the 0-based index `start`; false when there is none.
---@param r regex
---@param s ustring
---@param start? integer
---@return regex.match|false
function icu.regex.match(r, s, start) end

---Iterates over all matches in `s`.
---@param r regex
---@param s ustring
---@return fun(copy: regex): regex.match? iterator
---@return regex copy the iteration copy
function icu.regex.gmatch(r, s) end

---Replaces every match; `$n` in a ustring replacement inserts group n.
---@param r regex
---@param s ustring
---@param repl ustring|table|fun(m: regex.match): ustring|false|nil
---@return ustring
function icu.regex.replace(r, s, repl) end

---Splits `s` at the matches (at most `limit` of them).
---@param r regex
---@param s ustring
---@param limit? integer
---@return ustring[]
function icu.regex.split(r, s, limit) end

---Sets the subject (returns r) or reads it.
---@param r regex
---@param s? ustring
---@return regex|ustring|nil
function icu.regex.text(r, s) end

---Sets the region (1-based, inclusive; returns r) or reads its start and end.
---@param r regex
---@param start? integer
---@param stop? integer
---@return regex|integer
---@return integer?
function icu.regex.bounds(r, start, stop) end

---Sets (returns r) or reads the transparent-bounds mode.
---@param r regex
---@param on? boolean
---@return regex|boolean
function icu.regex.transparentbounds(r, on) end

---Sets (returns r) or reads the anchoring-bounds mode.
---@param r regex
---@param on? boolean
---@return regex|boolean
function icu.regex.anchoringbounds(r, on) end

---Whether the whole region (or the text from the 1-based `start`) matches.
---@param r regex
---@param start? integer
---@return boolean
function icu.regex.matches(r, start) end

---Whether a match begins at the region's start (or at the 1-based `start`).
---@param r regex
---@param start? integer
---@return boolean
function icu.regex.lookingat(r, start) end

---Finds the next match (or the first from the 1-based `start`).
---@param r regex
---@param start? integer
---@return boolean
function icu.regex.find(r, start) end

---Drops the match and region; the next find starts at the 0-based `index`.
---@param r regex
---@param index integer
function icu.regex.reset(r, index) end

---The same function as `value`.
---@param r regex
---@param group? integer
---@return ustring|nil text
---@return string? error
function icu.regex.groupcount(r, group) end

---The text of a group (default 0) of the current match.
---@param r regex
---@param group? integer
---@return ustring|nil text
---@return string? error
function icu.regex.value(r, group) end

---Start and stop of a group (default 0) of the current match.
---@param r regex
---@param group? integer
---@return integer start
---@return integer stop
function icu.regex.range(r, group) end

---The pattern and the flags (letters, or a number when some flag has no letter).
---@param r regex
---@return ustring|nil pattern
---@return string|integer flags_or_error
function icu.regex.decompile(r) end

---Whether `v` is a regex (false without an argument).
---@param v? any
---@return boolean
function icu.regex.isregex(v) end

---Escapes the pattern metacharacters (and zeros) of a Lua string or ustring.
---@param s string|number|ustring
---@return string|ustring
function icu.regex.escape(s) end

---The time limit of `r` in ICU's match-time units (0: none); with `steps`, sets it and returns `r`.
---@param r regex
---@param steps? number
---@return integer|regex
function icu.regex.timelimit(r, steps) end

---The backtracking stack limit of `r` in bytes (0: none); with `bytes`, sets it and returns `r`.
---@param r regex
---@param bytes? number
---@return integer|regex
function icu.regex.stacklimit(r, bytes) end

---Sets the time limit of regexes compiled afterwards; returns the previous default.
---@param steps number
---@return integer
function icu.regex.settimelimit(steps) end

---Sets the stack limit of regexes compiled afterwards; returns the previous default.
---@param bytes number
---@return integer
function icu.regex.setstacklimit(bytes) end
