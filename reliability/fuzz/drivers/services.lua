-- Collator, normalizer, IDNA and stringprep on random ustrings.
local F = require "fuzzlib"
require "icu.ustring"
local us = icu.ustring
local col = require "icu.collator"
local nz = require "icu.normalizer"
local idna = require "icu.idna"
local sp = require "icu.stringprep"
local have_col = F.available(col.open, "en")
local have_nz = type(nz.normalize) == "function" and F.available(nz.normalize, us.empty, 2)
local have_idna = F.available(idna.toascii, us.empty, 0)
local have_sp = F.available(sp.openbytype, 0)
if not (have_col or have_nz or have_idna or have_sp) then return nil, "text services not built" end

return function(input)
  local ctl, a, b = F.parts(input, 3)
  local r = F.reader(ctl)
  local u, v = F.ustring(a, r.bool()), F.ustring(b, r.bool())
  if have_col then
    local c = col.open(r.choice { "en", "de", "sv", "ja", "", "root", a })
    if c then
      pcall(col.strength, c, r.int(20))
      col.equals(c, u, v)
      col.lessthan(c, u, v)
      col.lessorequal(c, v, u)
    end
  end
  if have_nz then
    local mode, opt = r.int(8), r.int(0x20000)
    pcall(nz.normalize, u, mode, opt)
    pcall(nz.quickcheck, u, mode, opt)
    pcall(nz.isnormalized, u, mode)
    pcall(nz.concat, u, v, mode, opt)
    pcall(nz.equals, u, v, opt)
    pcall(nz.lessthan, u, v, opt)
    if nz.nfkccf then
      -- the forms by name: a check agrees with the normalization, for both types
      local f = r.choice { "nfc", "nfd", "nfkc", "nfkd", "nfkccf" }
      for _, t in ipairs { u, a } do
        local n = nz[f](t)
        F.check(n ~= nil and nz.check(t, f) == (n == t) and nz.check(n, f), "check disagrees with " .. f)
      end
      -- a Lua string gives what the ustring decoded from it gives
      F.check(nz[f](a) == us.encode(nz[f](us.decode(a))), f .. " differs between the string types")
    end
  end
  if have_idna then
    local opt = r.int(4)
    pcall(idna.toascii, u, opt)
    pcall(idna.tounicode, u, opt)
    pcall(idna.idntoascii, u, opt)
    pcall(idna.idntounicode, u, opt)
    pcall(idna.equals, u, v, opt)
    pcall(idna.lessthan, u, v, opt)
  end
  if have_sp then
    local p = sp.openbytype(r.int(14))
    if p then
      pcall(sp.prepare, p, u, r.int(2))
      if r.bool() then pcall(sp.close, p) end
      pcall(sp.prepare, p, v)
    end
  end
end
