-- Rule texts and long texts: transform rules with nesting and variables,
-- collation rules, and transforms over long texts. The input's last part is
-- what grows when the target replicates an input for its growth check, so a
-- mode byte chooses what the last part is: the program of a transform's rules,
-- the program of a tailoring, or the text a transform runs over.
local F = require "fuzzlib"
require "icu.ustring"
local us = icu.ustring
local T = require "icu.transliterator"
local C = require "icu.collator"
local have_t = F.available(T.open, "Null")
local have_c = F.available(C.open, "en")
if not (have_t or have_c) then return nil, "transliterator and collator not built" end
-- A transform whose text grows beyond its bound (256 times its length and
-- 2^20 units) is refused with this error.
F.expected[#F.expected + 1] = "^U_BUFFER_OVERFLOW_ERROR$"

local ids = { "Any-Latin; Latin-ASCII", "Any-Hex", "NFD", "Any-Upper", "Latin-ASCII", "Han-Latin",
              "Any-Title", "[:Cyrillic:] Cyrillic-Latin", "Hex-Any", "NFC" }

-- Transform rules from a program of bytes: each byte adds a statement. ICU's
-- rule parser leaks parts of rules it refuses, so only statements it accepts
-- are made, except nesting beyond the bound (refused before ICU sees it).
local function transform_rules(prog, r)
  local out, vars = {}, 0
  for i = 1, #prog do
    local b = prog:byte(i)
    local kind = b % 9
    local depth = 1 + math.floor(b / 9) % 28
    if kind == 0 then
      vars = vars + 1
      out[#out + 1] = ("$v%d = [a-%s];"):format(vars, string.char(98 + b % 25))
    elseif kind == 1 and vars > 0 then
      local a, c = 1 + b % vars, 1 + (b * 7) % vars
      vars = vars + 1
      out[#out + 1] = ("$v%d = [$v%d $v%d];"):format(vars, a, c)
    elseif kind == 2 and vars > 0 then
      out[#out + 1] = ("$v%d > '%d';"):format(1 + b % vars, b % 10)
    elseif kind == 3 then
      out[#out + 1] = ("("):rep(depth) .. "a" .. (")"):rep(depth) .. " > b;"
    elseif kind == 4 then
      out[#out + 1] = ("(a"):rep(depth) .. (")*"):rep(depth) .. " > x;"
    elseif kind == 5 then
      out[#out + 1] = ("["):rep(1 + depth % 4) .. "a-z" .. ("]"):rep(1 + depth % 4) .. " { n > N;"
    elseif kind == 6 then
      out[#out + 1] = ("([a-c]) d > $1 $1;")
    elseif kind == 7 then
      out[#out + 1] = r.choice { "::NFD;", "::Any-Upper;", "x } y > z;", "e > ee | f;", "'(' > '[';" }
    else
      -- beyond the bounds: refused before ICU parses it
      out[#out + 1] = ("("):rep(101 + depth) .. "a" .. (")"):rep(101 + depth) .. " > b;"
    end
  end
  return table.concat(out, "\n")
end

-- Collation rules from a program of bytes: resets, relations of every
-- strength, starred lists and ranges, escapes, options.
local function collation_rules(prog)
  local out = {}
  local ops = { "<", "<<", "<<<", "=", "<*", "<<*", "<<<*", "=*" }
  for i = 1, #prog do
    local b = prog:byte(i)
    local kind = b % 8
    local c = string.char(98 + b % 25)
    local d = string.char(97 + (b * 7) % 26)
    if kind == 0 then
      out[#out + 1] = "&" .. c .. "<" .. d
    elseif kind == 1 then
      local n = 1 + b % 3
      out[#out + 1] = "&[before " .. n .. "]" .. c .. ("<"):rep(n) .. d
    elseif kind == 2 then
      out[#out + 1] = ops[1 + b % 4] .. c .. string.char(97 + (b * 3) % 26)
    elseif kind == 3 then
      out[#out + 1] = ops[5 + b % 4] .. "a-" .. c
    elseif kind == 4 then
      out[#out + 1] = "<\\u" .. ("%04X"):format(0x4E00 + b * 17)
    elseif kind == 5 then
      out[#out + 1] = "<'" .. c .. "'|" .. c
    elseif kind == 6 then
      out[#out + 1] = "<" .. c .. "/" .. c
    else
      out[#out + 1] = "&a<" .. c
    end
  end
  if out[1] and out[1]:sub(1, 1) ~= "&" then table.insert(out, 1, "&a") end
  return table.concat(out)
end

return function(input)
  local ctl, a, b = F.parts(input, 3)
  local r = F.reader(ctl)
  local mode = r.byte() % 3
  if mode == 0 and have_t then
    local rules = transform_rules(b, r)
    if r.bool() then rules = F.ustring(rules, false) end
    local t, err, line, offset = T.openrules("fuzz", rules, r.bool())
    F.check(t or (type(err) == "string" and line and offset), "openrules failure form")
    if t then
      local ok, out = F.try(t, a)
      F.check(not ok or type(out) == "string", "rules result type")
    end
  elseif mode == 1 and have_c then
    local rules = collation_rules(b)
    if r.bool() then rules = F.ustring(rules, false) end
    local c, err, line, offset = C.openrules(rules)
    F.check(c or (type(err) == "string" and line and offset), "collation openrules failure form")
    if c then
      C.compare(c, a, b)
      C.sortkey(c, a)
    end
  elseif have_t then
    -- a long text: through a transform by id, and through rules that read
    -- context and copy segments
    local text = r.bool() and F.ustring(b, r.bool()) or b
    local t = T.open(r.choice(ids), r.bool())
    if t then
      local ok, out = F.try(t, text)
      F.check(not ok or us.isustring(out) == us.isustring(text), "transliterate result type")
    end
    local custom = T.openrules("fuzz", r.choice {
      "a { b > x; b } c > y; ([a-c]) d > $1 $1;", "::NFD; [:Mn:] > ; ::NFC;", "x > yy; y > |z;",
      "(a)* > x; ::Null; (a)* > x; ::Null; (a)* > x; ::Null; (a)* > x;",
    })
    if custom then F.try(custom, text) end
  end
end
