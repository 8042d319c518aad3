-- icu.utf8: the string functions over UTF-8 Lua strings (the pattern
-- functions are in pattern_spec.lua).
describe("icu.utf8", function()
  local utf8 = require "icu.utf8"
  local emoji = "\240\159\152\128" -- U+1F600

  it("is registered with its bom", function()
    assert.are.equal(utf8, icu.utf8)
    assert.are.equal("\239\187\191", utf8.bom)
  end)

  describe("len", function()
    it("counts the bytes that are not continuation bytes", function()
      for _, c in ipairs {
        { "héllo", 5 }, { "\128\129\130", 0 }, { "", 0 }, { emoji .. "a", 2 }, { ("é"):rep(20) .. "abcdefghij", 30 },
        { ("é"):rep(300) .. ("a"):rep(5000) .. "\128\128", 5300 },
      } do
        assert.are.equal(c[2], utf8.len(c[1]))
      end
    end)

    it("counts every length and every placement of continuation bytes alike", function()
      -- Blocks, words and the last bytes are counted apart: every length up
      -- to a few blocks, continuation bytes in every place among them.
      local bytes = { "a", "\195", "\169", "\128", "\240", "\191", "z", "\255" }
      local seed = 5
      for n = 0, 80 do
        for _ = 1, 6 do
          local t, expected = {}, 0
          for k = 1, n do
            seed = (seed * 1103515245 + 12345) % 2147483648
            t[k] = bytes[math.floor(seed / 65536) % #bytes + 1]
            local b = t[k]:byte()
            if b < 0x80 or b >= 0xC0 then expected = expected + 1 end
          end
          local s = table.concat(t)
          assert.are.equal(expected, utf8.len(s), ("%q"):format(s))
          assert.are.equal(expected, utf8.len("xyz" .. s) - 3)
        end
      end
    end)
  end)

  describe("sub", function()
    it("selects by UTF-16 positions", function()
      for _, c in ipairs {
        { "héllo", 2, 2, "é" }, { "héllo", -1, nil, "o" }, { "héllo", 2, nil, "éllo" }, { "héllo", 3, 2, "" },
        { "héllo", 1, 0, "" }, { "héllo", 9, nil, "" }, { "héllo", -3, -2, "ll" }, { "héllo", -100, 2, "hé" },
        { "héllo", 0, 100, "héllo" }, { "héllo", 2, -100, "" },
        { emoji .. "a", 1, 1, emoji }, { emoji .. "a", 1, 2, emoji }, { emoji .. "a", 2, 2, "" },
        { emoji .. "a", 3, 3, "a" }, { emoji .. "a", -2, -2, "" }, { emoji .. "a", -3, -1, emoji .. "a" },
      } do
        assert.are.equal(c[4], utf8.sub(c[1], c[2], c[3]), c[1] .. " " .. c[2] .. " " .. tostring(c[3]))
      end
    end)
    it("counts an ill-formed sequence as one position and keeps its bytes", function()
      assert.are.equal("\225\128", utf8.sub("a\225\128b", 2, 2))
      assert.are.equal("b", utf8.sub("a\255\254b", 4))
    end)
  end)

  describe("codepoint", function()
    it("gives UTF-16 code units", function()
      assert.are.same({ 104 }, { utf8.codepoint("héllo") })
      assert.are.same({ 233 }, { utf8.codepoint("héllo", 2) })
      assert.are.same({ 104, 233, 108, 108, 111 }, { utf8.codepoint("héllo", 1, -1) })
      assert.are.same({ 0xD83D, 0xDE00, 97 }, { utf8.codepoint(emoji .. "a", 1, -1) })
      assert.are.same({ 0xDE00 }, { utf8.codepoint(emoji, 2) })
      assert.are.same({ 0xFFFD, 98 }, { utf8.codepoint("\255b", 1, 2) })
      assert.are.same({}, { utf8.codepoint("abc", 0) })
      assert.are.same({}, { utf8.codepoint("abc", 3, 2) })
      assert.are.same({}, { utf8.codepoint("abc", 5) })
    end)
    it("grows the stack for long slices and refuses what the host cannot fit", function()
      local s = ("é"):rep(5000)
      assert.are.equal(5000, select("#", utf8.codepoint(s, 1, -1)))
      -- As many results as the host's own string.byte can return: Lua 5.1
      -- refuses 100000, later versions give them.
      local long = ("a"):rep(100000)
      if pcall(string.byte, long, 1, -1) then
        assert.are.equal(100000, select("#", utf8.codepoint(long, 1, -1)))
      else
        local ok, err = pcall(utf8.codepoint, long, 1, -1)
        assert.is_false(ok)
        assert.matches("string slice too long", err, 1, true)
      end
    end)
  end)

  describe("reverse", function()
    it("reverses characters and keeps their bytes", function()
      assert.are.equal("olléh", utf8.reverse("héllo"))
      assert.are.equal("", utf8.reverse(""))
      assert.are.equal("a" .. emoji, utf8.reverse(emoji .. "a"))
      -- a lead byte with extra continuation bytes stays one group; continuation
      -- bytes at the very start are a group of their own
      assert.are.equal("b\195\169\128a", utf8.reverse("a\195\169\128b"))
      assert.are.equal("a\128\129", utf8.reverse("\128\129a"))
    end)
  end)

  describe("upper and lower", function()
    it("map case with ICU", function()
      assert.are.equal("STRASSE", utf8.upper("straße"))
      assert.are.equal("\196\176", utf8.upper("i", "tr"))
      assert.are.equal("ı", utf8.lower("I", "tr"))
      assert.are.equal("I", utf8.upper("i", ""))
      assert.are.equal("ÉTÉ 42", utf8.upper("été 42"))
      assert.are.equal("hello, world", utf8.lower("HeLLo, World"))
      assert.are.equal(("ABC"):rep(1000) .. "Σ", utf8.upper(("abc"):rep(1000) .. "σ"))
    end)
    it("fail softly on ill-formed UTF-8", function()
      local r, err = utf8.upper("a\255")
      assert.is_nil(r)
      assert.are.equal("U_INVALID_CHAR_FOUND", err)
      assert.is_nil((utf8.lower("\255")))
      for _, bad in ipairs { "\192\175", "\237\160\128", "\240\159\152", "\244\144\128\128", ("é"):rep(40) .. "\128", "x\195" } do
        local r2, e2 = utf8.upper(bad)
        assert.is_nil(r2)
        assert.are.equal("U_INVALID_CHAR_FOUND", e2)
        assert.are.same({ nil, "U_INVALID_CHAR_FOUND" }, { utf8.lower(bad, "tr") })
      end
    end)
    it("map as the UTF-16 case mapping of the same text does", function()
      -- special casings, context (final sigma, Lithuanian dots), locales
      local U = require "icu.ustring"
      local pieces = { "a", "Z", " ", "ß", "ŉ", "ΐ", "İ", "ı", "i", "I", "ΑΣ", "σ", "Σ ", "i\204\135", "Ì", "ǅ",
        "ﬀ", "\240\144\144\128", "\240\144\144\168", "中", "\0", "é", "Ω" }
      local seed = 19
      for round = 1, 400 do
        local t = {}
        for k = 1, round % 37 + 1 do
          seed = (seed * 1103515245 + 12345) % 2147483648
          t[k] = pieces[seed % #pieces + 1]
        end
        local s = table.concat(t):rep(round % 7 == 0 and 200 or 1)
        for _, loc in ipairs { false, "", "tr", "lt", "el", "nl" } do
          local l = loc or nil
          assert.are.equal(tostring(U(s):upper(l)), utf8.upper(s, l))
          assert.are.equal(tostring(U(s):lower(l)), utf8.lower(s, l))
        end
      end
    end)
  end)

  describe("char", function()
    it("encodes code points", function()
      assert.are.equal("H\195\169", utf8.char(72, 0xE9))
      assert.are.equal("\0", utf8.char(0))
      assert.are.equal("\244\143\191\191", utf8.char(0x10FFFF))
      assert.are.equal("\237\160\128", utf8.char(0xD800))
      assert.are.equal("", utf8.char())
    end)
    it("rejects values outside the code space", function()
      assert.error_matches(function() utf8.char(-1) end, "bad argument #1 to '%w+' %(expecting positive number%)")
      assert.error_matches(function() utf8.char(65, 0x110000) end, "bad argument #2 to '%w+' %(invalid codepoint%)")
      assert.error_matches(function() utf8.char(1e300) end, "bad argument #1 to '%w+' %(invalid codepoint%)")
      assert.has_error(function() utf8.char("x") end)
    end)
  end)

  describe("rep", function()
    it("repeats", function()
      assert.are.equal("ababab", utf8.rep("ab", 3))
      assert.are.equal("", utf8.rep("ab", 0))
      assert.are.equal("", utf8.rep("ab", -5))
      assert.are.equal("", utf8.rep("", 1e9))
      assert.are.equal(("é"):rep(1000), utf8.rep("é", 1000))
    end)
  end)

  describe("comparisons", function()
    it("follow code point order", function()
      assert.is_true(utf8.lessthan("\239\191\191", "\240\144\128\128"))
      assert.is_true(utf8.equals("héllo", "héllo"))
      assert.is_false(utf8.lessthan("a", "B"))
      assert.is_true(utf8.lessthan("ab", "abc"))
      assert.is_true(utf8.lessorequal("abc", "abc"))
      assert.is_false(utf8.lessorequal("abd", "abc"))
    end)
    it("compare what the iterators read: ill-formed bytes read as U+FFFD", function()
      assert.is_true(utf8.equals("\255", "\254"))
      assert.is_true(utf8.equals("\255", "\239\191\189"))
      assert.is_false(utf8.equals("\255", "\255\255"))
    end)
  end)

  describe("unescape", function()
    it("unescapes as ICU does", function()
      assert.are.equal("\195\169", utf8.unescape("\\u00e9"))
      assert.are.equal("a" .. emoji, utf8.unescape("a\\U0001F600"))
      assert.are.equal("", utf8.unescape("\\u00"))
      local r, err = utf8.unescape("\\uD800")
      assert.is_nil(r)
      assert.are.equal("U_INVALID_CHAR_FOUND", err)
    end)
  end)
end)
