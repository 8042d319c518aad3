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
          out[#out + 1] = W.try(icu.segment.next, "a b", 1, "word", l)
          out[#out + 1] = W.try(function() local n = 0 for _ in icu.segment.spans("a b. c", "sentence", l) do n = n + 1 end return n end)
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
  if not W.available(loc.message, "x", {}, "en") then return end
  add("locale:messages", function()
    local out = {}
    local pl = "{n, plural, one {# plik} few {# pliki} many {# plików} other {# pliku}}"
    for i, l in ipairs { "pl", "ar", "en", "ru", "de-CH", "zz_ZZ", "" } do
      out[#out + 1] = W.try(loc.message, pl, { n = i }, l)
      out[#out + 1] = W.try(loc.message, u(pl), { n = tostring(i) .. ".0" }, l)
      out[#out + 1] = W.try(loc.message, "{g, select, female {{n, plural, one {#} other {# x}}} other {{who}}} {t, date, long}",
        { g = "female", n = i, who = u"Ana", t = 1774747800 }, l, "Europe/Warsaw")
      out[#out + 1] = W.try(loc.message, "{n, selectordinal, one {#st} other {#th}} {x, number, ::currency/EUR}", { n = i, x = 1.5 }, l)
    end
    out[#out + 1] = W.try(loc.message, "{n, plural, one {# on {t, date, long}} other {# from {t, time, ::Hm}}}",
      { n = 2, t = 1774735200 }, "en", "Asia/Tokyo")
    out[#out + 1] = W.try(loc.message, ("{t, time} "):rep(65), { t = 0 }, "en", "UTC")
    out[#out + 1] = W.try(loc.message, "{a} {b}", { a = 1 }, "en")
    out[#out + 1] = W.try(loc.message, "{n, plural, one {x", { n = 1 }, "en")
    out[#out + 1] = W.try(loc.message, ("{g, select, other {"):rep(80) .. ("}}"):rep(80), { g = 1 }, "en")
    out[#out + 1] = W.try(loc.message, ("{n} "):rep(300), { n = 0 / 0 }, "en")
    out[#out + 1] = W.try(loc.relative, -1, "day", "en", nil, "auto")
    out[#out + 1] = W.try(loc.relative, 2, u"day", "de", "short", "auto")
    return table.concat(out, ";")
  end)
  add("locale:spans", function()
    local out = {}
    for i, l in ipairs { "en", "de", "pl", "ja", "ar", "zz", "" } do
      out[#out + 1] = W.try(loc.interval, 1799539200, 1799539200 + i * 86400, i % 2 == 0 and u"yMMMd" or "yMMMdHm", l, "Europe/Warsaw")
      out[#out + 1] = W.try(loc.range, i, i + 2.5, "measure-unit/length-kilometer", l)
      out[#out + 1] = W.try(loc.range, i, i, u"currency/EUR", l)
      out[#out + 1] = W.try(loc.duration, 3723 * i, i % 2 == 0 and "long" or u"digital", l)
      out[#out + 1] = W.try(loc.list, { "a", u"b", "c", nil, "d" }, l, "or", "narrow")
      out[#out + 1] = W.try(loc.plural, ("1"):rep(i * 10) .. ".0", l)
    end
    out[#out + 1] = W.try(loc.interval, 0 / 0, 0)
    out[#out + 1] = W.try(loc.range, 1 / 0, 0 / 0, "", "en")
    out[#out + 1] = W.try(loc.duration, -1)
    out[#out + 1] = W.try(loc.duration, 1e300, "narrow", "en")
    return table.concat(out, ";")
  end)
  add("locale:parts", function()
    local out = {}
    for i, l in ipairs { "en", "de", "fr", "ar", "ja", "hi" } do
      out[#out + 1] = W.try(loc.numberparts, -1234567.891 * i, "currency/EUR", l)
      out[#out + 1] = W.try(loc.numberparts, 0.000123 * i, u"scientific", l)
      out[#out + 1] = W.try(loc.dateparts, 1700000000 + i, "full", l, "Europe/Berlin")
      out[#out + 1] = W.try(loc.dateparts, 1700000000, u("pattern:'" .. ("x"):rep(300 * i) .. "' yyyy"), l, "UTC")
      out[#out + 1] = W.try(loc.displayname, "Cyrl", l, "script")
      out[#out + 1] = W.try(loc.displayname, u"EUR", l, "currency")
      out[#out + 1] = W.try(loc.displayname, "gregory", l, "calendar")
    end
    out[#out + 1] = W.try(loc.numberparts, 0 / 0, "", "en")
    out[#out + 1] = W.try(loc.numberparts, 1, "bogus", "en")
    out[#out + 1] = W.try(loc.displayname, "EURO", "en", "currency")
    return table.concat(out, ";")
  end)
  add("locale:facts", function()
    local out = {}
    for _, l in ipairs { "zh", "zh-TW", "sr-Latn", "und", "ar-EG-u-nu-latn", "ja-JP-u-ca-japanese", "en-US-u-hc-h23", "zz", "" } do
      out[#out + 1] = W.try(loc.maximize, l)
      out[#out + 1] = W.try(loc.minimize, u(l))
      out[#out + 1] = W.try(loc.canonical, l)
      out[#out + 1] = W.try(loc.info, l)
    end
    out[#out + 1] = W.try(loc.maximize, ("x"):rep(300))
    return table.concat(out, ";")
  end)
  add("locale:zones", function()
    local out = {}
    out[#out + 1] = W.digest(#loc.zones())
    for _, region in ipairs { "US", "PL", u"DE", "XX" } do out[#out + 1] = W.try(loc.zones, region) end
    for _, id in ipairs { "Europe/Warsaw", u"America/New_York", "UTC", "Asia/Calcutta", "GMT+05:30", "Mars/Olympus" } do
      out[#out + 1] = W.try(loc.zoneinfo, id, 1720000000)
      out[#out + 1] = W.try(loc.zonename, id, "en", "long", 1720000000)
      out[#out + 1] = W.try(loc.zonename, id, "de", "location", 1700000000)
    end
    out[#out + 1] = W.try(loc.zoneinfo, "UTC", 0 / 0)
    return table.concat(out, ";")
  end)
end
