-- Locale names from outside: every function that opens ICU's services for a
-- locale checks the name, reads it in one canonical form and hands ICU only a
-- fixed set of names. Names that once crashed ICU run in child processes, so
-- that a crash fails its case instead of ending the test run.
local U = require "icu.ustring"
local L = require "icu.locale"
local S = require "icu.segment"

local function quote(s) return "'" .. s:gsub("'", "'\\''") .. "'" end

-- The interpreter running this file (busted is its script).
local interpreter = arg and arg[-1]
local sanitized = (os.getenv("LD_PRELOAD") or ""):find("asan", 1, true) ~= nil

-- Runs `body` (the body of a function) in a new process of this interpreter
-- with every module loaded and the globals L, S, U8, U, C (the collator
-- module) and F (the ufile module); returns its exit status and what it
-- wrote: "ok:" or "error:" and the function's first result or error.
local function in_child(body)
  local script, out = os.tmpname(), os.tmpname()
  local f = assert(io.open(script, "w"))
  f:write([[
    require "uniweave"
    L, S, U8, U, C, F = icu.locale, icu.segment, icu.utf8, icu.ustring, icu.collator, icu.ufile
    local ok, r = pcall(function() ]], body, [[ end)
    io.write(ok and "ok:" or "error:", tostring(r))
  ]])
  f:close()
  local r1, _, r3 = os.execute(("%s %s >%s 2>&1"):format(quote(interpreter), quote(script), quote(out)))
  os.remove(script)
  f = assert(io.open(out, "rb"))
  local text = f:read("*a")
  f:close()
  os.remove(out)
  local status = type(r1) == "number" and math.floor(r1 / 256) + r1 % 256 or (r3 or 0)
  if r1 == true then status = 0 end
  return status, text
end

