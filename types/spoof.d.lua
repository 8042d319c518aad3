---@meta icu.spoof
-- Editor definitions (lua-language-server) of icu.spoof.

---@alias spoof.level
---| "ascii"          # ASCII only
---| "single"         # one script
---| "high"           # one script, or the accepted CJK mixes (the default)
---| "moderate"       # as high, or Latin with one other script except Cyrillic and Greek
---| "minimal"        # recommended scripts in any mix
---| "unrestrictive"  # anything

---The icu.spoof module: ICU's spoof checker (UTS #39).
---@class icu.spoof
icu.spoof = {}

---The skeleton of `s`: equal skeletons mean confusable texts. The result has
---the type of `s`.
---@param s string|ustring
---@return string|ustring
function icu.spoof.skeleton(s) end

---True when `a` and `b` are confusable.
---@param a string|ustring
---@param b string|ustring
---@return boolean
function icu.spoof.confusable(a, b) end

---ICU's default identifier checks with a restriction level (default "high"):
---true, or false and the failed checks ("RESTRICTION_LEVEL", "INVISIBLE",
---"MIXED_NUMBERS", ... joined by ",").
---@param s string|ustring
---@param level? spoof.level
---@return boolean ok
---@return string|nil failed
function icu.spoof.check(s, level) end

return icu.spoof
