---@meta icu.char
-- Editor definitions (lua-language-server) of icu.char.

---A code point: a number from 0 to 0x10FFFF, or a text whose first code
---point is taken.
---@alias char.codepoint integer|string|ustring

---The icu.char module: the Unicode character database.
---@class icu.char
---@field UNICODE_VERSION string The Unicode version of ICU's data ("15.0").
---@field ICU_VERSION string The version of the ICU library ("72.1").
icu.char = {}

---The character's name, or nil.
---@param cp char.codepoint
---@return string|nil
function icu.char.name(cp) end

---The code point of a name, a corrected name alias, or "U+XXXX"; or nil.
---@param name string|ustring
---@return integer|nil
function icu.char.fromname(name) end

---The two-letter general category ("Lu", "Nd", "Cn", ...).
---@param cp char.codepoint
---@return string
function icu.char.category(cp) end

---The script's long name ("Latin", "Common", "Unknown", ...).
---@param cp char.codepoint
---@return string
function icu.char.script(cp) end

---The block's long name ("Basic_Latin", "No_Block", ...).
---@param cp char.codepoint
---@return string
function icu.char.block(cp) end

---The Unicode version that assigned the code point ("1.1"), or nil.
---@param cp char.codepoint
---@return string|nil
function icu.char.age(cp) end

---The numeric value, or nil.
---@param cp char.codepoint
---@return number|nil
function icu.char.numeric(cp) end

---A binary property (true/false) or the short name of an enumerated
---property's value, by the property's long or short name.
---@param cp char.codepoint
---@param name string
---@return boolean|string|number|nil
function icu.char.property(cp, name) end

---Iterates over the code points of `s`: code point, UTF-16 position.
---@param s string|ustring
---@return fun(): integer, integer
function icu.char.codepoints(s) end

return icu.char
