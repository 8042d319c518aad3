-- icu: conversions between encodings. defaultencoding and defaultlocale are
-- only read: setting them changes process-wide state.
return function(W, add)
  if not W.available(icu.convert, "a", "utf-8", "utf-8") then return end
  add("icu.convert", function()
    local out = {}
    local long = ("Grüße, 世界! "):rep(300)
    for _, case in ipairs {
      { "héllo", "utf-8", "utf-16le" }, { "h\0\233\0", "utf-16le", "utf-8" },
      { "été", "utf-8", "iso-8859-1" }, { "\233t\233", "latin1", "utf-8" },
      { "日本", "utf-8", "shift_jis" }, { "\255\254", "utf-8", "utf-16be" },
      { "", "utf-8", "utf-16le" }, { "abc", "utf-8", "no-such-encoding" },
      { "abc", "no-such-encoding", "utf-8" }, { long, "utf-8", "utf-32le" },
      { long, "utf-8", "gb18030" },
    } do
      out[#out + 1] = W.try(icu.convert, case[1], case[2], case[3])
    end
    out[#out + 1] = W.try(icu.convert, 12)
    out[#out + 1] = type(icu.defaultencoding()) .. type(icu.defaultlocale())
    return table.concat(out, ";")
  end)
end
