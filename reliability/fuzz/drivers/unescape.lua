-- unescape of both modules; where both succeed they give the same text.
local F = require "fuzzlib"
require "icu.ustring"
require "icu.utf8"
local us, u8 = icu.ustring, icu.utf8
local have_u8 = F.available(u8.unescape, "")

return function(input)
  local u = us.unescape(input)
  F.check(us.isustring(u), "unescape result type")
  if have_u8 then
    local s = u8.unescape(input)
    if s then
      local back = us.decode(s)
      F.check(back == u, "the two unescapes disagree")
    end
  end
  -- escapes built from the input, so that long and supplementary forms occur
  local built = input:gsub("[%z\1-\255]", function(c)
    local b = c:byte()
    if b % 4 == 0 then return ("\\u%04x"):format(b * 257) end
    if b % 4 == 1 then return ("\\U%08x"):format(b * 4099) end
    if b % 4 == 2 then return ("\\x{%x}"):format(b * 4321) end
    return c
  end)
  us.unescape(built)
  if have_u8 then u8.unescape(built) end
end
