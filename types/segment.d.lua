---@meta icu.segment
-- Editor definitions (lua-language-server) of `icu.segment`.

---Text split into grapheme clusters, words, sentences and line-break
---segments through ICU's break iterators; display width, truncation and
---wrapping in terminal columns. Every function takes a Lua string holding
---UTF-8 (positions are bytes, as `string.sub` takes them) or a ustring
---(positions are UTF-16 code units) and answers in the type of its text.
---@class icu.segment
icu.segment = {}

---@alias segment.text string|ustring

---@alias segment.wordkind
---| '"letter"' # letters (and words of most scripts)
---| '"number"' # numbers
---| '"kana"'   # kana (ICU 72's rules report Hiragana and Katakana as "ideo")
---| '"ideo"'   # ideographs, Hiragana, Katakana
---| '"none"'   # spaces, punctuation, symbols

---@alias segment.kind
---| '"grapheme"' # extended grapheme clusters (the default)
---| '"word"'     # pieces between word boundaries
---| '"sentence"' # sentences
---| '"line"'     # line-break segments

---The state of a loop (the generic-for state value its step function takes).
---@class segment.loop: userdata

---Loop over the extended grapheme clusters: `for piece, i, j in segment.graphemes(s) do`.
---@generic T: segment.text
---@param s T
---@param locale? string default: ICU's default locale
---@return fun(state: segment.loop): T, integer, integer
---@return segment.loop state
function icu.segment.graphemes(s, locale) end

---Loop over the pieces between word boundaries (spaces and punctuation too):
---`for piece, i, j, kind in segment.words(s) do`.
---@generic T: segment.text
---@param s T
---@param locale? string default: ICU's default locale ("th" for Thai, "ja" for Japanese, ...)
---@return fun(state: segment.loop): T, integer, integer, segment.wordkind
---@return segment.loop state
function icu.segment.words(s, locale) end

---Loop over the sentences: `for piece, i, j in segment.sentences(s) do`.
---@generic T: segment.text
---@param s T
---@param locale? string default: ICU's default locale
---@return fun(state: segment.loop): T, integer, integer
---@return segment.loop state
function icu.segment.sentences(s, locale) end

---Loop over the line-break segments (a piece ends where a line may be broken,
---with the spaces before the break): `for piece, i, j, hard in segment.lines(s) do`;
---`hard` is true when the piece ends in a mandatory break character.
---@generic T: segment.text
---@param s T
---@param locale? string default: ICU's default locale
---@return fun(state: segment.loop): T, integer, integer, boolean
---@return segment.loop state
function icu.segment.lines(s, locale) end

---The number of grapheme clusters.
---@param s segment.text
---@param locale? string default: ICU's default locale
---@return integer
function icu.segment.len(s, locale) end

---The display width in terminal columns, summed over grapheme clusters.
---@param s segment.text
---@param ambiguous? 1|2 columns of an East Asian Ambiguous character (default 1)
---@return integer
function icu.segment.width(s, ambiguous) end

---`s` itself when it fits in `columns`; otherwise the longest prefix of
---whole grapheme clusters that fits with `tail` appended, and the tail (the
---prefix alone when the tail is wider than `columns`).
---@generic T: segment.text
---@param s T
---@param columns number at least 1
---@param tail? T of the type of `s` (default: empty)
---@param ambiguous? 1|2 columns of an East Asian Ambiguous character (default 1)
---@return T
function icu.segment.truncate(s, columns, tail, ambiguous) end

---The lines of `s` for a limit of `columns` columns, filled greedily at
---line-break opportunities; mandatory breaks always end a line (the
---terminator is not part of it), white space at the end of a line is dropped,
---a segment wider than the limit is broken between grapheme clusters.
---@generic T: segment.text
---@param s T
---@param columns number at least 1, truncated toward zero
---@param locale? string default: ICU's default locale
---@param ambiguous? 1|2 columns of an East Asian Ambiguous character (default 1)
---@return T[]
function icu.segment.wrap(s, columns, locale, ambiguous) end

---Loop over the positions of the pieces of a kind, without making them:
---`for i, j, extra in segment.spans(s, "word") do` (`extra`: a word's kind,
---a line-break segment's `hard`; none for graphemes and sentences).
---@param s segment.text
---@param kind? segment.kind default "grapheme"
---@param locale? string default: ICU's default locale
---@return fun(state: segment.loop): integer, integer, (segment.wordkind|boolean)?
---@return segment.loop state
function icu.segment.spans(s, kind, locale) end

---The first boundary after position `i` (boundaries are numbered 1 to
---`#s + 1`, as the position of the piece after them), or nil.
---@param s segment.text
---@param i number any position (truncated toward zero)
---@param kind? segment.kind default "grapheme"
---@param locale? string default: ICU's default locale
---@return integer?
function icu.segment.next(s, i, kind, locale) end

---The last boundary before position `i`, or nil.
---@param s segment.text
---@param i number any position (truncated toward zero)
---@param kind? segment.kind default "grapheme"
---@param locale? string default: ICU's default locale
---@return integer?
function icu.segment.previous(s, i, kind, locale) end

---The grapheme clusters of `s` in reverse order, each kept whole.
---@generic T: segment.text
---@param s T
---@return T
function icu.segment.reverse(s) end

---`s` padded with `fill` to `width` display columns; `s` itself when it is
---at least that wide.
---@generic T: segment.text
---@param s T
---@param width number truncated toward zero
---@param align? '"left"'|'"right"'|'"center"' default "left"
---@param fill? T of the type of `s`, at least one column wide (default " ")
---@return T
function icu.segment.pad(s, width, align, fill) end

return icu.segment
