-- icu.stringprep.
return function(W, add)
  local sp = icu.stringprep
  if not (sp and W.available(sp.openbytype, 0)) then return end
  local u = W.u
  add("stringprep", function()
    local out = {}
    local texts = { u"Example", u"ﬁ", u"a\194\160b", u"\226\128\174x", u"user@Ex", icu.ustring.fromraw("\0\216"),
      icu.ustring.empty, icu.ustring.rep(u"Ab", 2000), u"\243\160\128\129" }
    for t = -1, 14 do
      local p, err = sp.openbytype(t)
      if not p then
        out[#out + 1] = W.digest(p, err)
      else
        for _, s in ipairs(texts) do
          out[#out + 1] = W.try(sp.prepare, p, s)
          out[#out + 1] = W.try(sp.prepare, p, s, 1)
        end
        W.try(sp.close, p)
        out[#out + 1] = W.try(sp.prepare, p, u"x")
      end
    end
    out[#out + 1] = W.digest(sp.open("/nonexistent", "none"))
    out[#out + 1] = W.try(sp.openbytype, "x")
    out[#out + 1] = W.try(sp.prepare, "x", u"x")
    return table.concat(out, ";")
  end)
end
