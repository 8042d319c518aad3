-- icu.utf8 string functions on malformed input and random positions.
local unpack = table.unpack or unpack
local F = require "fuzzlib"
require "icu.utf8"
local u8 = icu.utf8
if not F.available(u8.len, "") then return nil, "icu.utf8 not built" end

return function(input)
  local ctl, s, t = F.parts(input, 3)
  local r = F.reader(ctl)
  local n = #s
  local len = u8.len(s)
  F.check(len >= 0 and len <= n, "len out of range")
  local rev = u8.reverse(s)
  F.check(#rev == n, "reverse changed the length")
  for _ = 1, 4 do
    local i, j = r.int(n + 3), r.int(n + 3)
    local ok, sub = pcall(u8.sub, s, i, j)
    if ok then F.check(type(sub) == "string" and #sub <= n, "sub result") end
    pcall(u8.codepoint, s, i, j)
  end
  pcall(u8.rep, s, r.byte() % 20)
  pcall(u8.upper, s, r.choice { nil, "tr", "", "lt", "el", s })
  pcall(u8.lower, s, r.choice { nil, "tr", "", "lt", "az" })
  pcall(u8.lessthan, s, t)
  pcall(u8.lessorequal, s, t)
  local eq = u8.equals(s, s)
  F.check(eq == true, "a string differs from itself")
  local cps = {}
  for i = 1, r.byte() % 8 do cps[i] = r.int(0x110010) end
  pcall(u8.char, unpack(cps))
  pcall(u8.unescape, s)
end
