-- ufile reading of random file contents, in several encodings, with every
-- read format.
local unpack = table.unpack or unpack
local F = require "fuzzlib"
require "icu.ustring"
require "icu.ufile"
local us, uf = icu.ustring, icu.ufile
if not F.available(uf.open, "/nonexistent/file") then return nil, "ufile not built" end

return function(input)
  local ctl, contents = F.parts(input, 2)
  local r = F.reader(ctl)
  F.write_file(uw_tmpname, contents)
  local enc = r.choice { nil, "utf-8", "utf-16le", "utf-16be", "utf-32", "latin1", "shift_jis", "gb18030", "iso-2022-jp", "scsu", "bocu-1" }
  local loc = r.choice { nil, "de_DE", "ar_EG", "" }
  local f = uf.open(uw_tmpname, "r", enc, loc)
  if not f then return end
  for _ = 1, 1 + r.byte() % 6 do
    local formats = {}
    for i = 1, r.byte() % 5 do
      formats[i] = r.choice { "*l", "*a", "*n", 0, 1, 2, 255, 256, 257, 1000, -1, 2 ^ 31, "*line", "x", "*" }
    end
    local res = { pcall(uf.read, f, unpack(formats)) }
    if res[1] then
      for i = 2, #res do
        local v = res[i]
        F.check(v == nil or type(v) == "number" or us.isustring(v), "read result type")
      end
    end
    if r.byte() % 5 == 0 then uf.rewind(f) end
  end
  local lines = 0
  for l in f:lines() do
    lines = lines + 1
    if lines > 5000 then break end
  end
  if r.bool() then uf.close(f) end
end
