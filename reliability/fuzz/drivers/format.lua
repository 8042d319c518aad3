-- Both format functions: random directives and arguments of every type.
local unpack = table.unpack or unpack
local F = require "fuzzlib"
require "icu.ustring"
require "icu.utf8"
local us, u8 = icu.ustring, icu.utf8
local have_us = F.available(us.format, us.empty)
local have_u8 = F.available(u8.format, "")
if not (have_us or have_u8) then return nil, "format functions not built" end

return function(input)
  local ctl, fmt, text = F.parts(input, 3)
  local r = F.reader(ctl)
  local n = r.byte() % 12
  local args_us, args_u8 = {}, {}
  for i = 1, n do
    local k = r.byte() % 5
    if k <= 2 then
      local v = r.double()
      args_us[i], args_u8[i] = v, v
    elseif k == 3 then
      local s = text:sub(r.byte() % (#text + 1) + 1, r.byte() % (#text + 1) + 1)
      if r.bool() then s = s:rep(r.byte()) end
      args_us[i], args_u8[i] = F.ustring(s, r.bool()), s
    else
      args_us[i], args_u8[i] = r.choice { true, {}, "str", nil }, r.choice { true, {}, 12, nil }
    end
  end
  if have_us then
    local ok, res = pcall(us.format, F.ustring(fmt, r.bool()), unpack(args_us, 1, n))
    if ok then F.check(us.isustring(res), "ustring format result type") end
  end
  if have_u8 then
    local ok, res = pcall(u8.format, fmt, unpack(args_u8, 1, n))
    if ok then F.check(type(res) == "string", "utf8 format result type") end
  end
end
