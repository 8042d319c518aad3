-- Transliterators (by id and from random rules), the spoof checker, the
-- character functions and the charset detector on random texts.
local F = require "fuzzlib"
require "icu.ustring"
local us = icu.ustring
local T = require "icu.transliterator"
local S = require "icu.spoof"
local C = require "icu.char"
local have_t = F.available(T.open, "Null")
local have_s = F.available(S.skeleton, "a")
local have_c = F.available(C.name, 65)
local have_d = F.available(icu.detect, "a")
if not (have_t or have_s or have_c or have_d) then return nil, "text tools not built" end

local ids = { "Any-Latin; Latin-ASCII", "Any-Hex", "Hex-Any", "Greek-Latin/UNGEGN", "Any-Upper",
              "NFD; [:Nonspacing Mark:] Remove; NFC", "Han-Latin", "Latin-Katakana" }

local statements = {
  "a > b;", "b <> c;", "[aeiou] > '*';", "$v = [xyz]; $v > v;", "::NFD;", "::Any-Upper;", "x } y > z;",
  "ab > ba;", "::[:Mn:] Remove;", "q > 'quote\\u0027';", "a > &Any-Hex(a);", "::Null;", "d {e} f > E;",
}

-- The same type as `like`: a ustring or a Lua string.
local function same_type(like, v)
  return (us.isustring(like) and us.isustring(v)) or (type(like) == "string" and type(v) == "string")
end

return function(input)
  local ctl, a, b = F.parts(input, 3)
  local r = F.reader(ctl)
  local ta = r.bool() and F.ustring(a, r.bool()) or a
  local tb = r.bool() and F.ustring(b, r.bool()) or b
  if have_t then
    local t = T.open(r.choice(ids), r.bool())
    if t then
      local out = t(ta)
      F.check(same_type(ta, out), "transliterate result type")
    end
    -- Rules are put together from well-formed statements: ICU 72's rule
    -- parser leaks parts of a rule it refuses, so random rules would only
    -- find that.
    local parts = {}
    for i = 1, r.byte() % 5 do parts[i] = r.choice(statements) end
    local rules = table.concat(parts, " ")
    if r.bool() then rules = F.ustring(rules, false) end
    local custom = T.openrules("fuzz", rules, r.bool())
    if custom then
      F.check(same_type(ta, custom:transliterate(ta)), "rules result type")
      F.check(type(custom:id()) == "string", "id type")
      if r.bool() then getmetatable(custom).__gc(custom) getmetatable(custom).__gc(custom) end
    end
  end
  if have_s then
    local ka, kb = S.skeleton(a), S.skeleton(b)
    F.check(same_type(ta, S.skeleton(ta)), "skeleton result type")
    F.check(S.confusable(a, b) == (ka == kb), "confusable and skeletons disagree")
    F.check(S.confusable(ta, tb) == S.confusable(a, b) or us.isustring(ta) or us.isustring(tb),
      "confusable differs between types")
    local ok, failed = S.check(ta, r.choice { "ascii", "single", "high", "moderate", "minimal", "unrestrictive" })
    F.check(ok == true or (ok == false and type(failed) == "string" and #failed > 0), "check results")
  end
  if have_c then
    local cp = r.byte() * 0x1100 + r.byte() * 16 + r.byte() % 16
    if cp <= 0x10FFFF then
      local name = C.name(cp)
      if name then F.check(C.fromname(name) == cp, "name round trip", cp) end
      F.check(#C.category(cp) == 2, "category")
      C.script(cp) C.block(cp) C.age(cp) C.numeric(cp)
      pcall(C.property, cp, a)
    end
    C.fromname(ta)
    local last = 0
    for _, pos in C.codepoints(ta) do
      F.check(pos == last + 1 or pos == last + 2 or last == 0 and pos == 1, "codepoints positions")
      last = pos
    end
  end
  if have_d then
    for _, m in ipairs(icu.detect(a .. b, r.int(40))) do
      F.check(m.confidence >= 0 and m.confidence <= 100 and type(m.encoding) == "string", "detect candidate")
    end
  end
end
