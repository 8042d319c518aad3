-- icu.segment: grapheme clusters, words, sentences and line-break segments
-- over Lua strings (byte positions) and ustrings (UTF-16 positions); display
-- width, truncation and wrapping.
local sample = require "sample"
local U = require "icu.ustring"
local S = require "icu.segment"

local testdata = require "data"

-- UTF-8 of code points (the test's own encoder, independent of the module).
local function utf8_of(cps)
  local out = {}
  for _, c in ipairs(cps) do
    if c < 0x80 then
      out[#out + 1] = string.char(c)
    elseif c < 0x800 then
      out[#out + 1] = string.char(0xC0 + math.floor(c / 64), 0x80 + c % 64)
    elseif c < 0x10000 then
      out[#out + 1] = string.char(0xE0 + math.floor(c / 4096), 0x80 + math.floor(c / 64) % 64, 0x80 + c % 64)
    else
      out[#out + 1] = string.char(0xF0 + math.floor(c / 262144), 0x80 + math.floor(c / 4096) % 64,
        0x80 + math.floor(c / 64) % 64, 0x80 + c % 64)
    end
  end
  return table.concat(out)
end

local function u8(...) return utf8_of { ... } end

-- The pieces of a loop as { piece, i, j, extra } records.
local function collect(iter)
  local list = {}
  for piece, i, j, extra in iter do list[#list + 1] = { piece, i, j, extra } end
  return list
end

local function pieces(iter)
  local list = {}
  for piece in iter do list[#list + 1] = tostring(piece) end
  return list
end

local function fails_with(pattern, f, ...)
  local ok, err = pcall(f, ...)
  assert.is_false(ok, "no error")
  assert.truthy(tostring(err):find(pattern, 1, true), "unexpected error: " .. tostring(err))
end

describe("icu.segment", function()
  it("is registered as icu.segment", function()
    assert.are.equal(S, icu.segment)
    for _, f in ipairs { "graphemes", "words", "sentences", "lines", "len", "width", "truncate", "wrap" } do
      assert.are.equal("function", type(S[f]), f)
    end
  end)

  -- Unicode 15.0's break conformance files as ICU 72 ships them: every line,
  -- through both string types. ICU 72's own root rules deviate from some
  -- lines; those are exempted (and must still deviate, so that the list stays
  -- exactly the set of ICU's deviations).
  describe("conformance", function()
    local exempt = {
      Word = {
        -- ICU's root word rules take ":" out of MidLetter (a tailoring of
        -- CLDR's), so "a:b" breaks around the colon.
        reason = "colon is not MidLetter in ICU's root word rules",
        lines = { 1253, 1254, 1267, 1268, 1283, 1284, 1285, 1286, 1287, 1288, 1289, 1290, 1291, 1292, 1712 },
      },
      Line = {
        -- ICU 72 keeps a hyphen-minus with what follows it (a number-sign,
        -- section sign, unassigned or Thai letter), and does not break inside
        -- what its number rules take for a number (",0", ".2", " .35").
        reason = "hyphen-minus and number rules of ICU 72",
        lines = { 2265, 2267, 2421, 2423, 2425, 2427, 2429, 2431, 2873, 2875, 7477, 7576, 7577, 7578, 7579,
          7580, 7581, 7583, 7584, 7585, 7586, 7587 },
      },
    }

    -- { file stem, function }
    local files = {
      { "Grapheme", S.graphemes },
      { "Word", S.words },
      { "Sentence", S.sentences },
      { "Line", S.lines },
    }

    -- The test lines of a file: { number, code points, boundaries } with the
    -- boundaries as indexes into the code points (after the k-th one).
    local function read_cases(stem)
      local path = "icu72-" .. stem .. "BreakTest.txt"
      local f = testdata.open(path)
      local cases, n, k = {}, 0, 0
      for line in f:lines() do
        n = n + 1
        local body = line:gsub("#.*$", "")
        if body:find("%S") then k = k + 1 end
        if body:find("%S") and sample.take(k) then
          local cps, breaks = {}, {}
          for token in body:gmatch("%S+") do
            if token == "\195\183" then -- ÷
              if #cps > 0 then breaks[#breaks + 1] = #cps end
            elseif token ~= "\195\151" then -- ×
              cps[#cps + 1] = tonumber(token, 16)
            end
          end
          cases[#cases + 1] = { n, cps, breaks }
        end
      end
      f:close()
      assert(#cases > 100 / sample.stride, "too few cases in " .. path)
      return cases
    end

    -- The boundaries a loop gives, checking that its pieces tile the text.
    local function boundaries(iter, s, sub, len)
      local list, last = {}, 0
      for piece, i, j in iter do
        if i ~= last + 1 or piece ~= sub(s, i, j) or j < i then return nil end
        list[#list + 1] = j
        last = j
      end
      if last ~= len then return nil end
      return list
    end

    local function units_of(cp, ustring) return ustring and (cp >= 0x10000 and 2 or 1) or #utf8_of { cp } end

    for _, file in ipairs(files) do
      local stem, fn = file[1], file[2]
      local cases = read_cases(stem)
      local skip = {}
      for _, n in ipairs(exempt[stem] and exempt[stem].lines or {}) do skip[n] = true end
      for _, ustring in ipairs { false, true } do
        it(("%s breaks for %s"):format(stem, ustring and "ustrings" or "strings"), function()
          local failures, deviating = {}, 0
          for _, case in ipairs(cases) do
            local n, cps, breaks = case[1], case[2], case[3]
            local s = utf8_of(cps)
            if ustring then s = U(s) end
            -- Expected boundaries in positions of the type.
            local offset, at, want = 0, {}, {}
            for k, cp in ipairs(cps) do
              offset = offset + units_of(cp, ustring)
              at[k] = offset
            end
            for k, b in ipairs(breaks) do want[k] = at[b] end
            local sub = ustring and U.sub or string.sub
            -- The files hold the root rules: named, so that the default
            -- locale (ja, fi, sv tailor them) cannot change the answer.
            local got = boundaries(fn(s, "root"), s, sub, offset)
            local same = got ~= nil and table.concat(got, " ") == table.concat(want, " ")
            if skip[n] then
              if same then failures[#failures + 1] = ("line %d is exempted but agrees"):format(n) end
              deviating = deviating + 1
            elseif not same then
              failures[#failures + 1] = ("line %d: want %s, got %s"):format(n, table.concat(want, " "),
                got and table.concat(got, " ") or "pieces that do not tile the text")
            end
          end
          assert(#failures == 0, stem .. ":\n  " .. table.concat(failures, "\n  ", 1, math.min(#failures, 20)))
        end)
      end
    end
  end)

  describe("loops", function()
    it("give byte positions for strings and UTF-16 positions for ustrings", function()
      local s = u8(0xE9, 0x1F600, 0x78, 0x65, 0x301) -- é 😀 x e+◌́
      local pos = {}
      for _, r in ipairs(collect(S.graphemes(s))) do pos[#pos + 1] = r[2] .. "-" .. r[3] end
      assert.are.same({ "1-2", "3-6", "7-7", "8-10" }, pos)
      pos = {}
      for _, r in ipairs(collect(S.graphemes(U(s)))) do
        pos[#pos + 1] = r[2] .. "-" .. r[3]
        assert.is_true(U.isustring(r[1]))
      end
      assert.are.same({ "1-1", "2-3", "4-4", "5-6" }, pos)
    end)

    it("keep clusters whole: families, flags, Devanagari conjuncts, CR LF", function()
      local family = u8(0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467, 0x200D, 0x1F466)
      local flags = u8(0x1F1E9, 0x1F1EA, 0x1F1EF, 0x1F1F5)
      local hindi = "हिन्दी"
      assert.are.same({ family }, pieces(S.graphemes(family)))
      assert.are.same({ u8(0x1F1E9, 0x1F1EA), u8(0x1F1EF, 0x1F1F5) }, pieces(S.graphemes(flags)))
      assert.are.same({ "हि", "न्दी" }, pieces(S.graphemes(hindi)))
      assert.are.same({ "a", "\r\n", "b" }, pieces(S.graphemes("a\r\nb")))
      assert.are.same({ "हि", "न्दी" }, pieces(S.graphemes(U(hindi))))
    end)

    it("read ill-formed UTF-8 as one U+FFFD per maximal subpart, covering every byte", function()
      local s = "a\255b\226\130c\237\160\128d"
      assert.are.same({ "a", "\255", "b", "\226\130", "c", "\237", "\160", "\128", "d" }, pieces(S.graphemes(s)))
      for _, fn in ipairs { S.words, S.sentences, S.lines } do
        assert.are.equal(s, table.concat(pieces(fn(s))))
      end
    end)

    it("tell the kind of each word", function()
      local got = {}
      for piece, _, _, kind in S.words(U"Hello, 42 apples 東京") do got[#got + 1] = tostring(piece) .. "=" .. kind end
      assert.are.same({ "Hello=letter", ",=none", " =none", "42=number", " =none", "apples=letter", " =none",
        "東京=ideo" }, got)
      local kinds = {}
      for _, _, _, kind in S.words("カタカナ") do kinds[#kinds + 1] = kind end
      assert.are.same({ "ideo" }, kinds)
    end)

    it("split Thai into words by dictionary", function()
      assert.are.same({ "ภาษา", "ไทย", "ง่าย" }, pieces(S.words("ภาษาไทยง่าย", "th")))
      assert.are.same({ "ภาษา", "ไทย", "ง่าย" }, pieces(S.words(U"ภาษาไทยง่าย", "th")))
    end)

    it("split sentences", function()
      assert.are.same({ "Hi there. ", "How are you? ", "Fine!" }, pieces(S.sentences("Hi there. How are you? Fine!")))
    end)

    it("mark the line-break segments that end with a mandatory break", function()
      local got = {}
      for piece, i, j, hard in S.lines("one two\nthree\r\nfour") do
        got[#got + 1] = ("%s|%d|%d|%s"):format(piece, i, j, tostring(hard))
      end
      assert.are.same({ "one |1|4|false", "two\n|5|8|true", "three\r\n|9|15|true", "four|16|19|false" }, got)
      local last
      for _, _, _, hard in S.lines(U"a b\n") do last = hard end
      assert.is_true(last)
    end)

    it("give nothing for the empty text and nothing after the end", function()
      for _, fn in ipairs { S.graphemes, S.words, S.sentences, S.lines } do
        assert.are.same({}, collect(fn("")))
        assert.are.same({}, collect(fn(U.empty)))
        local step = fn("ab")
        while step() do end
        assert.is_nil(step())
        assert.is_nil(step())
      end
    end)

    it("survive collections mid-loop, abandoned loops and nested loops", function()
      local words = {}
      for w in S.words(table.concat { "alpha", " ", "beta" }) do
        collectgarbage()
        words[#words + 1] = w
        local inner = {}
        for g in S.graphemes(table.concat { w, "\204\129" }) do inner[#inner + 1] = g end
        assert.are.equal(#w == 1 and 1 or #w, #inner)
      end
      assert.are.same({ "alpha", " ", "beta" }, words)
      -- Loops left after one step (their iterators go with the collector),
      -- more of them than the cache keeps.
      for k = 1, 200 do
        local step = S.lines(U("x y z " .. k), k % 2 == 0 and "ja" or "th")
        step()
      end
      collectgarbage()
      collectgarbage()
      assert.are.same({ "x ", "y ", "z ", "9" }, pieces(S.lines("x y z 9", "ja")))
    end)

    it("follow the locale's rules, keeping the iterators of each locale apart", function()
      local text = "ちょっと待ってー"
      local strict = { "ちょっ", "と", "待っ", "てー" }
      local normal = { "ち", "ょ", "っ", "と", "待", "っ", "て", "ー" }
      for _ = 1, 3 do
        assert.are.same(strict, pieces(S.lines(text, "en")))
        assert.are.same(normal, pieces(S.lines(text, "ja")))
        assert.are.same(strict, pieces(S.lines(U(text), "ja@lb=strict")))
        assert.are.same(normal, pieces(S.lines(U(text), "ja")))
      end
      -- No locale: ICU's default locale, read when the loop needs its iterator.
      local core = require "icu"
      local saved = core.defaultlocale()
      core.defaultlocale("ja_JP")
      local ok, got = pcall(pieces, S.lines(text))
      core.defaultlocale(saved)
      assert(ok, got)
      assert.are.same(normal, got)
      assert.are.same(strict, pieces(S.lines(text, "en")))
    end)

    it("take locales and fall back to the root rules for unknown ones", function()
      for _, locale in ipairs { "en", "de_CH", "zz_ZZ", "", ("x"):rep(300) } do
        assert.are.same({ "ab", " ", "cd" }, pieces(S.words("ab cd", locale)))
      end
    end)
  end)

  describe("len", function()
    it("counts grapheme clusters", function()
      local cases = {
        { "", 0 },
        { "abc", 3 },
        { "e\204\129", 1 },
        { "a\r\nb", 3 },
        { u8(0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467), 1 },
        { "हिन्दी", 2 },
        { "日本語", 3 },
        { "\255\255", 2 },
      }
      for _, c in ipairs(cases) do
        assert.are.equal(c[2], S.len(c[1]), c[1])
        assert.are.equal(c[2], S.len(U(c[1])), c[1])
      end
    end)
  end)

  describe("width", function()
    it("counts terminal columns per grapheme cluster", function()
      -- { text, columns, columns with ambiguous = 2, what }
      local cases = {
        { "", 0, 0, "empty" },
        { "hello", 5, 5, "ASCII" },
        { "e\204\129", 1, 1, "e and a combining acute" },
        { "\204\129", 0, 0, "a lone combining mark" },
        { "a\204\129\204\163b", 2, 2, "two marks on one base" },
        { "日本語", 6, 6, "CJK ideographs" },
        { "한국어", 6, 6, "Hangul syllables" },
        { u8(0x1100, 0x1161, 0x11A8), 2, 2, "Hangul jamo L V T" },
        { u8(0xFF48, 0xFF49), 4, 4, "fullwidth forms" },
        { u8(0xFF76, 0xFF80), 2, 2, "halfwidth katakana" },
        { u8(0x3000), 2, 2, "ideographic space" },
        { u8(0x1F600), 2, 2, "emoji with Emoji_Presentation" },
        { u8(0x2764), 1, 1, "emoji without U+FE0F" },
        { u8(0x2764, 0xFE0F), 2, 2, "emoji with U+FE0F" },
        { u8(0x31, 0xFE0F, 0x20E3), 2, 2, "keycap" },
        { u8(0x1F44D, 0x1F3FD), 2, 2, "skin tone" },
        { u8(0x261D, 0x1F3FB), 2, 2, "skin tone on a text-style base" },
        { u8(0x1F1E9, 0x1F1EA), 2, 2, "flag" },
        { u8(0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467, 0x200D, 0x1F466), 2, 2, "ZWJ family" },
        { u8(0x2764, 0x200D, 0x1F525), 2, 2, "ZWJ sequence on a text-style base" },
        { "\t\n\r\0\127", 0, 0, "controls" },
        { u8(0x85, 0x2028, 0x2029), 0, 0, "NEL and the separators" },
        { u8(0x200B, 0xAD, 0x2060, 0xFEFF), 0, 0, "format characters" },
        { u8(0x115F), 0, 0, "default ignorable" },
        { u8(0xB7, 0x3B1, 0x2460), 3, 6, "East Asian Ambiguous" },
        { "\255", 1, 2, "ill-formed byte (U+FFFD is ambiguous)" },
        { "हिन्दी", 2, 2, "Devanagari clusters" },
      }
      for _, c in ipairs(cases) do
        assert.are.equal(c[2], S.width(c[1]), c[4])
        assert.are.equal(c[2], S.width(c[1], 1), c[4])
        assert.are.equal(c[3], S.width(c[1], 2), c[4])
        assert.are.equal(c[2], S.width(U(c[1])), c[4] .. " (ustring)")
        assert.are.equal(c[3], S.width(U(c[1]), 2), c[4] .. " (ustring)")
      end
    end)

    it("refuses other values for ambiguous", function()
      for _, bad in ipairs { 0, 3, 1.5, "2", true } do
        fails_with("1 or 2 expected", S.width, "x", bad)
      end
    end)
  end)

  describe("truncate", function()
    it("keeps the longest prefix of whole clusters that fits with the tail", function()
      local e = "\226\128\166" -- …
      -- { text, columns, tail, expected }
      local cases = {
        { "Hello world", 11, e, "Hello world" },
        { "Hello world", 8, e, "Hello w" .. e },
        { "Hello world", 8, nil, "Hello wo" },
        { "日本語テキスト", 7, e, "日本語" .. e },
        { "日本語", 5, nil, "日本" },
        { "abcdef", 2, "...", "ab" },
        { "ab\204\129cd", 2, nil, "ab\204\129" },
        { "ab😀cd", 3, nil, "ab" },
        { "ab😀cd", 4, nil, "ab😀" },
        { "ab😀cd", 4, e, "ab" .. e },
        { u8(0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467) .. "x", 2, nil, u8(0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467) },
      }
      for _, c in ipairs(cases) do
        assert.are.equal(c[4], S.truncate(c[1], c[2], c[3]), c[1] .. " " .. c[2])
        local ut = c[3] and U(c[3]) or nil
        assert.are.equal(U(c[4]), S.truncate(U(c[1]), c[2], ut), c[1] .. " " .. c[2] .. " (ustring)")
      end
      assert.are.equal("\194\183\194\183", S.truncate("\194\183\194\183\194\183", 2))
      assert.are.equal("\194\183", S.truncate("\194\183\194\183\194\183", 2, nil, 2))
    end)

    it("gives the text itself when it fits", function()
      local u = U"short"
      assert.are.equal(u, S.truncate(u, 5, U"..."))
      assert.is_true(rawequal(u, S.truncate(u, 80)))
    end)

    it("wants a tail of the text's type and columns of at least 1", function()
      fails_with("string expected, got ustring", S.truncate, "abc", 2, U"~")
      fails_with("expecting ustring", S.truncate, U"abc", 2, "~")
      fails_with("string expected, got table", S.truncate, "abc", 2, {})
      for _, bad in ipairs { 0, 0.5, -1, 0 / 0 } do fails_with("columns must be at least 1", S.truncate, "abc", bad) end
      fails_with("number expected", S.truncate, "abc")
      fails_with("1 or 2 expected", S.truncate, "abc", 2, nil, 3)
    end)
  end)

  describe("wrap", function()
    local function same(want, text, columns, locale)
      assert.are.same(want, S.wrap(text, columns, locale), text .. " at " .. columns)
      local lines = S.wrap(U(text), columns, locale)
      local strings = {}
      for k, line in ipairs(lines) do
        assert.is_true(U.isustring(line))
        strings[k] = tostring(line)
      end
      assert.are.same(want, strings, text .. " at " .. columns .. " (ustring)")
    end

    it("fills lines greedily at line-break opportunities", function()
      same({ "The quick", "brown fox", "jumps over", "the lazy", "dog" }, "The quick brown fox jumps over the lazy dog", 10)
      same({ "The quick brown fox jumps over the lazy dog" }, "The quick brown fox jumps over the lazy dog", 43)
      same({ "well-", "known" }, "well-known", 6)
    end)

    it("always breaks at mandatory breaks, which are not part of the lines", function()
      same({ "a" }, "a\n", 5)
      same({ "a", "", "b" }, "a\n\nb", 5)
      same({}, "", 5)
      same({ "one", "two three" }, "one\ntwo three", 20)
      same({ "a", "b", "c" }, "a\r\nb\rc", 20)
      same({ "x", "y" }, "x" .. u8(0x2028) .. "y", 20)
    end)

    it("drops white space at the end of lines, not at their start", function()
      same({ "foo", "bar" }, "foo   bar", 5)
      same({ "foo   bar" }, "foo   bar", 9)
      same({ "foo", "bar" }, "foo \t \nbar", 20)
      same({ "  foo", "bar" }, "  foo bar", 6)
      same({ "ab" }, "ab     ", 3)
    end)

    it("breaks segments wider than the limit between clusters", function()
      same({ "supercal", "ifragili", "stic", "word" }, "supercalifragilistic word", 8)
      same({ "ab", "c" .. "e\204\129", "x" }, "abce\204\129 x", 2)
      same({ "日", "本" }, "日本", 1)
    end)

    it("wraps CJK text without spaces and counts wide characters twice", function()
      same({ "日本語の", "テキスト", "を折り返", "す" }, "日本語のテキストを折り返す", 8)
      same({ "日本語の", "テキスト", "を折り返", "す" }, "日本語のテキストを折り返す", 9, "ja")
    end)

    it("puts emoji on the next line when they pass the limit", function()
      same({ "ab", "😀", "cd" }, "ab 😀 cd", 4)
      same({ "ab 😀", "cd" }, "ab 😀 cd", 5)
      same({ "ab 👨‍👩‍👧", "cd" }, "ab 👨‍👩‍👧 cd", 5)
    end)

    it("truncates columns toward zero and refuses bad arguments", function()
      same({ "ab", "cd" }, "ab cd", 4.9)
      for _, bad in ipairs { 0, 0.99, -3, 0 / 0 } do fails_with("columns must be at least 1", S.wrap, "abc", bad) end
      fails_with("number expected", S.wrap, "abc")
      fails_with("1 or 2 expected", S.wrap, "abc", 3, nil, 0)
      fails_with("string or ustring expected, got table", S.wrap, {}, 3)
      fails_with("string or ustring expected, got no value", S.graphemes)
      assert.are.same({ "\194\183\194\183", "\194\183" }, S.wrap("\194\183\194\183\194\183", 4, nil, 2))
    end)
  end)
end)
