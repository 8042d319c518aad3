-- icu.ustring: conversions, escapes, raw access, comparisons and the string
-- functions, on well-formed and ill-formed text.
local unpack = table.unpack or unpack
return function(W, add)
  local us = icu.ustring
  if not us then return end
  local u = W.u

  add("ustring.decode", function()
    local out = {}
    for _, case in ipairs {
      { "héllo" }, { "h\0\233\0", "utf-16le" }, { "\233t\233", "latin1" },
      { "\130\160\130\162", "shift_jis" }, { "\255\254\253", "utf-8" },
      { "\237\160\128", "utf-8" }, { "abc", "no-such-encoding" }, { "" },
      { ("ünï "):rep(700) }, { ("\0\216"):rep(3), "utf-16le" },
      { ("x"):rep(5000), "utf-16le" }, { ("\200"):rep(3000), "iso-8859-7" },
    } do
      out[#out + 1] = W.try(us.decode, case[1], case[2])
    end
    out[#out + 1] = W.digest(us("abc") == us.decode("abc"), us.decode("") == us.empty)
    out[#out + 1] = W.try(us.decode, {})
    return table.concat(out, ";")
  end)

  -- Lengths of long ustrings are counted once and remembered in the pool.
  add("ustring.lengths", function()
    local out = {}
    for _, k in ipairs { 10, 70, 400 } do
      local v = us(("\195\169\240\159\152\128a"):rep(k))
      out[#out + 1] = W.digest(#v, v:len(), #v)
    end
    collectgarbage()
    out[#out + 1] = W.digest(#us(("\195\169\240\159\152\128a"):rep(400)))
    return table.concat(out, ";")
  end)

  add("ustring.encode", function()
    local out = {}
    local lone = us.fromraw("a\0\0\216b\0")
    for _, t in ipairs(W.texts) do
      local v = u(t)
      out[#out + 1] = W.try(us.encode, v)
      out[#out + 1] = W.try(us.encode, v, "utf-16be")
      out[#out + 1] = W.try(us.encode, v, "iso-8859-1")
      out[#out + 1] = W.try(tostring, v)
    end
    out[#out + 1] = W.try(us.encode, lone)
    out[#out + 1] = W.try(us.encode, lone, "utf-32le")
    out[#out + 1] = W.try(us.encode, u("abc"), "no-such-encoding")
    out[#out + 1] = W.try(us.encode, "not a ustring")
    return table.concat(out, ";")
  end)

  add("ustring.operators", function()
    local a, b = u("abc"), u("abd")
    local out = { W.digest(a .. b, a .. us.empty, us.empty .. b, a < b, b <= a, a <= a,
      u("\239\191\191") < u("\240\144\128\128"), #u("😀x"), us.isustring(a), us.isustring("a"),
      us.isustring()) }
    out[#out + 1] = W.try(function() return a .. "x" end)
    out[#out + 1] = W.try(function() return a < "x" end)
    out[#out + 1] = W.try(function() return 1 .. a end)
    local big = a
    for _ = 1, 8 do big = big .. big end
    out[#out + 1] = W.digest(#big, big == us.rep(a, 256))
    return table.concat(out, ";")
  end)

  add("ustring.escapes", function()
    local out = {}
    for _, s in ipairs {
      "\\u00e9", "\\u00", "a\0b", "\\U0001F600x", "\\x41\\x{1F600}", "\\uD800", "\\uD83D\\uDE00",
      "\\t\\n\\\\", "plain text", ("\\u0041"):rep(400), "\\", "\\x{110000}", "\\777",
      ("abc\\u00e9"):rep(100),
    } do
      out[#out + 1] = W.try(us.unescape, s)
    end
    out[#out + 1] = W.try(us.unescape, {})
    return table.concat(out, ";")
  end)

  add("ustring.tconcat", function()
    local parts = {}
    for i = 1, 120 do parts[i] = u("part" .. i .. "é") end
    local proxy = setmetatable({}, { __index = function(_, i) if i <= 50 then return u("p" .. i) end end })
    local out = {
      W.try(us.tconcat, parts), W.try(us.tconcat, parts, u(", ")), W.try(us.tconcat, {}),
      W.try(us.tconcat, { u"a", u"b", nil, u"d" }, u"-"), W.try(us.tconcat, proxy, u"+"),
      W.try(us.tconcat, { u"a", "b" }), W.try(us.tconcat, { u"a" }, "sep"), W.try(us.tconcat, 1),
    }
    return table.concat(out, ";")
  end)

  add("ustring.raw", function()
    local out = {}
    for _, t in ipairs(W.texts) do
      local v = u(t)
      out[#out + 1] = W.digest(us.fromraw(us.toraw(v)) == v, #us.toraw(v))
    end
    for _, raw in ipairs { "", "\0\216", "\0\220\0\216", "abc", ("\255"):rep(4000) } do
      out[#out + 1] = W.try(us.fromraw, raw)
    end
    out[#out + 1] = W.try(us.fromraw, 12)
    out[#out + 1] = W.try(us.toraw, "x")
    return table.concat(out, ";")
  end)

  add("ustring.compare", function()
    local out = {}
    local items = { u"a", u"B", u"straße", u"STRASSE", u"😀", u"\239\191\191", us.empty, us.fromraw("\0\216") }
    for _, a in ipairs(items) do
      for _, b in ipairs(items) do
        out[#out + 1] = W.digest(us.lessthan(a, b), us.lessorequal(a, b), us.equals(a, b),
          us.lessthan(a, b, true), us.lessorequal(a, b, 1), us.equals(a, b, true))
      end
    end
    out[#out + 1] = W.try(us.lessthan, "a", u"b")
    out[#out + 1] = W.try(us.equals, u"a")
    return table.concat(out, ";")
  end)

  local texts = { "lone" }
  for _, t in ipairs(W.texts) do texts[#texts + 1] = t end
  for ti, t in ipairs(texts) do
    add("ustring.strings:" .. ti, function()
      local v = t == "lone" and us.fromraw("a\0\0\216b\0\0\220") or u(t)
      return W.digest(us.len(v), us.reverse(v), us.upper(v), us.lower(v), us.upper(v, "tr"),
        us.lower(v, ""), us.sub(v, 2, 4), us.sub(v, -3), us.sub(v, 0), us.sub(v, 4, 2),
        us.sub(v, -100, 2), us.rep(v, 3), us.rep(v, 0), us.codepoint(v), us.codepoint(v, -1),
        us.codepoint(v, 3, 2), select("#", us.codepoint(v, 1, -1)))
    end)
  end

  add("ustring.char", function()
    local out = {}
    out[#out + 1] = W.digest(us.char(72, 105), us.char(), us.char(0x10FFFF), us.char(65, "66"), us.char(0xD800))
    local many = {}
    for i = 1, 300 do many[i] = 0x1F600 + i end
    out[#out + 1] = W.try(us.char, unpack(many))
    for _, bad in ipairs { -1, 0x110000, "x", 0 / 0 } do out[#out + 1] = W.try(us.char, 65, bad) end
    out[#out + 1] = W.try(us.rep, u"ab", "x")
    out[#out + 1] = W.try(us.sub, u"ab", {})
    out[#out + 1] = W.try(us.upper, "ab")
    out[#out + 1] = W.try(us.upper, u"ab", "no_SUCH_locale@@@")
    out[#out + 1] = W.try(us.codepoint, us.rep(u"x", 10000), 1, -1)  -- past Lua 5.1's C stack limit
    local n = us.poolsize()
    W.check(type(n) == "number" and n >= 1)
    return table.concat(out, ";")
  end)
end
