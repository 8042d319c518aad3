-- icu.transliterator: ICU transforms by id and from rules, over text of
-- either type, the cache of opened transforms and the value's life cycle.
describe("icu.transliterator", function()
  local U = require "icu.ustring"
  local T = require "icu.transliterator"

  -- The error names the argument and holds the message `pattern` (the name
  -- Lua gives the function differs between interpreters).
  local function fails_with(pattern, f, ...)
    local ok, err = pcall(f, ...)
    assert.is_false(ok)
    local arg, message = pattern:match("^#(%d+) (.*)$")
    err = tostring(err)
    if arg then
      assert.truthy(err:find("bad argument #" .. arg .. " ", 1, true), "unexpected error: " .. err)
      pattern = "(" .. message .. ")"
    end
    assert.truthy(err:find(pattern, 1, true), "unexpected error: " .. err)
  end

  it("is registered as icu.transliterator", function()
    assert.are.equal(T, icu.transliterator)
    for _, f in ipairs { "open", "openrules", "transliterate", "id", "ids" } do
      assert.are.equal("function", type(T[f]))
    end
  end)

  describe("open", function()
    -- Results of ICU 72's transforms.
    local samples = {
      { "Any-Latin; Latin-ASCII", "Москва", "Moskva" },
      { "Any-Latin; Latin-ASCII", "Ærøskøbing", "AEroskobing" },
      { "Any-Latin; Latin-ASCII", "Αθήνα", "Athena" },
      { "Any-Latin; Latin-ASCII", "東京", "dong jing" },
      { "Any-Latin; Latin-ASCII", "서울", "seoul" },
      { "Any-Latin; Latin-ASCII", "القاهرة", "alqahrt" },
      { "Any-Latin; Latin-ASCII", "मुंबई", "mumba'i" },
      { "Greek-Latin/UNGEGN", "Αθήνα", "Athí̱na" },
      { "NFD; [:Nonspacing Mark:] Remove; NFC", "Crème brûlée", "Creme brulee" },
      { "Any-Upper", "straße", "STRASSE" },
      { "Any-Hex", "é😀", "\\u00E9\\uD83D\\uDE00" },
      { "Hex-Any", "\\u00E9", "é" },
      { "Han-Latin", "北京", "běi jīng" },
      { "Hiragana-Katakana", "ひらがな", "ヒラガナ" },
      { "Fullwidth-Halfwidth", "ＡＢＣ", "ABC" },
      { "Cyrillic-Latin", "Щука", "Ŝuka" },
      { "Null", "", "" },
    }

    it("gives ICU's transforms, on either string type", function()
      for _, case in ipairs(samples) do
        local id, text, want = case[1], case[2], case[3]
        local t = assert(T.open(id))
        assert.are.equal(want, t:transliterate(text), id)
        assert.are.equal(want, T.transliterate(t, text), id)
        assert.are.equal(want, t(text), id)
        assert.are.equal(U(want), t(U(text)), id)
      end
    end)

    it("opens the inverse transform when asked to reverse", function()
      local t = assert(T.open("Cyrillic-Latin", true))
      assert.are.equal("Latin-Cyrillic", t:id())
      assert.are.equal("Москва", t("Moskva"))
      assert.are.equal("Cyrillic-Latin", T.open("Cyrillic-Latin", false):id())
    end)

    it("gives nil and the ICU error name for an unknown id", function()
      for _, id in ipairs { "Bogus-Id", "Any-Latin; Bogus", "", U"Klingon-Latin" } do
        local t, err = T.open(id)
        assert.is_nil(t)
        assert.are.equal("U_INVALID_ID", err)
      end
    end)

    it("hands out the value it opened before for the same id and direction", function()
      local a = assert(T.open("Any-Latin; Latin-ASCII"))
      assert.are.equal(a, T.open("Any-Latin; Latin-ASCII"))
      assert.are_not.equal(a, T.open("Any-Latin; Latin-ASCII", true))
      assert.are.equal(T.open("Any-Latin; Latin-ASCII", true), T.open("Any-Latin; Latin-ASCII", true))
      -- Once closed, a value is not handed out again.
      local b = assert(T.open("Greek-Latin"))
      getmetatable(b).__gc(b)
      local c = assert(T.open("Greek-Latin"))
      assert.are_not.equal(b, c)
      assert.are.equal("Athēna", c("Αθηνα"))
    end)

    it("keeps working when more ids are opened than it keeps", function()
      local ids = T.ids()
      local opened = {}
      for i = 1, math.min(#ids, 150) do
        opened[#opened + 1] = { ids[i], assert(T.open(ids[i])) }
      end
      collectgarbage()
      for _, pair in ipairs(opened) do
        assert.are.equal("string", type(pair[2]("abc")), pair[1])
        assert.are.equal(pair[2]:id(), assert(T.open(pair[1])):id())
      end
    end)
  end)

  describe("openrules", function()
    it("makes a transform from rules, either way", function()
      local t = assert(T.openrules("swap", "a <> b; c > d;"))
      assert.are.equal("swap", t:id())
      assert.are.equal("bbdd", t("abcd"))
      assert.are.equal(U"bbdd", t(U"abcd"))
      assert.are.equal("aacd", assert(T.openrules(U"swap", U"a <> b; c > d;", true))("abcd"))
    end)

    it("gives nil, the ICU error name, line 0 and the offset for bad rules", function()
      local cases = {
        { "a > b; c > ; ]]", "U_UNQUOTED_SPECIAL", 13 },
        { "a > b;\nb > c; d > e f > g;", "U_UNQUOTED_SPECIAL", 14 },
        { "[a-z > x;", "U_MALFORMED_SET", 0 },
      }
      for _, case in ipairs(cases) do
        assert.are.same({ nil, case[2], 0, case[3] }, { T.openrules("bad", case[1]) })
        assert.are.same({ nil, case[2], 0, case[3] }, { T.openrules("bad", U(case[1])) })
      end
    end)
  end)

  -- Rules that once overflowed ICU's stack (segments and quantified groups
  -- nested 30,000 deep) or took time exponential in their length (each
  -- variable two copies of the one before) are refused before ICU parses
  -- them; rules within the bounds still work.
  describe("openrules bounds", function()
    local function doubling(lines)
      local t = { "$s0 = [a-z];" }
      for i = 1, lines do t[#t + 1] = ("$s%d = [$s%d $s%d];"):format(i, i - 1, i - 1) end
      t[#t + 1] = ("$s%d > x;"):format(lines)
      return table.concat(t, "\n")
    end

    it("refuses rules nested too deeply or too large once their variables are written out", function()
      local cases = {
        { ("("):rep(30000) .. "a" .. (")"):rep(30000) .. " > b;", "rules nested too deeply", 100 },
        { ("(a"):rep(30000) .. (")*"):rep(30000), "rules nested too deeply", 200 },
        { "a > b; " .. ("["):rep(101) .. "a" .. ("]"):rep(101) .. " > c;", "rules nested too deeply", 107 },
        { doubling(30), "rules too large" },
        { "$a = " .. ("x"):rep(5000) .. ";" .. ("$a "):rep(1000) .. "> y;", "rules too large" },
      }
      for _, case in ipairs(cases) do
        for _, rules in ipairs { case[1], U(case[1]) } do
          local t, err, line, offset = T.openrules("hostile", rules)
          assert.is_nil(t)
          assert.are.equal(case[2], err)
          assert.are.equal(0, line)
          if case[3] then assert.are.equal(case[3], offset) end
        end
      end
    end)

    it("accepts rules within the bounds", function()
      local nested = assert(T.openrules("n", ("("):rep(50) .. "a" .. (")"):rep(50) .. " > b;"))
      assert.are.equal("bc", nested("ac"))
      local sets = assert(T.openrules("s", doubling(10)))
      assert.are.equal("xx1", sets("ab1"))
      local quoted = assert(T.openrules("q", "'" .. ("("):rep(500) .. "' > x; \\( > y;"))
      assert.are.equal("xy", quoted(("("):rep(501)))
    end)
  end)

  describe("transliterate", function()
    it("reads ill-formed UTF-8 as U+FFFD", function()
      assert.are.equal("\\uFFFD\\u0078", T.open("Any-Hex")("\255x"))
    end)

    it("transforms long texts, shrinking and growing", function()
      local long = ("Grüße aus Köln, Ελλάδα, Москва. "):rep(200)
      local ascii = ("Grusse aus Koln, Ellada, Moskva. "):rep(200)
      assert.are.equal(ascii, T.open("Any-Latin; Latin-ASCII")(long))
      local hex = T.open("Any-Hex")(U(long))
      assert.are.equal(U.len(U(long)) * 6, #U.toraw(hex) / 2)
      assert.are.equal(U(long), T.open("Hex-Any")(hex))
    end)

    -- Steps that each make the text many times longer (a key that matches
    -- the empty string inserts its output up to 16 times per character)
    -- would make it grow exponentially with their number; the transform is
    -- run step by step and refused once the text would grow beyond 256 times
    -- its length and 2^20 units.
    it("refuses results that grow beyond their bound", function()
      local steps = ("(a)* > x; ::Null; "):rep(12)
      local t = assert(T.openrules("grow", steps))
      for _, s in ipairs { "bab", U"bab", ("b"):rep(1000) } do
        local ok, err = pcall(t, s)
        assert.is_false(ok)
        assert.are.equal("U_BUFFER_OVERFLOW_ERROR", err)
      end
      -- Within the bound: one such step, and names of characters (Any-Name
      -- makes each character some 30 times longer).
      assert.are.equal(("x"):rep(49) .. "bab", assert(T.openrules("once", "(a)* > x;"))("bab"))
      local named = T.open("Any-Name")(("\227\129\130"):rep(5000))
      assert.are.equal(("\\N{HIRAGANA LETTER A}"):rep(5000), named)
    end)

    it("keeps U+0000 and the text after it", function()
      assert.are.equal("A\0B", T.open("Any-Upper")("a\0b"))
    end)

    -- A long text is transformed in one pass over a buffer of its own; the
    -- result is that of the same transform on each repeated unit, for
    -- transforms that read no context across the units, including rules that
    -- copy segments and read context.
    it("gives long texts the results of their parts", function()
      local cases = {
        { T.open("Any-Hex"), "é😀x" },
        { T.open("NFD"), "éñ" },
        { T.open("Any-Upper"), "straße " },
        { T.open("Any-Latin; Latin-ASCII"), "Щука Αθήνα " },
        { assert(T.openrules("seg", "([a-z]) x > $1 $1; (y)(z) > $2 $1 $2;")), "axyz " },
        { assert(T.openrules("ctx", "a { b > x; b } c > y; e } f > g;")), "abcef " },
      }
      for _, case in ipairs(cases) do
        local t, unit = case[1], case[2]
        local part = t(unit)
        for _, k in ipairs { 1000, 9001 } do
          assert.is_true(part:rep(k) == t(unit:rep(k)), t:id())
          assert.is_true(U(part:rep(k)) == t(U(unit:rep(k))), t:id())
        end
      end
    end)
  end)

  describe("ids", function()
    it("lists the available ids, each of which opens", function()
      local ids = T.ids()
      local seen = {}
      for _, id in ipairs(ids) do seen[id] = true end
      for _, id in ipairs { "Latin-ASCII", "Any-Latin", "Greek-Latin/UNGEGN", "Any-Null" } do
        assert.is_true(seen[id], id)
      end
      assert.is_true(#ids > 100)
      for i = 1, #ids, 37 do assert.truthy(T.open(ids[i]), ids[i]) end
    end)
  end)

  describe("the transliterator value", function()
    it("shows its address and answers to the module's names", function()
      local t = assert(T.open("Any-Upper"))
      assert.truthy(tostring(t):match("^icu%.transliterator: 0?x?%x+$"), tostring(t))
      assert.are.equal(T.ids, t.ids)
      assert.are.equal("Any-Upper", t:id())
    end)

    it("is closed once by __gc and refused afterwards", function()
      local t = assert(T.openrules("x", "a > b;"))
      local gc = getmetatable(t).__gc
      gc(t)
      gc(t)
      assert.are.equal("icu.transliterator (closed)", tostring(t))
      fails_with("expecting transliterator", T.transliterate, t, "a")
      fails_with("expecting transliterator", T.id, t)
      fails_with("expecting transliterator", gc, {})
      fails_with("expecting transliterator", getmetatable(T.open("Null")).__tostring, "x")
    end)
  end)

  describe("argument errors", function()
    it("name the argument", function()
      local t = T.open("Null")
      fails_with("#1 string or ustring expected, got no value", T.open)
      fails_with("#1 string or ustring expected, got table", T.open, {})
      fails_with("#2 string or ustring expected, got nil", T.openrules, "x", nil)
      fails_with("#1 expecting transliterator", T.transliterate, "Null", "x")
      fails_with("#2 string or ustring expected, got boolean", T.transliterate, t, true)
      fails_with("#1 expecting transliterator", T.id, U"x")
      fails_with("#1 expecting transliterator", T.id, nil)
    end)
  end)
end)
