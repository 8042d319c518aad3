-- icu.bidi on random text of both types: one level per character, runs that
-- tile the text in order of their levels, reorder as long as the text (or
-- shorter without controls), tovisual and tological inverse to each other,
-- wrap lines of the text's type.
local F = require "fuzzlib"
require "icu.ustring"
local us = icu.ustring
local bidi = require "icu.bidi"
if not F.available(bidi.levels, "") then return nil, "icu.bidi not built" end

return function(input)
  local ctl, a, b = F.parts(input, 3)
  local r = F.reader(ctl)
  local dir = r.choice { nil, "ltr", "rtl", "auto" }
  local options = r.choice { nil, "shape", "nocontrols", "digits", "shape,nocontrols digits", b }
  for _, s in ipairs { a, F.ustring(a, r.bool()) } do
    local ustring = type(s) ~= "string"
    local len = ustring and #us.toraw(s) / 2 or #s
    local levels, para = bidi.levels(s, dir)
    F.check(levels, "levels failed", para)
    local runs = bidi.runs(s, dir)
    F.check(runs, "runs failed")
    local covered = 0
    for _, run in ipairs(runs) do
      F.check(run[1] >= 1 and run[2] <= len and run[1] <= run[2], "run outside the text")
      covered = covered + run[2] - run[1] + 1
    end
    F.check(covered == len, "runs do not tile the text")
    local plain = bidi.reorder(s, dir)
    F.check(type(plain) == type(s), "reorder of another type")
    local shown = ustring and #us.toraw(plain) / 2 or #plain
    if not ustring then
      -- ill-formed bytes are shown as U+FFFD
      F.check(shown >= len, "reorder lost bytes")
    else
      F.check(shown == len, "reorder changed the length")
    end
    pcall(bidi.reorder, s, dir, options)
    pcall(bidi.shape, s, r.choice { nil, "digits", "unshape", "unshape digits", b })
    for _ = 1, 4 do
      local i = r.byte() % (len + 2)
      local v = bidi.tovisual(s, i, dir)
      if i >= 1 and i <= len then
        F.check(v and v >= 1 and v <= shown, "tovisual outside the display", i, v)
        local back = bidi.tological(s, v, dir)
        F.check(back and back <= i, "tological not inverse", i, v, back)
        F.check(bidi.tovisual(s, back, dir) == v, "tovisual of tological differs", i, v, back)
      else
        F.check(v == nil, "tovisual outside the text gave a position")
      end
    end
    local lines = bidi.wrap(s, r.byte() % 40 + 1, dir, r.choice { nil, "ar", "he", "", b })
    if lines then
      for _, line in ipairs(lines) do F.check(type(line) == type(s), "wrap line of another type") end
    end
    pcall(bidi.wrap, s, r.int(10), b)
    pcall(bidi.tovisual, s, r.int(len + 2), b)
    pcall(bidi.tological, s, r.int(len + 2))
  end
end
