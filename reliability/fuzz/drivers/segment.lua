-- icu.segment on random text of both types: the pieces of every loop tile
-- the text, widths add up over clusters, truncate and wrap keep their limits.
local F = require "fuzzlib"
require "icu.ustring"
local us = icu.ustring
local seg = require "icu.segment"
if not F.available(seg.len, "") then return nil, "icu.segment not built" end

local function tiles(s, sub, len, step, state)
  local last = 0
  for piece, i, j in step, state do
    F.check(i == last + 1 and j >= i and piece == sub(s, i, j), "pieces do not tile the text")
    last = j
  end
  F.check(last == len, "pieces do not reach the end")
end

return function(input)
  local ctl, a, b = F.parts(input, 3)
  local r = F.reader(ctl)
  local locale = r.choice { nil, "th", "ja", "", "de@lb=strict", b }
  local ambiguous = r.choice { nil, 1, 2 }
  for _, s in ipairs { a, F.ustring(a, r.bool()) } do
    local ustring = type(s) ~= "string"
    local sub, len = ustring and us.sub or string.sub, ustring and #us.toraw(s) / 2 or #s
    for _, name in ipairs { "graphemes", "words", "sentences", "lines" } do tiles(s, sub, len, seg[name](s, locale)) end
    local count, total = 0, 0
    for g in seg.graphemes(s) do
      count = count + 1
      total = total + seg.width(g, ambiguous)
    end
    F.check(count == seg.len(s, locale), "len differs from the loop")
    F.check(total == seg.width(s, ambiguous), "width is not the sum over clusters")
    local columns = r.byte() % 40 + 1
    local tail = r.choice { nil, "…", "..." }
    if tail and ustring then tail = us(tail) end
    local cut = seg.truncate(s, columns, tail, ambiguous)
    F.check(seg.width(cut, ambiguous) <= columns or seg.width(tail or "", ambiguous) > columns,
      "truncate result too wide")
    for _, line in ipairs(seg.wrap(s, columns, locale, ambiguous)) do
      F.check(type(line) == type(s), "wrap line of another type")
      F.check(seg.width(line, ambiguous) <= columns or seg.len(line) == 1, "wrap line too wide")
    end
    pcall(seg.wrap, s, r.int(10))
    pcall(seg.truncate, s, r.int(10), b)
  end
end
