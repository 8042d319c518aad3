---@meta icu.idna

---The icu.idna module: internationalized domain names after UTS #46 and RFC 3490.
---The IDNA2003 conversions return nil, the ICU error name, the parse line and the parse
---offset when ICU refuses; comparisons raise the bare ICU error name.
---@class icu.idna
---@field DEFAULT integer 0: no options
---@field ALLOW_UNASSIGNED integer 1: accept unassigned code points
---@field USE_STD3_RULES integer 2: apply the STD3 ASCII rules
---@field CHECK_BIDI integer 4: UTS #46: check the bidi rules
---@field CHECK_CONTEXTJ integer 8: UTS #46: check the joiner rules
---@field NONTRANSITIONAL_TO_ASCII integer 16: UTS #46: keep ß, ς and joiners in ASCII forms
---@field NONTRANSITIONAL_TO_UNICODE integer 32: UTS #46: the same in Unicode forms
---@field CHECK_CONTEXTO integer 64: UTS #46: check the CONTEXTO rules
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

---The ASCII form of a whole name after UTS #46. Default options (nil): the
---URL standard's (nontransitional both ways, CHECK_BIDI, CHECK_CONTEXTJ).
---On errors: nil, the UIDNA_ERROR_* names joined by ",", and ICU's output.
---@generic T: string|ustring
---@param name T
---@param options? integer sum of the option constants
---@return T|nil result
---@return string|nil errors
---@return T|nil output
function icu.idna.nametoascii(name, options) end

---The Unicode form of a whole name after UTS #46 (results as nametoascii).
---@generic T: string|ustring
---@param name T
---@param options? integer sum of the option constants
---@return T|nil result
---@return string|nil errors
---@return T|nil output
function icu.idna.nametounicode(name, options) end

---The ASCII form of one label after UTS #46 (results as nametoascii).
---@generic T: string|ustring
---@param label T
---@param options? integer sum of the option constants
---@return T|nil result
---@return string|nil errors
---@return T|nil output
function icu.idna.labeltoascii(label, options) end

---The Unicode form of one label after UTS #46 (results as nametoascii).
---@generic T: string|ustring
---@param label T
---@param options? integer sum of the option constants
---@return T|nil result
---@return string|nil errors
---@return T|nil output
function icu.idna.labeltounicode(label, options) end

return icu.idna
