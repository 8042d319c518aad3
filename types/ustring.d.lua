---@meta icu.ustring
-- Editor definitions (lua-language-server) of `icu.ustring` and the ustring value.

---An immutable UTF-16 text, interned: equal texts are one and the same value, so
---`==` compares text. Every function of `icu.ustring` is also a method
---(`s:upper()`), because the ustring's `__index` is the module table.
---Positions count UTF-16 code units from 1; an emoji takes two.
---`a < b` and `a <= b` compare two ustrings in code point order; mixing a
---ustring with a Lua string in `..`, `<` or `<=` raises an error.
---@class ustring: icu.ustring
---@operator concat(ustring): ustring
---@operator len: integer

---A capture of a pattern function: a ustring, or an integer for a position capture `()`.
---@alias icu.ustring.capture ustring|integer

---The replacement of `gsub`: a template ustring (`%0`, `%1` .. `%9`), a table
---indexed by the whole match, or a function of the captures. A table or function
---result of nil or false keeps the match.
---@alias icu.ustring.replacement ustring|table<ustring, ustring|false>|fun(...: ustring): ustring|false|nil

---The ustring module: conversions, a string library shaped like Lua's own,
---patterns with Unicode classes, format, escapes, raw access and ordering.
---Calling the table decodes: `icu.ustring "text"`.
---@class icu.ustring
---@field empty ustring The interned empty ustring.
---@overload fun(bytes: string|number, encoding?: string): ustring?, string?
icu.ustring = {}

---`icu.ustring(bytes [, encoding])`: the same as `decode`.
---@param self icu.ustring
---@param bytes string|number
---@param encoding? string Default "utf-8".
---@return ustring? text
---@return string? errorname
function icu.ustring.__call(self, bytes, encoding) end

---Decodes a byte string (default encoding "utf-8") into the interned ustring.
---On failure returns nil and the ICU error name.
---@param bytes string|number
---@param encoding? string Any ICU converter name.
---@return ustring? text
---@return string? errorname
function icu.ustring.decode(bytes, encoding) end

---Encodes a ustring as bytes (default "utf-8"); `tostring(s)` is `encode(s)`.
---Raises the ICU error name on failure.
---@param s ustring
---@param encoding? string Any ICU converter name.
---@return string bytes
function icu.ustring.encode(s, encoding) end

---True when `v` is a ustring.
---@param v? any
---@return boolean
function icu.ustring.isustring(v) end

---The number of code points (`#s` gives the same).
---@param s ustring
---@return integer
function icu.ustring.len(s) end

---The code units from position i (default 1) to j (default -1), by the rules of string.sub.
---@param s ustring
---@param i? integer
---@param j? integer
---@return ustring
function icu.ustring.sub(s, i, j) end

---The text repeated n times (empty for n <= 0).
---@param s ustring
---@param n integer
---@return ustring
function icu.ustring.rep(s, n) end

---The code points in reverse order (surrogate pairs stay whole).
---@param s ustring
---@return ustring? reversed
---@return string? errorname
function icu.ustring.reverse(s) end

---Full upper-case mapping; `locale` such as "tr" selects language rules
---(default: ICU's default locale; "" the root locale).
---@param s ustring
---@param locale? string|number
---@return ustring? upper
---@return string? errorname
function icu.ustring.upper(s, locale) end

---Full lower-case mapping; `locale` as for `upper`.
---@param s ustring
---@param locale? string|number
---@return ustring? lower
---@return string? errorname
function icu.ustring.lower(s, locale) end

---The code units at positions i (default 1) to j (default i), by the rules of string.byte.
---@param s ustring
---@param i? integer
---@param j? integer
---@return integer ... units
function icu.ustring.codepoint(s, i, j) end

---The ustring of the given code points (0 to 0x10FFFF).
---@param ... integer
---@return ustring? text
---@return string? message
function icu.ustring.char(...) end

---Formats like string.format; `%s` and `%q` take ustrings, `%c` inserts one code unit.
---@param fmt ustring
---@param ... ustring|number
---@return ustring
function icu.ustring.format(fmt, ...) end

---The captures (or the whole match) of the first match of `pattern` from `init`; nil if none.
---@param s ustring
---@param pattern ustring Lua pattern with `%!` Unicode classes.
---@param init? integer
---@return icu.ustring.capture|nil ... captures
function icu.ustring.match(s, pattern, init) end

---Start and end of the first match, then the captures; nil if none.
---With `plain` true the pattern is plain text.
---@param s ustring
---@param pattern ustring
---@param init? integer
---@param plain? boolean
---@return integer|nil start
---@return integer|nil stop
---@return icu.ustring.capture ... captures
function icu.ustring.find(s, pattern, init, plain) end

---An iterator over the matches of `pattern`, giving their captures.
---@param s ustring
---@param pattern ustring
---@return fun(): icu.ustring.capture, ...
function icu.ustring.gmatch(s, pattern) end

---Replaces the first n (default all) matches; returns the new text and the count.
---@param s ustring
---@param pattern ustring
---@param repl icu.ustring.replacement
---@param n? integer
---@return ustring text
---@return integer count
function icu.ustring.gsub(s, pattern, repl, n) end

---Decodes ICU escapes (`\uXXXX`, `\UXXXXXXXX`, ...) in ASCII text; an ill-formed escape gives the empty ustring.
---@param text string|number
---@return ustring
function icu.ustring.unescape(text) end

---Joins t[1], t[2], ... up to the first nil, with an optional separator.
---@param t ustring[]
---@param sep? ustring
---@return ustring
function icu.ustring.tconcat(t, sep) end

---The code units as a Lua string, two bytes each in machine byte order.
---@param s ustring
---@return string raw
function icu.ustring.toraw(s) end

---The ustring of a raw string (an even number of bytes, machine byte order).
---@param raw string
---@return ustring
function icu.ustring.fromraw(raw) end

---Equality of text; with `ignorecase`, after full case folding.
---@param a ustring
---@param b ustring
---@param ignorecase? any
---@return boolean
function icu.ustring.equals(a, b, ignorecase) end

---Code point order (or, with `ignorecase`, the order of the folded texts).
---@param a ustring
---@param b ustring
---@param ignorecase? any
---@return boolean
function icu.ustring.lessthan(a, b, ignorecase) end

---As `lessthan`, or equal.
---@param a ustring
---@param b ustring
---@param ignorecase? any
---@return boolean
function icu.ustring.lessorequal(a, b, ignorecase) end

---The number of pooled ustrings and the sum of their lengths in code units.
---@return integer count
---@return integer units
function icu.ustring.poolsize() end

---Full case folding (ß to ss, final ς to σ), for case-insensitive keys and
---comparison; `turkic` true folds I to dotless ı and İ to i.
---@param s ustring
---@param turkic? boolean
---@return ustring? folded
---@return string? errorname
function icu.ustring.fold(s, turkic) end

---Title case at word boundaries (ICU's word break rules for the locale):
---first cased letter of each word in title case, the rest lower case.
---`locale` as for `upper` ("nl" gives IJsselmeer, "tr" İstanbul).
---@param s ustring
---@param locale? string|number
---@return ustring? titled
---@return string? errorname
function icu.ustring.title(s, locale) end

return icu.ustring