-- Every case: the body, and what its child must write (a plain substring).
local function each_in_child(cases)
  local failures = {}
  for _, c in ipairs(cases) do
    local status, text = in_child(c[1])
    if status ~= 0 or not text:find(c[2], 1, true) then
      failures[#failures + 1] = ("%s\n  -> status %s, %q (want %q)"):format(c[1], tostring(status), text, c[2])
    end
  end
  assert(#failures == 0, table.concat(failures, "\n"))
end

-- Names that crashed ICU 72 behind the module's earlier check (printable
-- ASCII under 256 bytes): a language subtag of 12 letters or more, empty
-- keywords, a fixed 157-byte copy in the plural rules, odd names whose
-- ordinal rules ICU reads from a null source.
local hostile = {
  '("a"):rep(12)', '"@="', '"@a="', '"en@="', '("_"):rep(157)', '"8xA44310b412x"', '"A x730a36876 38 "',
  '"en@calendar=;"', '"de_" .. ("X"):rep(150)',
}

describe("hostile locale names", function()
  it("are refused by icu.locale, each in a child process", function()
    local cases = {}
    for _, name in ipairs(hostile) do
      for _, call in ipairs {
        'L.date(0, "full", %s, "UTC")', 'L.date(0, "skeleton:yMMMd", %s, "UTC")',
        'L.parsedate("1970", "skeleton:y", %s, "UTC")', 'L.plural(1, %s)', 'L.plural(1, %s, "ordinal")',
        'L.number(1, nil, %s)', 'L.parse("1", %s)', 'L.list({ "a", "b" }, %s)', 'L.relative(1, "day", %s)',
        'L.displayname("de", %s)', 'L.displayname(%s)', 'L.accept("de", { %s })',
      } do
        cases[#cases + 1] = { "return " .. call:format(name), "invalid locale name" }
      end
    end
    each_in_child(cases)
  end)

  it("give the root rules in icu.segment and a soft failure in title", function()
    local cases = {}
    for _, name in ipairs(hostile) do
      local loop = 'local t = {} for w in S.%s("a b.", %s) do t[#t + 1] = w end return table.concat(t, "|")'
      cases[#cases + 1] = { loop:format("words", name), "ok:a| |b|." }
      cases[#cases + 1] = { loop:format("lines", name), "ok:a |b." }
      cases[#cases + 1] = { loop:format("sentences", name), "ok:a b." }
      cases[#cases + 1] = { ('return table.concat(S.wrap("aa bb", 2, %s), "|")'):format(name), "ok:aa|bb" }
      cases[#cases + 1] = { ('return S.len("a\\204\\129b", %s)'):format(name), "ok:2" }
      cases[#cases + 1] = { ('return S.next("a b.", 1, "word", %s)'):format(name), "ok:2" }
      cases[#cases + 1] = { ('return S.previous("a b.", 5, "line", %s)'):format(name), "ok:3" }
      local spans = 'local t = {} for i, j in S.spans("a b.", "%s", %s) do t[#t + 1] = i .. "-" .. j end return table.concat(t, "|")'
      cases[#cases + 1] = { spans:format("sentence", name), "ok:1-4" }
      cases[#cases + 1] = { spans:format("grapheme", name), "ok:1-1|2-2|3-3|4-4" }
      cases[#cases + 1] = { ('return select(2, U8.title("ab cd", %s))'):format(name), "ok:U_ILLEGAL_ARGUMENT_ERROR" }
      cases[#cases + 1] = { ('return select(2, U.title(U"ab cd", %s))'):format(name), "ok:U_ILLEGAL_ARGUMENT_ERROR" }
    end
    each_in_child(cases)
  end)

  it("crash none of the functions that take them as ICU does", function()
    -- These pass the name to ICU as they always did; they must only survive it.
    local cases = {}
    for _, name in ipairs(hostile) do
      for _, call in ipairs {
        "C.open(%s)", "U.upper(U'abc', %s)", "U.lower(U'ABC', %s)", "U8.upper('abc', %s)", "U8.lower('ABC', %s)",
        "U8.upper(('a'):rep(600), %s)", "icu.defaultlocale(%s) return L.date(0, 'full', nil, 'UTC')",
        "icu.defaultlocale(%s) return L.plural(1, nil, 'ordinal')",
        "icu.defaultlocale(%s) for w in S.words('a b') do end return U8.title('ab')",
        "local p = os.tmpname() local f = F.open(p, 'w', nil, %s) local r = f and f:write(1.5) os.remove(p) return r",
        "local p = os.tmpname() local f = assert(F.open(p, 'w')) f:locale(%s) local r = f:write(1.5) os.remove(p) return r",
      } do
        cases[#cases + 1] = { call:format(name), ":" }
      end
    end
    each_in_child(cases)
  end)
end)

describe("locale names", function()
  it("are read as ICU names or BCP 47 tags in any case, and legacy codes as their successors", function()
    local t = 1700000000
    for _, same in ipairs {
      { "de_CH", "de-CH", "DE-ch", "de_ch", "de_CH_X1", "de-CH-x-private", "de_CH@foo=bar" },
      { "zh_TW", "zh-TW", "zh_Hant_TW", "zh-hant-tw" },
      { "he", "iw", "he_IL", "iw-IL" },
      { "sr_Latn", "sh", "SR-latn" },
      { "ja_JP@calendar=japanese", "ja-JP-u-ca-japanese", "ja_JP@ca=japanese", "ja_JP@CALENDAR=Japanese" },
      { "ar_EG@numbers=latn", "ar-EG-u-nu-latn" },
      { "en_US_POSIX", "en-US-u-va-posix", "en_us_posix" },
    } do
      local want = L.date(t, "full", same[1], "UTC") .. L.number(1234.5, nil, same[1])
      for _, name in ipairs(same) do
        assert.are.equal(want, L.date(t, "full", name, "UTC") .. L.number(1234.5, nil, name), name)
        assert.are.equal(want, L.date(t, "full", U(name), "UTC") .. L.number(1234.5, nil, U(name)), name)
      end
    end
    -- The keywords each service reads are kept, others (and unknown values) dropped.
    assert.are.equal("١٬٢٣٤٫٥", L.number(1234.5, nil, "en@numbers=arab"))
    assert.are.equal("1,234.5", L.number(1234.5, nil, "en@numbers=bogus;calendar=japanese"))
    assert.are.equal(L.date(t, "date:full", "en-u-ca-buddhist", "UTC"), L.date(t, "date:full", "en@calendar=buddhist", "UTC"))
    assert.are_not.equal(L.date(t, "date:full", "en", "UTC"), L.date(t, "date:full", "en@calendar=buddhist", "UTC"))
    assert.are.equal(L.date(t, "date:full", "en", "UTC"), L.date(t, "date:full", "en@calendar=nonesuch", "UTC"))
    -- A region without data of its own for the language keeps its week data.
    assert.are.equal(L.date(t, "pattern:e", "fr@rg=uszzzz", "UTC"), L.date(t, "pattern:e", "fr_US", "UTC"))
    assert.are_not.equal(L.date(t, "pattern:e", "fr", "UTC"), L.date(t, "pattern:e", "fr_US", "UTC"))
    -- The line break style of the locale reaches the break iterator.
    local function lines(s, locale)
      local t = {}
      for w in S.lines(s, locale) do t[#t + 1] = w end
      return table.concat(t, "|")
    end
    local text = "\227\129\130\227\129\129\227\129\130"  -- あぁあ: a small kana breaks only loosely
    assert.are_not.equal(lines(text, "ja@lb=strict"), lines(text, "ja@lb=loose"))
    assert.are.equal(lines(text, "ja-u-lb-loose"), lines(text, "ja@lb=loose"))
    -- So it does for the cursors and spans.
    assert.are.equal(4, S.next(text, 1, "line", "ja-u-lb-loose"))
    assert.are.equal(7, S.next(text, 1, "line", "ja@lb=strict"))
    assert.are.equal(4, S.previous(text, 7, "line", "JA@LB=LOOSE"))
    local ends = {}
    for _, j in S.spans(text, "line", "ja-u-lb-loose") do ends[#ends + 1] = j end
    assert.are.equal("3|6|9", table.concat(ends, "|"))
  end)

  it("that are not well formed are refused, and well-formed odd ones are not", function()
    for _, name in ipairs {
      "@", "en@", "en@calendar", "en@calendar=", "en@=x", "en@calendar=x;", "en@a=b;;c=d", "en_US.UTF-8",
      "C", "x", "e", "1", "toolonglanguage", "de-", "-de", "de--CH", "de_CH_", "de__", "_", "__",
      "de-Latn-Latn-CH-CH", "en-a-bb-a-cc", "en-x", "en-u", ("a"):rep(9), "de ch", "de\tCH", "de\0CH",
      "en@calendar=a b", "de_CH@x=\255", ("a"):rep(156), "de-" .. ("ab"):rep(80),
    } do
      local ok, err = pcall(L.number, 1, nil, name)
      assert(not ok and tostring(err):find("invalid locale name", 1, true), ("%q: %s"):format(name, tostring(err)))
      -- icu.segment gives the root rules for them, as for locales it does not know.
      local words = {}
      for w in S.words("a b", name) do words[#words + 1] = w end
      assert.are.equal("a| |b", table.concat(words, "|"), name)
      local ends = {}
      for _, j in S.spans("a b", "word", name) do ends[#ends + 1] = j end
      assert.are.equal("1|2|3", table.concat(ends, "|"), name)
      assert.are.equal(2, S.next("a b", 1, "word", name), name)
      assert.are.equal(3, S.previous("a b", 4, "word", name), name)
    end
    for _, name in ipairs {
      "", "root", "und", "_CH", "und-CH", "x-private", "en-x-a-b", "de__PHONEBOOK", "de-1996", "sl-rozaj-biske",
      "zh-yue-HK", "abcde", "xx", "xx_YY", "en-a-bb-b-cc", "en@attribute=x", "en@x=a-b;t=de", "en-Zzzz-001",
    } do
      assert.is_string(L.number(1, nil, name), name)
      assert.is_string(L.date(0, "full", name, "UTC"), name)
      assert.is_string(L.plural(1, name, "ordinal"), name)
    end
    -- A language ICU has no data for gives the root locale's formats.
    assert.are.equal(L.date(0, "full", "", "UTC"), L.date(0, "full", "xx_YY", "UTC"))
  end)

  it("leave memory flat, however many distinct ones arrive", function()
    local function resident()
      local f = io.open("/proc/self/statm")
      if not f then return 0 end
      local _, pages = f:read("*n", "*n")
      f:close()
      return pages * 4096
    end
    -- Distinct names of every form: variants, private use, unknown keywords
    -- and values, regions without data for the language.
    local regions = { "US", "BR", "JP", "IN", "FR", "GB", "MX", "EG" }
    local function name(i)
      local k = i % 5
      if k == 0 then return "de_DE_X" .. i end
      if k == 1 then return "en-GB-x-n" .. i end
      if k == 2 then return ("fr@calendar=gregorian;foo=x%d"):format(i) end
      if k == 3 then return ("es_%s_V%d"):format(regions[i % 8 + 1], i) end
      return ("ja-JP-u-nu-latn-x-q%d"):format(i)
    end
    local function batch(from, n)
      for i = from, from + n - 1 do
        local locale = name(i)
        assert(L.number(1234.5, nil, locale))
        assert(L.date(0, "full", locale, "UTC"))
        assert(L.plural(2, locale, "ordinal"))
        assert(L.list({ "a", "b" }, locale))
        assert(L.relative(-1, "day", locale))
        for _ in S.words("a b", locale) do end
        for _ in S.lines("a b", locale) do end
        for _ in S.spans("a b", "sentence", locale) do end
        S.next("a b", 1, "word", locale)
        S.wrap("aa bb", 2, locale)
      end
      collectgarbage()
      collectgarbage()
      return resident(), collectgarbage("count")
    end
    -- 100,000 names in two batches; fewer under the sanitizer, whose
    -- quarantine makes the resident size meaningless (only Lua's count
    -- there), and in the reliability suites (valgrind, collector stress),
    -- which sample their cases (UW_SAMPLE) and make it meaningless too.
    local sample = math.max(1, tonumber(os.getenv("UW_SAMPLE") or "") or 1)
    local n = math.max(1000, math.floor((sanitized and 10000 or 50000) / sample))
    local resident_too = not sanitized and sample == 1
    local r1, c1 = batch(0, n)
    local r2, c2 = batch(n, n)
    -- Before, the second batch alone grew the process by well over 100 MB.
    assert(c2 - c1 < 256, ("Lua memory grew by %.0f KB"):format(c2 - c1))
    if resident_too then assert(r2 - r1 < 8 * 2 ^ 20, ("resident size grew by %.0f KB"):format((r2 - r1) / 1024)) end
  end)
end)
