-- icu.utf8 string functions on well-formed and malformed UTF-8.
return function(W, add)
  local u8 = icu.utf8
  if not (u8 and W.available(u8.len, "a")) then return end
  local texts = { "\255", "\128\128\128abc", "a\192", "\237\160\128", "\244\144\128\128", "\240\159\152",
    "é\0x", "\239\187\191bom" }
  for _, t in ipairs(W.texts) do texts[#texts + 1] = t end
  add("utf8.strings", function()
    local out = {}
    for _, s in ipairs(texts) do
      out[#out + 1] = W.digest(u8.len(s), u8.reverse(s), u8.sub(s, 2, 4), u8.sub(s, -3), u8.sub(s, 0),
        u8.sub(s, 4, 2), u8.sub(s, -100, 2), u8.sub(s, 3, 3), u8.rep(s, 3), u8.rep(s, -1),
        u8.codepoint(s), u8.codepoint(s, -1), select("#", u8.codepoint(s, 1, -1)))
      out[#out + 1] = W.digest(u8.upper(s), u8.lower(s), u8.upper(s, "tr"), u8.lower(s, ""))
      for _, t in ipairs { "a", "\255", "é", s } do
        out[#out + 1] = W.digest(u8.lessthan(s, t), u8.lessorequal(s, t), u8.equals(s, t))
      end
    end
    out[#out + 1] = W.digest(u8.char(72, 0xE9), u8.char(0), u8.char(0x10FFFF), u8.char(0xD800), u8.char())
    for _, bad in ipairs { -1, 0x110000, "x" } do out[#out + 1] = W.try(u8.char, 65, bad) end
    for _, s in ipairs { "\\u00e9", "\\u00", "\\uD800", "a\0b", ("\\U0001F600"):rep(300) } do
      out[#out + 1] = W.try(u8.unescape, s)
    end
    out[#out + 1] = W.try(u8.len, {})
    out[#out + 1] = W.try(u8.sub, "abc", "x")
    out[#out + 1] = W.try(u8.codepoint, ("x"):rep(10000), 1, -1)  -- past Lua 5.1's C stack limit
    return table.concat(out, ";")
  end)

  -- Conversions between positions, the codes loop and the strict check.
  if u8.units then
    add("utf8.units", function()
      local out = {}
      local long = ("\195\169 w\240\159\152\128rd \255"):rep(80)
      for _, s in ipairs { long, long .. "x", texts[1], texts[2], texts[5], "" } do
        local n = u8.units(s)
        out[#out + 1] = W.digest(n, u8.isvalid(s), u8.sanitize(s))
        for _, i in ipairs { 1, 2, 3, n, n + 1, n + 2, -1, -2, -n, -n - 1, 0, 300, -300 } do
          out[#out + 1] = W.digest(u8.byteindex(s, i), u8.unitindex(s, i))
        end
        local k, sum = 0, 0
        for p, c, b in u8.codes(s) do
          k = k + 1
          sum = (sum + p * 7 + c + b * 3) % 1000003
        end
        out[#out + 1] = W.digest(k, sum)
        collectgarbage()
      end
      out[#out + 1] = W.try(u8.byteindex, "abc", {})
      out[#out + 1] = W.try(u8.codes("a"), io.stdout, 0)
      return table.concat(out, ";")
    end)
  end

  -- Positions far into long strings go through the state's position index
  -- (built on first use, cached, aged at every collection).
  add("utf8.positions", function()
    local out = {}
    local long = ("\195\169 w\240\159\152\128rd \255"):rep(60) .. "needle" .. ("x"):rep(4200) .. "needle"
    for round = 1, 2 do
      local s = long .. round
      for _, i in ipairs { 100, 301, 302, -50, 700 } do
        out[#out + 1] = W.digest(u8.sub(s, i, i + 3), u8.codepoint(s, i, i + 1), u8.find(s, "w", i),
          u8.match(s, "()(%a+)", i), u8.find(s, "needle", i))
      end
      out[#out + 1] = W.digest(u8.find(s, "needle"), u8.find(s, "needle", 500), u8.sub(s, -3))
      collectgarbage()
    end
    return table.concat(out, ";")
  end)
end
