-- icu.segment: every loop and layout function over both string types, loops
-- interrupted by collections or left before their end, and argument errors.
return function(W, add)
  local seg = icu.segment
  if not (seg and W.available(seg.len, "a")) then return end
  local u = W.u
  local texts = {}
  for _, t in ipairs(W.texts) do texts[#texts + 1] = t end
  for _, t in ipairs { "a\r\nb\n\nc", "👨‍👩‍👧‍👦 🇩🇪 👍🏽 ❤️", "नमस्ते दुनिया", "ภาษาไทยง่ายนิดเดียว", "bad \255\226\130 utf8",
    ("a long line of words to wrap "):rep(12) } do
    texts[#texts + 1] = t
  end

  local function loops(s, locale)
    local out = {}
    for _, name in ipairs { "graphemes", "words", "sentences", "lines" } do
      for piece, i, j, extra in seg[name](s, locale) do out[#out + 1] = W.digest(piece, i, j, extra) end
    end
    if seg.spans then
      for _, kind in ipairs { "grapheme", "word", "sentence", "line" } do
        for i, j, extra in seg.spans(s, kind, locale) do out[#out + 1] = W.digest(i, j, extra) end
      end
    end
    return table.concat(out, ",")
  end

  -- Cursors at every position and around both ends, reversal and padding.
  local function cursors(s, len)
    local out = {}
    if not seg.next then return "" end
    for _, kind in ipairs { "grapheme", "word", "line" } do
      for i = -1, len + 2 do out[#out + 1] = W.digest(seg.next(s, i, kind), seg.previous(s, i, kind)) end
    end
    out[#out + 1] = W.digest(seg.reverse(s), seg.pad(s, 40, "center"), seg.pad(s, 30, "right",
      type(s) == "string" and "-=" or u"-="))
    return table.concat(out, ",")
  end

  -- Long texts only through the functions that make few values (the
  -- allocation-failure run repeats a step once per allocation).
  for ti, text in ipairs(texts) do
    local long = #text > 200
    add("segment:" .. ti, function()
      local out = {}
      for _, s in ipairs { text, u(text) } do
        if not long then
          out[#out + 1] = loops(s)
          out[#out + 1] = loops(s, "th")
        end
        out[#out + 1] = W.digest(seg.len(s), seg.width(s), seg.width(s, 2))
        if not long then out[#out + 1] = cursors(s, type(s) == "string" and #s or #icu.ustring.toraw(s) / 2) end
        out[#out + 1] = W.digest(seg.truncate(s, 7), seg.truncate(s, 7, type(s) == "string" and "…" or u"…"))
        for _, columns in ipairs(long and { 40 } or { 1, 5, 30 }) do
          out[#out + 1] = W.digest(seg.wrap(s, columns, "ja"))
        end
      end
      return table.concat(out, ";")
    end)
  end

  add("segment.lifetimes", function()
    local out = {}
    -- A text only the loop keeps, collections at every step.
    for piece, i, j in seg.words(table.concat { "alpha ", "βeta ", "日本語" }) do
      collectgarbage()
      out[#out + 1] = W.digest(piece, i, j)
    end
    -- Loops left after one step, nested loops of one kind.
    for k = 1, 40 do
      local step, state = seg.lines(u("x y z " .. k), k % 2 == 0 and "ja" or nil)
      out[#out + 1] = W.digest(step(state))
      for g in seg.graphemes("é" .. k) do
        for h in seg.graphemes(g .. "\204\129") do out[#out + 1] = W.digest(h) end
      end
    end
    -- Loops of positions left after one step, holding their copy of the text.
    if seg.spans then
      for k = 1, 20 do
        local step, state = seg.spans(("x y " .. k):rep(50), k % 3 == 0 and "word" or "line", k % 2 == 0 and "th" or nil)
        out[#out + 1] = W.digest(step(state))
      end
      out[#out + 1] = W.try(seg.spans, "a", "graphemes")
      out[#out + 1] = W.try(seg.next, "a", 1, "x")
      out[#out + 1] = W.try(seg.pad, "a", 3, nil, "")
      out[#out + 1] = W.try(seg.pad, "a", 2 ^ 40)
      out[#out + 1] = W.try((seg.graphemes("a")))
    end
    collectgarbage()
    out[#out + 1] = W.try(seg.wrap, "abc", 0)
    out[#out + 1] = W.try(seg.truncate, "abc", 2, u"~")
    out[#out + 1] = W.try(seg.width, {}, 1)
    out[#out + 1] = W.try(seg.graphemes, "a", {})
    return table.concat(out, ";")
  end)
end
