-- The chunk loaders on random sources: compiled only, never run.
local F = require "fuzzlib"
require "icu.utf8"
local u8 = icu.utf8
if not F.available(u8.loadstring, "") then return nil, "chunk loaders not built" end
local dumped = string.dump(function(a) return a end)

return function(input)
  local ctl, src = F.parts(input, 2)
  local r = F.reader(ctl)
  local kind = r.byte() % 6
  -- precompiled chunks come only from string.dump (cut short at random):
  -- Lua 5.1's own undumper is not made for hostile bytecode
  if src:find("\27", 1, true) then src = src:gsub("\27", "") end
  if kind == 1 then src = u8.bom .. src
  elseif kind == 2 then src = "#" .. src
  elseif kind == 3 then src = u8.bom .. "#!" .. src
  elseif kind == 4 then src = dumped:sub(1, r.byte() % (#dumped + 1) + 1)
  elseif kind == 5 then src = r.choice { "", "\239", "\239\187", "#" } .. "\n" .. dumped end
  local f = u8.loadstring(src, r.bool() and "=name" or nil)
  F.check(f == nil or type(f) == "function", "loadstring result")
  F.write_file(uw_tmpname, src)
  local g, err = u8.loadfile(uw_tmpname)
  F.check(g == nil and type(err) == "string" or type(g) == "function", "loadfile result")
end
