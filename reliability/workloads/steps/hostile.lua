-- Hostile texts and rules: long transforms (the gap buffer), rule texts
-- beyond their bounds, long names and runs of combining marks through UTS #46,
-- the spoof checker and sort keys at IDENTICAL strength.
return function(W, add)
  local T, C, I, S = icu.transliterator, icu.collator, icu.idna, icu.spoof
  if not (T and C and I and S and W.available(T.open, "Null") and W.available(I.nametoascii, "a")) then return end
  local u = W.u
  add("hostile texts and rules", function()
    local out = {}
    local long = ("Grüße Москва ß é ([ab]) "):rep(40)
    for _, id in ipairs { "Any-Hex", "Any-Latin; Latin-ASCII", "NFD" } do
      local t = T.open(id)
      out[#out + 1] = W.try(t, long)
      out[#out + 1] = W.try(t, u(long))
    end
    local seg = T.openrules("seg", "([a-z]) > $1 $1; e > ee | f;")
    out[#out + 1] = W.try(seg, long)
    out[#out + 1] = W.try(T.openrules, "deep", ("("):rep(200) .. "a" .. (")"):rep(200) .. " > b;")
    local vars = { "$s0 = [a-z];" }
    for i = 1, 20 do vars[#vars + 1] = ("$s%d = [$s%d $s%d];"):format(i, i - 1, i - 1) end
    out[#out + 1] = W.try(T.openrules, "vars", table.concat(vars, "\n"))
    out[#out + 1] = W.try(C.openrules, ("&a<b"):rep(300))
    out[#out + 1] = W.try(C.openrules, u("&a<*" .. ("a-z"):rep(20)))
    local marks = "a" .. ("\204\129\204\150"):rep(60) .. ".b\195\188cher"
    local ident = C.open("en"):strength(C.IDENTICAL)
    out[#out + 1] = W.try(ident.sortkey, ident, marks)
    out[#out + 1] = W.try(ident.sortkey, ident, u(marks))
    local name = ("b\195\188cher."):rep(300) .. "\215\144"
    for _, f in ipairs { I.nametoascii, I.nametounicode, I.labeltoascii, I.labeltounicode } do
      out[#out + 1] = W.try(f, marks)
      out[#out + 1] = W.try(f, u(marks))
      out[#out + 1] = W.try(f, name)
    end
    out[#out + 1] = W.try(S.skeleton, marks)
    out[#out + 1] = W.try(S.check, u(marks))
    return table.concat(out, ";")
  end)
end
