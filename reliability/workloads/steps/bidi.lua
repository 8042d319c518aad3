-- icu.bidi: every function over both string types, on mixed texts of
-- Arabic, Hebrew, English, numbers, brackets, controls and ill-formed UTF-8,
-- a paragraph of very many brackets, and argument errors.
return function(W, add)
  local bidi = icu.bidi
  if not (bidi and W.available(bidi.levels, "a")) then return end
  local u = W.u
  local texts = {
    "abc \215\144\215\145\215\146 123 def",
    "\216\179\217\132\216\167\217\133 123 abc, \217\133\216\177\216\173\216\168\216\167",
    "\215\148\215\164\215\146\215\153\215\169\215\148 (\215\145\215\151\215\147\215\168 12) [3].",
    "a\226\128\171b c\226\128\172d \226\129\167\215\144 1\226\129\169 e\226\128\143",
    "bad \255\226\130 \215\144 utf8\r\n\215\145 second\n12",
    "",
    ("a (\215\144) "):rep(40),
  }
  for _, t in ipairs(W.texts) do texts[#texts + 1] = t end
  -- Long texts only through functions that make few values (the
  -- allocation-failure run repeats a step once per allocation).
  for ti, text in ipairs(texts) do
    local long = #text > 200
    add("bidi:" .. ti, function()
      local out = {}
      for _, s in ipairs { text, u(text) } do
        out[#out + 1] = W.digest(bidi.direction(s), bidi.reorder(s), bidi.reorder(s, "rtl", "shape nocontrols digits"))
        out[#out + 1] = W.digest(bidi.shape(s), bidi.shape(s, "unshape digits"))
        out[#out + 1] = W.digest(bidi.wrap(s, long and 40 or 7, nil, "ar"))
        if not long then
          for _, dir in ipairs { "auto", "ltr", "rtl" } do
            out[#out + 1] = W.digest(bidi.levels(s, dir))
            out[#out + 1] = W.digest(bidi.runs(s, dir))
            out[#out + 1] = W.digest(bidi.tovisual(s, 3, dir), bidi.tological(s, -2, dir))
          end
        end
      end
      return table.concat(out, ";")
    end)
  end

  add("bidi.brackets", function()
    -- More opening brackets than a paragraph is resolved with at once.
    local s = "\215\144" .. ("(a[b"):rep(300)
    local levels, para = bidi.levels(s)
    return W.digest(#levels, para, levels[600], #bidi.reorder(s), #bidi.runs(u(s)), bidi.tovisual(s, 900))
  end)

  add("bidi.errors", function()
    local out = {}
    out[#out + 1] = W.try(bidi.levels, {})
    out[#out + 1] = W.try(bidi.runs, "a", "up")
    out[#out + 1] = W.try(bidi.reorder, "a", nil, "shape sideways")
    out[#out + 1] = W.try(bidi.shape, u"a", 1)
    out[#out + 1] = W.try(bidi.wrap, "a", 0)
    out[#out + 1] = W.try(bidi.tovisual, "a", "x")
    out[#out + 1] = W.try(bidi.tological, u"a", 0 / 0)
    return table.concat(out, ";")
  end)
end
