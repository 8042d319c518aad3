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
-- (A loop is its step function and its state, as the loop functions return them.)
local function collect(step, state)
  local list = {}
  for piece, i, j, extra in step, state do list[#list + 1] = { piece, i, j, extra } end
  return list
end

local function pieces(step, state)
  local list = {}
  for piece in step, state do list[#list + 1] = tostring(piece) end
  return list
end

-- The boundaries of a spans loop as positions (1 to len + 1), checking that
-- the spans follow one another.
local function boundary_list(step, state)
  local list = { 1 }
  for i, j in step, state do
    if i ~= list[#list] then return { "gap at " .. i } end
    list[#list + 1] = j + 1
  end
  return list
end

-- The first boundary after i and the last before it, from a boundary list.
local function after(list, i)
  for _, b in ipairs(list) do if b > i then return b end end
  return nil
end

local function before(list, i)
  local found
  for _, b in ipairs(list) do if b < i then found = b end end
  return found
end

-- Checks next and previous of kind at every position of s (and around both
-- ends) against the boundaries; returns the first difference or nil.
local function cursor_difference(s, len, kind, locale, list)
  for i = -1, len + 2 do
    local n, p = S.next(s, i, kind, locale), S.previous(s, i, kind, locale)
    if n ~= after(list, i) or p ~= before(list, i) then
      return ("%s at %d: next %s (want %s), previous %s (want %s)"):format(kind, i, tostring(n),
        tostring(after(list, i)), tostring(p), tostring(before(list, i)))
    end
  end
  return nil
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

    -- { file stem, function, kind }
    local files = {
      { "Grapheme", S.graphemes, "grapheme" },
      { "Word", S.words, "word" },
      { "Sentence", S.sentences, "sentence" },
      { "Line", S.lines, "line" },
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
    local function boundaries(fn, s, sub, len)
      local list, last = {}, 0
      for piece, i, j in fn(s, "root") do
        if i ~= last + 1 or piece ~= sub(s, i, j) or j < i then return nil end
        list[#list + 1] = j
        last = j
      end
      if last ~= len then return nil end
      return list
    end

    local function units_of(cp, ustring) return ustring and (cp >= 0x10000 and 2 or 1) or #utf8_of { cp } end

    for _, file in ipairs(files) do
      local stem, fn, kind = file[1], file[2], file[3]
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
            local got = boundaries(fn, s, sub, offset)
            local same = got ~= nil and table.concat(got, " ") == table.concat(want, " ")
            -- The cursors and spans agree with the loop at every position.
            if got then
              local list = { 1 }
              for k, b in ipairs(got) do list[k + 1] = b + 1 end
              local diff = cursor_difference(s, offset, kind, "root", list)
              if diff then failures[#failures + 1] = ("line %d: %s"):format(n, diff) end
              local spans = boundary_list(S.spans(s, kind, "root"))
              if table.concat(spans, " ") ~= table.concat(list, " ") then
                failures[#failures + 1] = ("line %d: spans %s"):format(n, table.concat(spans, " "))
              end
            end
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

    it("mark only the breaks after a mandatory break character as hard, also in dictionary runs", function()
      -- { text, locale, pieces with their hard flag }
      local cases = {
        { "ภาษาไทยง่าย\n", "th", { "ภาษา=false", "ไทย=false", "ง่าย\n=true" } },
        { "ภาษาไทย\nง่าย ดี", nil, { "ภาษา=false", "ไทย\n=true", "ง่าย =false", "ดี=false" } },
        { "ភាសាខ្មែរងាយ\n", "km", { "ភាសាខ្មែរ=false", "ងាយ\n=true" } },
        { "ພາສາລາວງ່າຍ\n", "lo", { "ພາສາ=false", "ລາວ=false", "ງ່າຍ\n=true" } },
        { "ကျွန်တော်မြန်မာစကားပြောတတ်ပါတယ်\n", "my",
          { "ကျွန်တော်=false", "မြန်မာ=false", "စကားပြော=false", "တတ်=false", "ပါ=false", "တယ်\n=true" } },
        { "今日は良い天気です。\n", "ja@lw=phrase", { "今日は=false", "良い=false", "天気です。\n=true" } },
        { "a\vb\fc\r" .. u8(0x85) .. "d" .. u8(0x2029) .. "e", nil,
          { "a\v=true", "b\f=true", "c\r=true", u8(0x85) .. "=true", "d" .. u8(0x2029) .. "=true", "e=false" } },
      }
      for _, c in ipairs(cases) do
        for _, s in ipairs { c[1], U(c[1]) } do
          local got, spans = {}, {}
          for piece, _, _, hard in S.lines(s, c[2]) do got[#got + 1] = tostring(piece) .. "=" .. tostring(hard) end
          assert.are.same(c[3], got, c[1])
          for _, _, hard in S.spans(s, "line", c[2]) do spans[#spans + 1] = hard end
          for k, g in ipairs(got) do assert.are.equal(g:sub(-4) == "true", spans[k]) end
        end
      end
    end)

    it("give nothing for the empty text and nothing after the end", function()
      for _, fn in ipairs { S.graphemes, S.words, S.sentences, S.lines, S.spans } do
        assert.are.same({}, collect(fn("")))
        assert.are.same({}, collect(fn(U.empty)))
        local step, state = fn("ab")
        while step(state) do end
        assert.is_nil(step(state))
        assert.is_nil(step(state))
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
        local step, state = S.lines(U("x y z " .. k), k % 2 == 0 and "ja" or "th")
        step(state)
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

  describe("loop functions", function()
    it("return one step function for every loop and keep the state in the state value", function()
      for _, name in ipairs { "graphemes", "words", "sentences", "lines", "spans" } do
        local f1, s1 = S[name]("a b")
        local f2, s2 = S[name](U"c", nil)
        assert.are.equal(f1, f2, name)
        assert.are.equal("userdata", type(s1), name)
        assert.are_not.equal(s1, s2, name)
        fails_with("expecting segment loop", f1)
        fails_with("expecting segment loop", f1, {})
        local other = name == "graphemes" and "words" or "graphemes"
        fails_with("expecting segment loop", f1, select(2, S[other]("x")))
      end
      -- Loops of one function run side by side, each in its own state.
      local f, a = S.graphemes("xy")
      local _, b = S.graphemes("pq")
      assert.are.equal("x", (f(a)))
      assert.are.equal("p", (f(b)))
      assert.are.equal("y", (f(a)))
      assert.are.equal("q", (f(b)))
      assert.is_nil(f(a))
    end)

    it("hold the text themselves and free it with the loop", function()
      local text = ("word "):rep(40000)
      collectgarbage()
      collectgarbage()
      local base = collectgarbage("count")
      for k = 1, 100 do
        local step, state = S.spans(text .. k, k % 2 == 0 and "line" or "word")
        step(state)
        step, state = S.graphemes(text .. k)
        step(state)
      end
      collectgarbage()
      collectgarbage()
      -- 200 loops of 200 KB each: nothing of them is left.
      assert.is_true(collectgarbage("count") - base < 2048)
    end)
  end)

  describe("spans", function()
    it("give the positions of every kind's pieces and the kind's extra", function()
      local text = "Hi 42, 東京!\nOK."
      for _, s in ipairs { text, U(text) } do
        local loops = { grapheme = S.graphemes, word = S.words, sentence = S.sentences, line = S.lines }
        for kind, fn in pairs(loops) do
          local want, got = {}, {}
          for _, i, j, extra in fn(s) do want[#want + 1] = ("%d-%d %s"):format(i, j, tostring(extra)) end
          for i, j, extra in S.spans(s, kind) do got[#got + 1] = ("%d-%d %s"):format(i, j, tostring(extra)) end
          assert.are.same(want, got, kind)
        end
      end
      local got = {}
      for i, j in S.spans("e\204\129x") do got[#got + 1] = i .. "-" .. j end
      assert.are.same({ "1-3", "4-4" }, got)
      got = {}
      for i, j, kind in S.spans("ภาษาไทย", "word", "th") do got[#got + 1] = i .. "-" .. j .. kind end
      assert.are.same({ "1-12letter", "13-21letter" }, got)
    end)

    it("refuse other kinds", function()
      fails_with("invalid option 'graphemes'", S.spans, "a", "graphemes")
      fails_with("invalid option 'x'", S.next, "a", 1, "x")
      fails_with("string expected", S.spans, "a", "word", {})
    end)
  end)

  describe("next and previous", function()
    local family = u8(0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467)
    local raw_le = U.toraw(U"a") == "a\0"
    -- A ustring of UTF-16 units (lone surrogates included).
    local function units(...)
      local out = {}
      for _, v in ipairs { ... } do
        local lo, hi = v % 256, math.floor(v / 256)
        out[#out + 1] = raw_le and string.char(lo, hi) or string.char(hi, lo)
      end
      return U.fromraw(table.concat(out))
    end

    it("step by grapheme cluster over emoji, flags, Devanagari and both ends", function()
      -- { text, positions, next of each, previous of each }
      local s = "a" .. u8(0x1F600) .. "e\204\129" .. u8(0x1F44D, 0x1F3FD) -- a 😀 é 👍🏽: 1, 2-5, 6-8, 9-16
      local cases = {
        { s, { -5, 0, 1, 2, 3, 5, 6, 8, 9, 16, 17, 18, 2 ^ 40 },
          { 1, 1, 2, 6, 6, 6, 9, 9, 17, 17, nil, nil, nil },
          { nil, nil, nil, 1, 2, 2, 2, 6, 6, 9, 9, 17, 17 } },
        { U(s), { 0, 1, 2, 3, 4, 6, 7, 10, 11 },
          { 1, 2, 4, 4, 6, 10, 10, nil, nil },
          { nil, nil, 1, 2, 2, 4, 6, 6, 10 } },
        { "", { -1, 0, 1, 2 }, { 1, 1, nil, nil }, { nil, nil, nil, 1 } },
        { U.empty, { 0, 1, 2 }, { 1, nil, nil }, { nil, nil, 1 } },
        { family .. "x", { 1, 2, 18, 19 }, { 19, 19, 19, 20 }, { nil, 1, 1, 1 } },
        { u8(0x1F1E9, 0x1F1EA, 0x1F1EF, 0x1F1F5, 0x1F1EB), { 1, 5, 9, 13, 17, 21 },
          { 9, 9, 17, 17, 21, nil }, { nil, 1, 1, 9, 9, 17 } },
        { "नमस्ते", { 1, 4, 7, 19 }, { 4, 7, 19, nil }, { nil, 1, 4, 7 } },
        { "a\r\nb", { 1, 2, 3, 4 }, { 2, 4, 4, 5 }, { nil, 1, 2, 2 } },
        { "a\255b\226\130c\237\160\128", { 2, 3, 4, 5, 6, 7, 8, 9, 10 },
          { 3, 4, 6, 6, 7, 8, 9, 10, nil }, { 1, 2, 3, 4, 4, 6, 7, 8, 9 } },
        { units(0x61, 0xD83D, 0xDE00, 0xD800, 0x62, 0xDC00), { 1, 2, 3, 4, 5, 6, 7 },
          { 2, 4, 4, 5, 6, 7, nil }, { nil, 1, 2, 2, 4, 5, 6 } },
      }
      for _, c in ipairs(cases) do
        for k, i in ipairs(c[2]) do
          local what = ("%q at %s"):format(tostring(c[1]), tostring(i))
          assert.are.equal(c[3][k], S.next(c[1], i), "next " .. what)
          assert.are.equal(c[4][k], S.previous(c[1], i), "previous " .. what)
          assert.are.equal(c[3][k], S.next(c[1], i, "grapheme", "en"), "next " .. what)
        end
      end
      -- Positions far outside the text, and truncated toward zero.
      for _, s2 in ipairs { s, U(s) } do
        assert.are.equal(1, S.next(s2, -2 ^ 63))
        assert.is_nil(S.previous(s2, -2 ^ 63))
        assert.is_nil(S.next(s2, 2 ^ 63))
        assert.are.equal(type(s2) == "string" and 17 or 10, S.previous(s2, 2 ^ 63))
        assert.are.equal(1, S.next(s2, 0 / 0)) -- NaN is taken as 0
      end
      assert.are.equal(6, S.next(s, 2.9))
      assert.are.equal(2, S.previous(s, 3.5))
    end)

    it("agree with the loops at every position of every kind", function()
      local texts = { "Hi there. How are you? Fine!", "one two\nthree\r\nfour", "Call 911, now! 東京タワー",
        "a" .. family .. "b " .. u8(0x1F1E9, 0x1F1EA) .. "\r\n" .. u8(0x1100, 0x1161, 0x11A8) .. "x",
        "ab\255 c\226\130 d\237\160\128 e\192\175.", "\216\128a " .. u8(0x261D, 0x1F3FB) .. " 1\239\184\143\226\131\163",
        "ภาษาไทยง่าย ภาษา", "" }
      local loops = { grapheme = S.graphemes, word = S.words, sentence = S.sentences, line = S.lines }
      for _, text in ipairs(texts) do
        for _, s in ipairs { text, U(text) } do
          local len = type(s) == "string" and #s or #U.toraw(s) / 2
          for kind, fn in pairs(loops) do
            for _, locale in ipairs { "en", "th" } do
              local list = boundary_list(S.spans(s, kind, locale))
              local want = { 1 }
              for _, _, j in fn(s, locale) do want[#want + 1] = j + 1 end
              assert.are.same(want, list)
              local diff = cursor_difference(s, len, kind, locale, list)
              assert(diff == nil, ("%q: %s"):format(text, tostring(diff)))
            end
          end
        end
      end
    end)

    it("check their arguments", function()
      fails_with("string or ustring expected, got nil", S.next, nil, 1)
      fails_with("number expected", S.next, "a")
      fails_with("number expected", S.previous, "a", "x")
      fails_with("invalid option 'lines'", S.previous, "a", 1, "lines")
      fails_with("string expected", S.next, "a", 1, "word", 5 > 4)
    end)
  end)

  describe("reverse", function()
    it("reverses the grapheme clusters, keeping each whole", function()
      local family = u8(0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467)
      local cases = {
        { "", "" },
        { "abc", "cba" },
        { "e\204\129x", "xe\204\129" },
        { u8(0x1F1E9, 0x1F1EA, 0x1F1EF, 0x1F1F5), u8(0x1F1EF, 0x1F1F5, 0x1F1E9, 0x1F1EA) },
        { u8(0x1F44D, 0x1F3FD) .. "!" .. family, family .. "!" .. u8(0x1F44D, 0x1F3FD) },
        { "नमस्ते", "स्तेमन" },
        { "a\r\nb", "b\r\na" },
        { "a\255b\226\130", "\226\130b\255a" },
      }
      for _, c in ipairs(cases) do
        assert.are.equal(c[2], S.reverse(c[1]), c[1])
        assert.are.equal(U(c[2]), S.reverse(U(c[1])), c[1] .. " (ustring)")
      end
      assert.is_true(U.isustring(S.reverse(U.empty)))
      fails_with("string or ustring expected, got table", S.reverse, {})
    end)
  end)

  describe("pad", function()
    it("pads to a number of columns, left, right or centred", function()
      -- { text, width, align, fill, expected }
      local cases = {
        { "ab", 5, nil, nil, "ab   " },
        { "ab", 5, "left", nil, "ab   " },
        { "ab", 5, "right", nil, "   ab" },
        { "ab", 5, "center", nil, " ab  " },
        { "ab", 6, "center", "*", "**ab**" },
        { "日本", 5, "right", nil, " 日本" },
        { "e\204\129", 3, nil, ".", "e\204\129.." },
        { "👍🏽", 4, "center", nil, " 👍🏽 " },
        { "ab", 7, "left", "-=", "ab-=-=-" },
        { "ab", 7, "center", "-=", "-=ab-=-" },
        { "a", 4, "left", "日", "a日 " },
        { "a", 6, "right", "日x", "日x日a" },
        { "", 3, nil, nil, "   " },
        { "abc", 3, "right", nil, "abc" },
        { "abcd", 3, "center", nil, "abcd" },
        { "ab", -1, nil, nil, "ab" },
        { "ab", 4.9, nil, nil, "ab  " },
        -- A text that starts with a mark (Telugu candrabindu, Devanagari
        -- visarga, Thai sara am) joins the fill before it into one cluster:
        -- the fill takes one column more.
        { "\224\176\129x", 5, "center", nil, "  \224\176\129x  " },
        { "\224\176\129", 4, "right", nil, "    \224\176\129" },
        { "\224\164\131x", 4, "center", "*", "**\224\164\131x*" },
        { "\224\184\179x", 5, "center", nil, "  \224\184\179x  " },
      }
      for _, c in ipairs(cases) do
        local what = ("%s %s %s"):format(c[1], tostring(c[2]), tostring(c[3]))
        assert.are.equal(c[5], S.pad(c[1], c[2], c[3], c[4]), what)
        assert.are.equal(U(c[5]), S.pad(U(c[1]), c[2], c[3], c[4] and U(c[4])), what .. " (ustring)")
      end
      for _, s in ipairs { "\224\176\129", "\216\128", "\204\129\216\128", "\224\164\131\216\128x" } do
        for _, align in ipairs { "left", "right", "center" } do
          assert.are.equal(7, S.width(S.pad(s, 7, align)), ("%q %s"):format(s, align))
        end
      end
      local u = U"wide text"
      assert.is_true(rawequal(u, S.pad(u, 4)))
    end)

    it("checks its arguments", function()
      fails_with("number expected", S.pad, "a")
      fails_with("invalid option 'middle'", S.pad, "a", 3, "middle")
      fails_with("string expected, got ustring", S.pad, "a", 3, nil, U"-")
      fails_with("expecting ustring", S.pad, U"a", 3, nil, "-")
      fails_with("fill must take at least one column", S.pad, "a", 3, nil, "")
      fails_with("fill must take at least one column", S.pad, "a", 3, nil, "\204\129")
      fails_with("resulting string too large", S.pad, "a", 2 ^ 40)
      fails_with("resulting string too large", S.pad, U"a", 2 ^ 33, "center", U"xy")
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

    it("makes one line of a dictionary run that ends in a line feed", function()
      same({ "ภาษาไทยง่าย" }, "ภาษาไทยง่าย\n", 80)
      same({ "ภาษาไทย", "ง่าย" }, "ภาษาไทย\nง่าย", 80, "th")
      same({ "今日は良い", "天気です。" }, "今日は良い天気です。\n", 10, "ja@lw=phrase")
    end)

    it("drops white space at the cuts of a segment wider than the limit", function()
      same({ "ab", "cd" }, "ab\194\160\194\160cd", 3)
      same({ "x", "!", "ab", "c" }, "x  !abc", 2)
      same({ "abc", "d" }, "abc\194\160\194\160\194\160\194\160\194\160d", 4)
      same({ "ab\194\160c", "d" }, "ab\194\160cd", 4)
      -- White space at the start of the text stays, cut where it must be.
      same({ "\194\160\194\160\194\160", "\194\160x" }, "\194\160\194\160\194\160\194\160x", 3)
    end)

    it("keeps grapheme clusters whole where a break opportunity falls inside one", function()
      -- ICU allows a line break after U+0600 (which begins a cluster with
      -- what follows) and before a spacing mark after a Hangul syllable.
      assert.are.same({ u8(0x600), u8(0x4E00) }, pieces(S.lines(u8(0x600, 0x4E00))))
      same({ u8(0x600, 0x4E00), u8(0x600, 0x4E00) }, u8(0x600, 0x4E00, 0x600, 0x4E00), 2)
      same({ u8(0xAC00, 0xE33), u8(0xAC00, 0xE33) }, u8(0xAC00, 0xE33, 0xAC00, 0xE33), 2)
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
