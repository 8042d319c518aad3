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

-- next and previous of kind at every position (and around both ends) against
-- the boundaries of the loop of positions, in one pass.
local function cursors(s, len, kind, locale)
  local list = { 1 }
  for i, j in seg.spans(s, kind, locale) do
    F.check(i == list[#list], "spans do not follow one another")
    list[#list + 1] = j + 1
  end
  F.check(list[#list] == len + 1, "spans do not reach the end")
  local k = 1 -- list[k] is the first boundary >= i
  for i = -1, len + 2 do
    while list[k] and list[k] < i do k = k + 1 end
    local after = list[k]
    if after == i then after = list[k + 1] end
    local before = list[k - 1]
    F.check(seg.next(s, i, kind, locale) == after, "next differs from the boundaries")
    F.check(seg.previous(s, i, kind, locale) == before, "previous differs from the boundaries")
  end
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
    cursors(s, len, "grapheme", locale)
    cursors(s, len, r.choice { "word", "sentence", "line" }, locale)
    F.check(#(ustring and us.toraw(seg.reverse(s)) or seg.reverse(s)) == #(ustring and us.toraw(s) or s),
      "reverse changes the length")
    local width = r.byte() % 50
    F.check(seg.width(seg.pad(s, width, r.choice { "left", "right", "center" })) == math.max(width, seg.width(s)),
      "pad misses its width")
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
