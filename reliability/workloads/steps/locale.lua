-- icu.locale: every function, with new and kept formatters, more settings
-- than the formatter cache holds, ustring and string texts, and failures.
return function(W, add)
  local loc = icu.locale
  if not (loc and W.available(loc.number, 1, "", "en")) then return end
  local u = W.u
  add("locale:formats", function()
    local out = {}
    for i, l in ipairs { "de", "en", "fr", "ar", "ja", "ru", "pl", "hi", "de-CH", "sr-Latn", "zz_ZZ", "" } do
      out[#out + 1] = W.try(loc.number, 1234.5 + i, "currency/EUR", l)
      out[#out + 1] = W.try(loc.number, 2 ^ 53, u"group-off", l)
      out[#out + 1] = W.try(loc.parse, loc.number(-42.25, nil, l), l)
      out[#out + 1] = W.try(loc.date, 1700000000, "full", l, "Europe/Berlin")
      out[#out + 1] = W.try(loc.date, 1700000000, u"skeleton:yMMMd", l, "UTC")
      out[#out + 1] = W.try(loc.parsedate, "2024-03-31 03:00", "pattern:yyyy-MM-dd HH:mm", l, "Europe/Berlin")
      out[#out + 1] = W.try(loc.plural, i, l)
      out[#out + 1] = W.try(loc.plural, i + 0.5, u(l), "ordinal")
      out[#out + 1] = W.try(loc.list, { "Anna", u"Ben", "Chris", 4 }, l, "or")
      out[#out + 1] = W.try(loc.relative, -i, "day", l, "short")
      out[#out + 1] = W.try(loc.displayname, "de_CH", l)
    end
    return table.concat(out, ";")
  end)
  add("locale:cache", function()
    local out = {}
    -- More settings than the cache holds, twice over, and a setting too
    -- long to be kept.
    for round = 1, 2 do
      for digits = 1, 40 do
        out[#out + 1] = W.try(loc.number, 2 / 3, "." .. ("0"):rep(digits % 12 + 1), digits % 2 == 0 and "de" or "fr")
      end
      out[#out + 1] = W.try(loc.date, 0, "pattern:" .. ("'x'-"):rep(80) .. "yyyy", "en", "UTC")
      out[#out + 1] = W.digest(round)
    end
    return table.concat(out, ";")
  end)
  add("locale:names", function()
    local out = {}
    out[#out + 1] = W.try(loc.tag, "ja_JP@calendar=japanese")
    out[#out + 1] = W.try(loc.fromtag, u"sr-Latn-RS")
    out[#out + 1] = W.try(loc.fromtag, "de-")
    out[#out + 1] = W.digest(#loc.available() > 100)
    out[#out + 1] = W.try(loc.accept, "fr-CH, fr;q=0.9, en;q=0.8, *;q=0.5", { "en_GB", u"de", "fr-CA" })
    out[#out + 1] = W.try(loc.accept, "en;q=abc", { "en" })
    out[#out + 1] = W.try(loc.accept, u"de", {})
    return table.concat(out, ";")
  end)
  add("locale:hostile names", function()
    -- Names that are refused (they crashed ICU), and well-formed ones that
    -- resolve to other names: spellings, variants, keywords, lost regions.
    local out = {}
    for _, l in ipairs { ("a"):rep(12), "@=", "en@=", ("_"):rep(157), u"@a=", "de-CH-x-n1", "DE_ch_X2", "iw",
                         "zh_TW", "fr_US", "ja-JP-u-ca-japanese-nu-latn", "en@calendar=nonesuch;foo=bar", "xx_YY" } do
      out[#out + 1] = W.try(loc.number, 1234.5, nil, l)
      out[#out + 1] = W.try(loc.date, 1700000000, "full", l, "UTC")
      out[#out + 1] = W.try(loc.plural, 2, l, "ordinal")
      out[#out + 1] = W.try(loc.list, { "a", "b" }, l)
      out[#out + 1] = W.try(loc.relative, 1, "day", l)
      out[#out + 1] = W.try(loc.displayname, l, "en")
      out[#out + 1] = W.try(loc.accept, "de", { l, "de" })
      if type(l) == "string" then
        out[#out + 1] = W.try(icu.utf8.title, "ab cd", l)
        if icu.segment then
          out[#out + 1] = W.try(function() local t = {} for w in icu.segment.words("a b", l) do t[#t + 1] = w end return #t end)
          out[#out + 1] = W.try(icu.segment.wrap, "aa bb", 2, l)
        end
      end
    end
    return table.concat(out, ";")
  end)
  add("locale:errors", function()
    local out = {}
    out[#out + 1] = W.try(loc.number, 1, "bogus", "en")
    out[#out + 1] = W.try(loc.number, 1, {}, "en")
    out[#out + 1] = W.try(loc.date, 0, "huge", "en", "UTC")
    out[#out + 1] = W.try(loc.date, 0, "full", "en", "Mars/Olympus")
    out[#out + 1] = W.try(loc.date, 0 / 0, "full", "en", "UTC")
    out[#out + 1] = W.try(loc.parse, "12abc", "en")
    out[#out + 1] = W.try(loc.parsedate, "x", "medium", "en", "UTC")
    out[#out + 1] = W.try(loc.list, { "a", {} }, "en")
    out[#out + 1] = W.try(loc.relative, 1, "fortnight", "en")
    out[#out + 1] = W.try(loc.plural, 1, "en", "dual")
    out[#out + 1] = W.try(loc.accept, "en", { 1 })
    return table.concat(out, ";")
  end)
end
