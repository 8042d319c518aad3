-- icu.collator.
return function(W, add)
  local col = icu.collator
  if not (col and W.available(col.open, "en")) then return end
  local u = W.u
  for li, loc in ipairs { "en", "de", "sv", "", "root", "zz_ZZ", "ja@collation=unihan" } do
  add("collator:" .. li, function()
    local out = {}
    local words = { u"a", u"B", u"ä", u"z", u"Straße", u"strasse", u"😀", icu.ustring.empty, u"10", u"9" }
    do
      local c, err = col.open(loc)
      if not c then
        out[#out + 1] = W.digest(c, err)
      else
        for _, s in ipairs { col.PRIMARY, col.TERTIARY, col.IDENTICAL, 99 } do
          W.check(col.strength(c, s) == c)
          out[#out + 1] = W.digest(col.strength(c))
          for _, a in ipairs(words) do
            for _, b in ipairs(words) do
              out[#out + 1] = W.digest(col.equals(c, a, b), col.lessthan(c, a, b), c:lessorequal(a, b))
            end
          end
        end
      end
    end
    if li > 1 then return table.concat(out, ";") end
    local c = col.open("en")
    out[#out + 1] = W.try(col.equals, c, "a", u"a")
    out[#out + 1] = W.try(col.lessthan, u"a", u"a", u"a")
    out[#out + 1] = W.try(col.strength, c, nil)
    out[#out + 1] = W.try(col.open, {})
    out[#out + 1] = W.digest(tostring(c):sub(1, 14))
    return table.concat(out, ";")
  end)
  end
end
