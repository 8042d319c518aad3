---@meta icu.idna

---The icu.idna module: internationalized domain names after RFC 3490.
---Conversions return nil, the ICU error name, the parse line and the parse
---offset when ICU refuses; comparisons raise the bare ICU error name.
---@class icu.idna
---@field DEFAULT integer 0: no options
---@field ALLOW_UNASSIGNED integer 1: accept unassigned code points
---@field USE_STD3_RULES integer 2: apply the STD3 ASCII rules
icu.idna = {}

---The ASCII form of one label.
---@param label ustring
---@param options? integer sum of the option constants
---@return ustring|nil result
---@return string|nil err the ICU error name
---@return integer|nil line
---@return integer|nil offset
function icu.idna.toascii(label, options) end

---The Unicode form of one label.
---@param label ustring
---@param options? integer sum of the option constants
---@return ustring|nil result
---@return string|nil err the ICU error name
---@return integer|nil line
---@return integer|nil offset
function icu.idna.tounicode(label, options) end

---The ASCII form of a dotted name, label by label.
---@param name ustring
---@param options? integer sum of the option constants
---@return ustring|nil result
---@return string|nil err the ICU error name
---@return integer|nil line
---@return integer|nil offset
function icu.idna.idntoascii(name, options) end

---The Unicode form of a dotted name, label by label.
---@param name ustring
---@param options? integer sum of the option constants
---@return ustring|nil result
---@return string|nil err the ICU error name
---@return integer|nil line
---@return integer|nil offset
function icu.idna.idntounicode(name, options) end

---True when name a sorts before b (ASCII forms, ignoring ASCII case).
---@param a ustring
---@param b ustring
---@param options? integer sum of the option constants
---@return boolean
function icu.idna.lessthan(a, b, options) end

---True when the names are IDNA-equivalent.
---@param a ustring
---@param b ustring
---@param options? integer sum of the option constants
---@return boolean
function icu.idna.equals(a, b, options) end

---True when name a sorts before b or is equivalent to it.
---@param a ustring
---@param b ustring
---@param options? integer sum of the option constants
---@return boolean
function icu.idna.lessorequal(a, b, options) end

return icu.idna
