-- Pattern functions of both families: random patterns, subjects, inits and
-- replacements, malformed UTF-8 and lone surrogates included. For a
-- well-formed subject and pattern both families must report the same
-- positions, since both count UTF-16 code units.
local F = require "fuzzlib"
require "icu.ustring"
require "icu.utf8"
local us, u8 = icu.ustring, icu.utf8
local have_us = F.available(us.find, us.empty, us.empty)
local have_u8 = F.available(u8.find, "", "")
if not (have_us or have_u8) then return nil, "pattern functions not built" end

local function check_range(len, s, e, what)
  if s then
    F.check(type(s) == "number" and type(e) == "number", what, "positions are not numbers")
    F.check(s >= 1 and s <= len + 1 and e >= s - 1 and e <= len, what, "range out of bounds", s, e, len)
  end
end

local function run_family(lib, wrap, isstr, subject, pattern, repl, init, limit, r)
  local S, P = wrap(subject), wrap(pattern)
  -- an upper bound of the UTF-16 length for UTF-8 subjects (one unit per byte at most)
  local len = isstr and #S or #us.toraw(S) / 2
  local ok, s, e = pcall(lib.find, S, P, init)
  if ok then check_range(len, s, e, "find") end
  local res = { find = ok and { s, e } or false }
  local ok2, m = pcall(lib.match, S, P, init)
  res.match = ok2 and m or false
  local n = 0
  pcall(function()
    for a in lib.gmatch(S, P) do
      n = n + 1
      if n > 5000 then break end
    end
  end)
  local R
  local kind = r.byte() % 4
  if kind == 0 then R = wrap(repl)
  elseif kind == 1 then R = { [wrap(repl)] = wrap("T") }
  elseif kind == 2 then R = function(...) if select("#", ...) % 2 == 0 then return nil end return (...) end
  else R = function() return wrap(repl) end end
  local ok3, out, count = pcall(lib.gsub, S, P, R, limit)
  if ok3 then
    F.check(type(count) == "number" and count >= 0 and count <= len + 1, "gsub count", count, len)
    if isstr then F.check(type(out) == "string", "gsub result type") else F.check(us.isustring(out), "gsub result type") end
  end
  return res
end

return function(input)
  local ctl, pattern, subject, repl = F.parts(input, 4)
  local r = F.reader(ctl)
  local init = r.bool() and r.int(#subject + 4) or nil
  local limit = r.bool() and r.int(#subject + 4) or nil
  local mode = r.byte()
  if mode % 16 == 0 then
    -- very many pattern items: the matcher's recursion must be bounded
    pattern = pattern:rep(1 + r.byte() * 40)
  end
  local raw = mode % 3 == 1
  local a, b
  if have_us then
    a = run_family(us, function(s) return F.ustring(s, raw) end, false, subject, pattern, repl, init, limit, F.reader(ctl))
  end
  if have_u8 then
    b = run_family(u8, function(s) return s end, true, subject, pattern, repl, init, limit, F.reader(ctl))
  end
  -- Differential check on well-formed text (decode then encode is the identity).
  if a and b and not raw and init == nil then
    local function wellformed(s) local u = us.decode(s) return u and us.encode(u) == s end
    if wellformed(subject) and wellformed(pattern) and a.find and b.find then
      F.check(a.find[1] == b.find[1] and a.find[2] == b.find[2], "families disagree on find",
        a.find[1], a.find[2], b.find[1], b.find[2])
    end
  end
end
