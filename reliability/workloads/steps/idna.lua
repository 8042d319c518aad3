-- icu.idna.
return function(W, add)
  local idna = icu.idna
  if not (idna and W.available(idna.toascii, W.u"a", 0)) then return end
  local u = W.u
  add("idna", function()
    local out = {}
    local names = { u"bücher", u"xn--bcher-kva", u"münchen.de", u"xn--mnchen-3ya.de", u"a_b", u("x"):rep(70),
      u"日本語.jp", u"", u"..", icu.ustring.fromraw("\0\216"), u"ex ample.com", u"xn--", u(("ab."):rep(100)) }
    for _, n in ipairs(names) do
      for _, o in ipairs { 0, 1, 2, 3 } do
        out[#out + 1] = W.try(idna.toascii, n, o)
        out[#out + 1] = W.try(idna.tounicode, n, o)
        out[#out + 1] = W.try(idna.idntoascii, n, o)
        out[#out + 1] = W.try(idna.idntounicode, n, o)
        out[#out + 1] = W.digest(W.try(idna.equals, n, u"xn--bcher-kva", o), W.try(idna.lessthan, n, u"b", o),
          W.try(idna.lessorequal, n, n, o))
      end
    end
    out[#out + 1] = W.try(idna.toascii, "x", 0)
    return table.concat(out, ";")
  end)
end
