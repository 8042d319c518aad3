-- Regex compile, matching, replace templates and split on random patterns.
local F = require "fuzzlib"
require "icu.ustring"
require "icu.regex"
local us, re = icu.ustring, icu.regex
if not F.available(re.compile, "a") then return nil, "regex not built" end

return function(input)
  local ctl, pattern, subject, repl = F.parts(input, 4)
  local r = F.reader(ctl)
  local flags = r.bool() and r.choice { "i", "x", "s", "m", "w", "ixsmw", "q" } or (r.byte() * 3) % 1024
  local P = r.bool() and F.ustring(pattern, r.bool()) or pattern
  local ok, rx = pcall(re.compile, P, flags)
  if not ok or not rx then return end
  local S = F.ustring(subject, r.bool())
  local len = #us.toraw(S) / 2
  pcall(re.decompile, rx)
  local okm, m = pcall(re.match, rx, S, r.bool() and r.int(len + 2) or nil)
  if okm and m then
    F.check(m.start >= 1 and m.stop >= m.start - 1 and m.stop <= len, "match range", m.start, m.stop, len)
  end
  local count = 0
  pcall(function()
    for mm in re.gmatch(rx, S) do
      count = count + 1
      if count > 2000 or r.byte() == 7 then break end
    end
  end)
  local kind = r.byte() % 5
  local R
  if kind == 0 then R = F.ustring(repl, r.bool())
  elseif kind == 1 then R = F.ustring("$" .. repl)
  elseif kind == 2 then R = function(mt) return mt[r.byte() % 3] and mt.value or nil end
  elseif kind == 3 then R = setmetatable({}, { __index = function(_, k) return k end })
  else
    -- a replacement function that drives the same regex meanwhile
    R = function()
      pcall(re.text, rx, F.ustring(repl))
      pcall(re.find, rx)
      collectgarbage()
      return nil
    end
  end
  local okr, out = pcall(re.replace, rx, S, R)
  if okr then F.check(us.isustring(out), "replace result type") end
  local oks, parts = pcall(re.split, rx, S, r.bool() and r.int(len + 2) or nil)
  if oks then F.check(type(parts) == "table" and #parts >= 1, "split result") end
  -- stepwise operations with random positions
  pcall(re.text, rx, S)
  for _ = 1, r.byte() % 8 do
    local op = r.byte() % 9
    if op == 0 then pcall(re.bounds, rx, r.int(len + 2), r.int(len + 2))
    elseif op == 1 then pcall(re.find, rx, r.bool() and r.int(len + 2) or nil)
    elseif op == 2 then pcall(re.reset, rx, r.int(len + 2))
    elseif op == 3 then pcall(re.value, rx, r.int(12))
    elseif op == 4 then pcall(re.range, rx, r.int(12))
    elseif op == 5 then pcall(re.matches, rx, r.bool() and r.int(len + 2) or nil)
    elseif op == 6 then pcall(re.lookingat, rx, r.bool() and r.int(len + 2) or nil)
    elseif op == 7 then pcall(re.transparentbounds, rx, r.bool())
    else pcall(re.anchoringbounds, rx, r.bool()) end
  end
  pcall(re.escape, r.bool() and subject or S)
end
