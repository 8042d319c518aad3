-- icu.ustring conversions and string functions on random bytes and code
-- units, and icu.convert between random encodings.
local unpack = table.unpack or unpack
local F = require "fuzzlib"
require "icu"
require "icu.ustring"
local us = icu.ustring
local encodings = { "utf-8", "utf-16le", "utf-16be", "utf-32", "latin1", "shift_jis", "euc-kr", "gb18030",
  "iso-2022-jp", "scsu", "bocu-1", "utf-7", "cesu-8", "ibm-37", "windows-1252", "x-mac-roman", "no-such" }

return function(input)
  local ctl, a, b = F.parts(input, 3)
  local r = F.reader(ctl)
  local enc = r.choice(encodings)
  local u = us.decode(a, enc)
  if u then
    local ok, bytes = pcall(us.encode, u, r.choice(encodings))
    if ok then F.check(type(bytes) == "string", "encode result") end
  end
  icu.convert(a, r.choice(encodings), r.choice(encodings))
  local v = F.ustring(a, r.bool())
  local w = F.ustring(b, r.bool())
  local n = #us.toraw(v) / 2
  F.check(us.fromraw(us.toraw(v)) == v, "raw round trip")
  F.check(#v <= n, "len above the code units")
  local rv = us.reverse(v)
  F.check(rv == nil or #us.toraw(rv) == 2 * n, "reverse changed the length")
  for _ = 1, 4 do
    local i, j = r.int(n + 3), r.int(n + 3)
    local sub = us.sub(v, i, j)
    F.check(#us.toraw(sub) <= 2 * n, "sub too long")
    pcall(us.codepoint, v, i, j)
  end
  us.upper(v, r.choice { nil, "tr", "", "lt", "el", a })
  us.lower(v, r.choice { nil, "tr", "", "lt", "az" })
  pcall(us.rep, v, math.min(r.int(30), 64))
  us.lessthan(v, w, r.bool())
  us.lessorequal(v, w, r.bool())
  F.check(us.equals(v, v, r.bool()), "a ustring differs from itself")
  local c = v .. w
  F.check(#us.toraw(c) == #us.toraw(v) + #us.toraw(w), "concatenation length")
  local _ = v < w, v <= w
  local cps = {}
  for i = 1, r.byte() % 8 do cps[i] = r.int(0x110010) end
  pcall(us.char, unpack(cps))
  local t = {}
  for i = 1, r.byte() % 6 do t[i] = r.bool() and v or w end
  us.tconcat(t, r.bool() and w or nil)
  pcall(us.encode, v)
end
