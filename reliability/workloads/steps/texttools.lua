-- icu.transliterator, icu.spoof, icu.char, icu.detect and icu.encodings.
return function(W, add)
  local u = W.u
  local T = icu.transliterator
  if T and W.available(T.open, "Null") then
    add("transliterator", function()
      local out = {}
      -- Every text through the first transform, a few through the others
      -- (opening a transform is slow, and each injection opens them afresh).
      for i, id in ipairs { "Any-Latin; Latin-ASCII", "Any-Hex", "Cyrillic-Latin", "Bogus-Id" } do
        for _, reverse in ipairs { false, true } do
          local t, err = T.open(id, reverse)
          out[#out + 1] = W.digest(t ~= nil, err)
          if t then
            out[#out + 1] = W.digest(t:id(), T.open(id, reverse) == t)
            for k, s in ipairs(W.texts) do
              if i == 1 and not reverse or k <= 3 then
                out[#out + 1] = W.try(T.transliterate, t, s)
                out[#out + 1] = W.try(t, u(s))
              end
            end
          end
        end
      end
      out[#out + 1] = W.try(T.openrules, "x", "a <> b; c > d;")
      out[#out + 1] = W.try(T.openrules, u"x", "a > b; c > ; ]]")
      local r = T.openrules("swap", "a <> b;", true)
      out[#out + 1] = W.try(r, "abba")
      getmetatable(r).__gc(r)
      getmetatable(r).__gc(r)
      out[#out + 1] = W.try(T.transliterate, r, "a")
      out[#out + 1] = W.digest(tostring(r))
      out[#out + 1] = W.digest(#T.ids() > 100)
      out[#out + 1] = W.try(T.open, {})
      return table.concat(out, ";")
    end)
  end

  local S = icu.spoof
  if S and W.available(S.skeleton, "a") then
    add("spoof", function()
      local out = {}
      local names = { "paypal", "pаypal", "Ελλάδα", "東京tokyo", "1٢", "p\255x", ("pаypal "):rep(300) }
      for _, a in ipairs(names) do
        out[#out + 1] = W.try(S.skeleton, a)
        out[#out + 1] = W.try(S.skeleton, u(a))
        for _, level in ipairs { "ascii", "high", "unrestrictive" } do
          out[#out + 1] = W.try(S.check, a, level)
          out[#out + 1] = W.try(S.check, u(a), level)
        end
        for _, b in ipairs(names) do out[#out + 1] = W.try(S.confusable, a, u(b)) end
      end
      out[#out + 1] = W.try(S.check, "a", "strict")
      return table.concat(out, ";")
    end)
  end

  local C = icu.char
  if C and W.available(C.name, 65) then
    add("char", function()
      local out = {}
      for _, cp in ipairs { 0, 0x41, 0xE9, 0x3042, 0x4E00, 0xAC01, 0x1F600, 0xD800, 0xE0080, 0x10FFFF, "😀", u"é", "" } do
        for _, f in ipairs { "name", "category", "script", "block", "age", "numeric" } do
          out[#out + 1] = W.try(C[f], cp)
        end
        out[#out + 1] = W.try(C.property, cp, "East_Asian_Width")
        out[#out + 1] = W.try(C.property, cp, "Alphabetic")
      end
      for _, name in ipairs { "GRINNING FACE", "U+1F600", "LATIN CAPITAL LETTER GHA", "nothing", u"EURO SIGN" } do
        out[#out + 1] = W.try(C.fromname, name)
      end
      out[#out + 1] = W.try(C.property, 65, "Bogus")
      for k = 1, #W.texts - 1 do
        local s = W.texts[k]
        local list = {}
        for cp, pos in C.codepoints(s) do list[#list + 1] = cp .. "@" .. pos end
        for cp, pos in C.codepoints(u(s)) do list[#list + 1] = cp .. "@" .. pos end
        out[#out + 1] = table.concat(list, " ")
      end
      return table.concat(out, ";")
    end)
  end

  if W.available(icu.detect, "a") then
    add("icu.detect", function()
      local out = {}
      for _, case in ipairs { { "日本語のテキストです。東京は日本の首都です。", "shift_jis" },
                              { "Все счастливые семьи похожи друг на друга.", "koi8-r" },
                              { "", "utf-8" }, { "plain ascii", "utf-8" } } do
        local bytes = icu.convert(case[1], "utf-8", case[2])
        for _, n in ipairs { 3, 0, 100 } do out[#out + 1] = W.try(icu.detect, bytes, n) end
      end
      out[#out + 1] = W.digest(#icu.encodings() > 100)
      return table.concat(out, ";")
    end)
  end
end
