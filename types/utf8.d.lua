---@meta icu.utf8

---The string library over UTF-8 Lua strings. Positions are 1-based UTF-16
---code unit indexes of the text (a supplementary character counts two).
---@class icu.utf8
---@field bom string the three bytes EF BB BF (U+FEFF in UTF-8)
icu.utf8 = {}

---Unescapes ICU escape sequences (`\uhhhh`, `\Uhhhhhhhh`, ...) into UTF-8.
---@param s string
---@return string|nil text
---@return string? errorname ICU error name on failure
function icu.utf8.unescape(s) end

---True when `a` sorts before `b` in code point order.
---@param a string
---@param b string
---@return boolean
function icu.utf8.lessthan(a, b) end

---True when `a` sorts before `b` or equals it, in code point order.
---@param a string
---@param b string
---@return boolean
function icu.utf8.lessorequal(a, b) end

---True when the two texts read as the same code points.
---@param a string
---@param b string
---@return boolean
function icu.utf8.equals(a, b) end

---Number of bytes that are not continuation bytes (code points of well-formed UTF-8).
---@param s string
---@return integer
function icu.utf8.len(s) end

---`s` repeated `n` times ("" for `n` <= 0).
---@param s string
---@param n integer
---@return string
function icu.utf8.rep(s, n) end

---The bytes between positions `i` and `j` (string.sub rules on UTF-16 positions).
---@param s string
---@param i? integer default 1
---@param j? integer default -1
---@return string
function icu.utf8.sub(s, i, j) end

---The characters of `s` in reverse order.
---@param s string
---@return string
function icu.utf8.reverse(s) end

---Upper-case mapping by ICU.
---@param s string
---@param locale? string default ICU's default locale; "" for root
---@return string|nil text
---@return string? errorname
function icu.utf8.upper(s, locale) end

---Lower-case mapping by ICU.
---@param s string
---@param locale? string default ICU's default locale; "" for root
---@return string|nil text
---@return string? errorname
function icu.utf8.lower(s, locale) end

---The UTF-16 code units at positions `i` to `j` (string.byte rules).
---@param s string
---@param i? integer default 1
---@param j? integer default i
---@return integer ...
function icu.utf8.codepoint(s, i, j) end

---The UTF-8 encoding of the given code points.
---@param ... integer code points 0 to 0x10FFFF
---@return string
function icu.utf8.char(...) end

---The captures of the first match (or the whole match), or nil.
---@param s string
---@param pattern string
---@param init? integer default 1
---@return string|integer|nil ...
function icu.utf8.match(s, pattern, init) end

---Start and end positions of the first match and its captures, or nil.
---A fourth argument is ignored (no plain find).
---@param s string
---@param pattern string
---@param init? integer default 1
---@return integer|nil start
---@return integer? end_
---@return string|integer ...
function icu.utf8.find(s, pattern, init) end

---Replaces matches; returns the new text and the number of matches replaced.
---@param s string
---@param pattern string
---@param repl string|number|table|fun(...: string): any
---@param n? integer default all
---@return string
---@return integer
function icu.utf8.gsub(s, pattern, repl, n) end

---Iterator over the matches of `pattern` in `s`.
---@param s string
---@param pattern string
---@return fun(): string|integer|nil, ...
function icu.utf8.gmatch(s, pattern) end

---string.format over UTF-8 text.
---@param fmt string
---@param ... any
---@return string
function icu.utf8.format(fmt, ...) end

---Loads a UTF-8 Lua chunk from a string.
---@param s string
---@param chunkname? string
---@return function|nil chunk
---@return string? message
function icu.utf8.loadstring(s, chunkname) end

---Loads a UTF-8 Lua chunk from a file (the name is required: there is no reading of standard input).
---@param filename string
---@return function|nil chunk
---@return string? message
function icu.utf8.loadfile(filename) end

---Loads and runs a UTF-8 Lua chunk from a file (the name is required).
---@param filename string
---@return any ...
function icu.utf8.dofile(filename) end

---Full case folding by ICU on the UTF-8 bytes (ß to ss, final ς to σ);
---`turkic` true folds I to dotless ı and İ to i. Ill-formed UTF-8 gives
---nil and "U_INVALID_CHAR_FOUND".
---@param s string
---@param turkic? boolean
---@return string|nil text
---@return string? errorname
function icu.utf8.fold(s, turkic) end

---Title case at word boundaries by ICU on the UTF-8 bytes; `locale` as for
---`upper` ("nl" gives IJsselmeer, "tr" İstanbul). Ill-formed UTF-8 gives nil
---and "U_INVALID_CHAR_FOUND".
---@param s string
---@param locale? string
---@return string|nil text
---@return string? errorname
function icu.utf8.title(s, locale) end

---The number of UTF-16 code units of `s` (its last position; an ill-formed
---subpart counts one).
---@param s string
---@return integer
function icu.utf8.units(s) end

---The byte position where the character holding UTF-16 position `i` starts
---(`i` negative counts from the end; `units(s) + 1` gives `#s + 1`); nil out
---of range.
---@param s string
---@param i integer
---@return integer|nil
function icu.utf8.byteindex(s, i) end

---The UTF-16 position of the character that byte `b` belongs to (`b` negative
---counts from the end; `#s + 1` gives `units(s) + 1`); nil out of range.
---@param s string
---@param b integer
---@return integer|nil
function icu.utf8.unitindex(s, b) end

---A loop `for p, c, b in utf8.codes(s)`: each character's UTF-16 position,
---code point (U+FFFD for an ill-formed subpart) and byte position.
---@param s string
---@return fun(state: userdata, p: integer): integer?, integer, integer step
---@return userdata state
---@return integer start
function icu.utf8.codes(s) end

---True when `s` is well-formed UTF-8 (strictly: no surrogates, overlong forms,
---values above U+10FFFF or truncated sequences); otherwise false and the
---byte position of the first ill-formed sequence.
---@param s string
---@return boolean
---@return integer? position
function icu.utf8.isvalid(s) end

---`s` with each maximal ill-formed subpart replaced by U+FFFD; `s` itself
---when it is well formed.
---@param s string
---@return string
function icu.utf8.sanitize(s) end

return icu.utf8
