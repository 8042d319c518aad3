-- icu.normalizer.
return function(W, add)
  local nz = icu.normalizer
  if not (nz and type(nz.normalize) == "function" and W.available(nz.normalize, W.u"a", 2)) then return end
  local u = W.u
  add("normalizer", function()
    local out = {}
    local texts = { u"é", u"e\204\129", u"ﬁ", u"Å", u"한국어", icu.ustring.fromraw("\0\216a\0"), icu.ustring.empty,
      icu.ustring.rep(u"e\204\129\204\163", 500) }
    local modes = {}
    for k, v in pairs(nz) do if type(v) == "number" then modes[#modes + 1] = v end end
    table.sort(modes)
    for _, t in ipairs(texts) do
      for _, m in ipairs(modes) do
        out[#out + 1] = W.try(nz.normalize, t, m)
        out[#out + 1] = W.try(nz.quickcheck, t, m)
        out[#out + 1] = W.try(nz.isnormalized, t, m)
        out[#out + 1] = W.try(nz.concat, t, u"\204\129", m)
      end
      for _, o in ipairs { 0, 0x1000, 0x8000, 0x10000 } do
        out[#out + 1] = W.digest(W.try(nz.equals, t, u"é", o), W.try(nz.lessthan, t, u"é", o),
          W.try(nz.lessorequal, t, u"é", o))
      end
    end
    if nz.nfkccf then
      -- the forms by name, over both string types
      local strings = { "é", "e\204\129", "ﬁ", "Straße", "\255e\204\129", "", ("e\204\129\204\163"):rep(500) }
      for _, t in ipairs(texts) do strings[#strings + 1] = t end
      for _, t in ipairs(strings) do
        for _, f in ipairs { "nfc", "nfd", "nfkc", "nfkd", "nfkccf" } do
          out[#out + 1] = W.digest(W.try(nz[f], t), W.try(nz.check, t, f))
        end
      end
      out[#out + 1] = W.try(nz.check, "x", "fcd")
    end
    out[#out + 1] = W.try(nz.normalize, "x", 2)
    out[#out + 1] = W.try(nz.normalize, u"x", 12345)
    out[#out + 1] = W.try(nz.normalize, u"x", "x")
    return table.concat(out, ";")
  end)
end
