---@meta icu.transliterator
-- Editor definitions (lua-language-server) of icu.transliterator.

---An ICU transform. Every function of `icu.transliterator` is also a method
---of it, and calling it transforms a text: `t(s)` is `t:transliterate(s)`.
---`tostring(t)` gives "icu.transliterator: 0x..." (the ICU transliterator's
---address), or "icu.transliterator (closed)". The metatable's `__gc` closes it
---once; a closed value is refused with "expecting transliterator".
---@class transliterator: icu.transliterator
---@overload fun(s: string|ustring): string|ustring
local transliterator_value = {}

---The icu.transliterator module.
---@class icu.transliterator
icu.transliterator = {}

---Opens an ICU transform by id ("Any-Latin; Latin-ASCII", "Greek-Latin/UNGEGN",
---"NFD; [:Nonspacing Mark:] Remove; NFC"), or its inverse with `reverse`.
---Values are cached per Lua state by id and direction: the same id gives the
---same value.
---@param id string|ustring
---@param reverse? boolean
---@return transliterator|nil t
---@return string|nil err the ICU error name ("U_INVALID_ID")
function icu.transliterator.open(id, reverse) end

---Makes a transform from ICU transform rules, with the id `name`.
---@param name string|ustring
---@param rules string|ustring
---@param reverse? boolean
---@return transliterator|nil t
---@return string|nil err the ICU error name
---@return integer|nil line the parse line (0)
---@return integer|nil offset the offset in the rules where parsing stopped
function icu.transliterator.openrules(name, rules, reverse) end

---Applies the transform to the whole text; the result has the text's type.
---@param t transliterator
---@param s string|ustring
---@return string|ustring
function icu.transliterator.transliterate(t, s) end

---The id of the transform.
---@param t transliterator
---@return string
function icu.transliterator.id(t) end

---The ids ICU has registered.
---@return string[]
function icu.transliterator.ids() end

return icu.transliterator
