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
  if u8.units then
    -- positions convert both ways, and codes reads what byteindex finds
    local units = u8.units(s)
    F.check(units >= len and units <= 2 * n, "units out of range")
    F.check(u8.byteindex(s, units + 1) == n + 1 and u8.unitindex(s, n + 1) == units + 1, "end positions")
    for _ = 1, 4 do
      local i = r.int(2 * units + 6) - units - 3
      local b = u8.byteindex(s, i)
      if b then F.check(b >= 1 and b <= n + 1 and u8.byteindex(s, u8.unitindex(s, b)) == b, "byteindex round trip") end
      local j = r.int(2 * n + 6) - n - 3
      local p = u8.unitindex(s, j)
      if p then F.check(p >= 1 and p <= units + 1, "unitindex out of range") end
    end
    local k, last = 0, 0
    for p, _, b in u8.codes(s) do
      F.check(p > last and u8.byteindex(s, p) == b, "codes position")
      last, k = p, k + 1
    end
    F.check(k <= n, "codes gave too many characters")
    local clean = u8.sanitize(s)
    F.check(u8.isvalid(clean) == true, "sanitize left ill-formed bytes")
    local ok, at = u8.isvalid(s)
    F.check(ok == (clean == s) and (ok or (at >= 1 and at <= n)), "isvalid disagrees with sanitize")
  end
end
