-- icu.bidi: the Unicode Bidirectional Algorithm over Lua strings (byte
-- positions) and ustrings (UTF-16 positions): levels, visual runs, reordering,
-- shaping, wrapping for display and positions on the display.
local sample = require "sample"
-- Globals read once: busted's environment makes every global access a lookup
-- through its own tables, which the conformance loops would feel.
local ipairs, tonumber, tostring, assert = ipairs, tonumber, tostring, assert
local concat, char, floor = table.concat, string.char, math.floor
local U = require "icu.ustring"
local B = require "icu.bidi"

local root = assert(os.getenv("UW_SOURCE_DIR"), "UW_SOURCE_DIR is not set")
local testdata = root .. "/tests/data/"

-- UTF-8 of code points (the test's own encoder, independent of the module).
local function utf8_of(cps)
  local out = {}
  for k, c in ipairs(cps) do
    if c < 0x80 then
      out[k] = char(c)
    elseif c < 0x800 then
      out[k] = char(0xC0 + floor(c / 64), 0x80 + c % 64)
    elseif c < 0x10000 then
      out[k] = char(0xE0 + floor(c / 4096), 0x80 + floor(c / 64) % 64, 0x80 + c % 64)
    else
      out[k] = char(0xF0 + floor(c / 262144), 0x80 + floor(c / 4096) % 64,
        0x80 + floor(c / 64) % 64, 0x80 + c % 64)
    end
  end
  return concat(out)
end

local function u8(...) return utf8_of { ... } end

local function units_of(cp, ustring)
  if ustring then return cp >= 0x10000 and 2 or 1 end
  return cp < 0x80 and 1 or cp < 0x800 and 2 or cp < 0x10000 and 3 or 4
end

-- Bidi_Mirroring_Glyph of the characters the conformance files and the
-- cases here show at odd levels (from ICU 72's u_charMirror).
local mirror = {
  [0x0028] = 0x0029, [0x0029] = 0x0028, [0x005B] = 0x005D, [0x005D] = 0x005B, [0x007B] = 0x007D,
  [0x007D] = 0x007B, [0x2329] = 0x232A, [0x232A] = 0x2329, [0x3008] = 0x3009, [0x3009] = 0x3008,
  [0x003C] = 0x003E, [0x003E] = 0x003C,
}

-- What "nocontrols" drops: ZWNJ, ZWJ, LRM, RLM, the embeddings, overrides and isolates.
local function is_control(c)
  return (c >= 0x200C and c <= 0x200F) or (c >= 0x202A and c <= 0x202E) or (c >= 0x2066 and c <= 0x2069)
end

local function join(list) return concat(list, " ") end

-- The UTF-8 of single code points, made once each.
local utf8_one = setmetatable({}, { __index = function(t, c)
  local v = utf8_of { c }
  t[c] = v
  return v
end })

-- Scratch tables of the conformance checks, reused from case to case (under
-- collector stress every allocation costs a whole collection). `fill` is the
-- number of entries in use.
local scratch = { index_at = {}, index_ending = {}, visual = {}, odd = {}, pieces = {} }

-- A conformance text for one string type: the text, and the character index
-- at the first and at the last position of every character (in the scratch
-- tables: one text is checked at a time).
local function prepare(cps, ustring)
  local pieces = scratch.pieces
  local index_at, index_ending = scratch.index_at, scratch.index_ending
  local at = 1
  for k = 1, #cps do
    local c = cps[k]
    pieces[k] = utf8_one[c]
    index_at[at] = k
    at = at + units_of(c, ustring)
    index_ending[at - 1] = k
  end
  local s = concat(pieces, "", 1, #cps)
  if ustring then s = U(s) end
  return s
end

-- One conformance case through levels, runs and reorder for the text
-- prepare made last. `want` holds a level per character (false for those
-- removed by rule X9), `order` the visual order of the others (0-based
-- indexes), `para` the paragraph level or nil. Returns a description of the
-- first disagreement, or nil.
--
-- Levels are accepted in one other form: where every expected level has the
-- parity of the paragraph (the text is all of one direction), ICU 72 gives
-- every character the paragraph level itself, which orders the text alike.
local function check_case(s, cps, ustring, dir, want, order, para, plain)
  local n = #cps
  local levels, got_para = B.levels(s, dir)
  if not levels then return "levels failed: " .. tostring(got_para) end
  if #levels ~= n then return ("%d levels for %d characters"):format(#levels, n) end
  if para and got_para ~= para then return ("paragraph level %d, want %d"):format(got_para, para) end
  for k = 1, n do
    if want[k] and levels[k] ~= want[k] then
      for j = 1, n do
        if levels[j] ~= got_para or (want[j] and want[j] % 2 ~= got_para % 2) then
          return "levels " .. join(levels)
        end
      end
      break
    end
  end

  -- The runs, as character indexes in visual order, must give the order.
  local runs = B.runs(s, dir)
  if not runs then return "runs failed" end
  local index_at, index_ending = scratch.index_at, scratch.index_ending
  local visual, odd = scratch.visual, scratch.odd
  local fill, shown = 0, 0
  for r = 1, #runs do
    local run = runs[r]
    local a, b, level = index_at[run[1]], index_ending[run[2]], run[3]
    if not a or not b or b < a or b > n then return ("run %d-%d is not on characters"):format(run[1], run[2]) end
    local from, to, step = a, b, 1
    if level % 2 == 1 then from, to, step = b, a, -1 end
    for k = from, to, step do
      fill = fill + 1
      visual[fill] = k
      odd[k] = level % 2 == 1
      if want[k] then
        shown = shown + 1
        if order[shown] ~= k - 1 then return ("order differs at %d (character %d)"):format(shown, k - 1) end
      end
      if levels[k] ~= level then return ("run %d-%d at level %d holds level %d"):format(run[1], run[2], level, levels[k]) end
    end
  end
  if fill ~= n then return "runs do not cover the text" end
  if shown ~= #order then return "order too short" end

  -- reorder: the characters in the runs' order, mirrored at odd levels.
  local pieces = scratch.pieces
  for pass = 1, plain and 2 or 1 do
    local drop, m = pass == 1, 0
    for v = 1, n do
      local k = visual[v]
      local c = cps[k]
      if not (drop and is_control(c)) then
        m = m + 1
        pieces[m] = utf8_one[odd[k] and mirror[c] or c]
      end
    end
    local t = concat(pieces, "", 1, m)
    if ustring then t = U(t) end
    if (drop and B.reorder(s, dir, "nocontrols") or B.reorder(s, dir)) ~= t then
      return drop and "reorder with nocontrols" or "reorder"
    end
  end
  return nil
end

describe("icu.bidi", function()
  it("is registered as icu.bidi", function()
    assert.are.equal(B, icu.bidi)
    for _, f in ipairs { "direction", "levels", "runs", "reorder", "shape", "wrap", "tovisual", "tological" } do
      assert.are.equal("function", type(B[f]), f)
    end
  end)

  -- Unicode 15.0's bidi conformance files: every case through both string
  -- types. ICU 72 disagrees with no case beyond the form of levels that
  -- check_case accepts; a disagreement would have to be listed here (and
  -- still disagree, so that the list stays exact).
  describe("conformance", function()
    local exempt = {
      BidiTest = {},
      BidiCharacterTest = {
        -- Unicode 8.0's clarifications that ICU 72 does not follow: an
        -- override applied to an isolate initiator or PDI tightly flanked by
        -- embeddings, and to paired brackets (their resolved class);
        -- nonspacing marks after paired brackets, with or without a BN
        -- (ZWJ) between, taking the bracket's resolved class.
        { 59, "auto" }, { 60, "rtl" }, { 61, "auto" }, { 62, "ltr" },
        { 65, "auto" }, { 66, "auto" }, { 67, "auto" }, { 68, "auto" }, { 69, "auto" }, { 70, "auto" },
        { 71, "auto" }, { 72, "auto" }, { 73, "auto" }, { 74, "auto" }, { 75, "auto" }, { 76, "auto" },
        { 77, "auto" }, { 78, "auto" }, { 79, "auto" }, { 80, "auto" },
        { 83, "rtl" }, { 84, "rtl" }, { 85, "ltr" }, { 86, "ltr" }, { 87, "ltr" }, { 88, "ltr" },
        { 102, "ltr" }, { 108, "ltr" }, { 113, "ltr" }, { 120, "rtl" },
      },
    }

    -- The file's text, read at once: its lines are then found without a
    -- string made for each (under collector stress, every allocation costs
    -- a whole collection, and the files have 590,000 lines).
    local function read_file(name)
      local path = testdata .. "ucd15-" .. name .. ".txt"
      local f = io.open(path, "rb")
      assert(f, "conformance file missing: " .. path)
      local text = f:read("*a")
      f:close()
      return text
    end

    -- Calls line(text, first, last, number) for every line that is not empty
    -- or a comment (its first byte is neither "#" nor a line end).
    local find, byte, sub = string.find, string.byte, string.sub
    local function each_line(text, line)
      local pos, n, len = 1, 0, #text
      while pos <= len do
        local e = find(text, "\n", pos, true) or len + 1
        n = n + 1
        local b = byte(text, pos)
        if e > pos and b ~= 35 and b ~= 13 then line(text, pos, e - 1, n) end
        pos = e + 1
      end
    end

    -- One representative character per bidi class.
    local class_char = {
      L = 0x61, R = 0x05D0, AL = 0x0627, EN = 0x31, ES = 0x2B, ET = 0x24, AN = 0x0660, CS = 0x2C,
      NSM = 0x0300, BN = 0x200C, B = 0x2029, S = 0x09, WS = 0x20, ON = 0x21, LRE = 0x202A, LRO = 0x202D,
      RLE = 0x202B, RLO = 0x202E, PDF = 0x202C, LRI = 0x2066, RLI = 0x2067, FSI = 0x2068, PDI = 0x2069,
    }
    local bit_dirs = { { 1, "auto" }, { 2, "ltr" }, { 4, "rtl" } }

    local function parse_levels(text)
      local list = {}
      for token in text:gmatch("%S+") do list[#list + 1] = token ~= "x" and tonumber(token) end
      return list
    end

    -- The cases of BidiTest, each given to `check(line number, code points,
    -- dirs, levels, order)` as the file is read (the file's cases are too
    -- many to be kept: the collector would go over them all the time). A
    -- data line is one case for each paragraph direction of its bitset; the
    -- sample takes lines. Returns the number of data lines.
    local function bidi_test_cases(check)
      local k, levels, order = 0, nil, nil
      each_line(read_file("BidiTest"), function(text, first, last, n)
        if byte(text, first) == 64 then -- "@"
          local body = sub(text, first, last)
          local l = body:match("^@Levels:%s*(.-)%s*$")
          local o = body:match("^@Reorder:%s*(.-)%s*$")
          if l then levels = parse_levels(l) elseif o then order = parse_levels(o) end
          return
        end
        k = k + 1
        if not sample.take(k) then return end
        local classes, bits = sub(text, first, last):match("^%s*(.-)%s*;%s*(%x+)%s*$")
        bits = tonumber(bits, 16)
        local dirs = {}
        for _, bd in ipairs(bit_dirs) do
          if floor(bits / bd[1]) % 2 == 1 then dirs[#dirs + 1] = bd[2] end
        end
        local cps = {}
        for name in classes:gmatch("%S+") do cps[#cps + 1] = assert(class_char[name], name) end
        check(n, cps, dirs, levels, order)
      end)
      return k
    end

    local function character_test_cases(check)
      local k = 0
      local dirs = { ["0"] = { "ltr" }, ["1"] = { "rtl" }, ["2"] = { "auto" } }
      each_line(read_file("BidiCharacterTest"), function(text, first, last, n)
        k = k + 1
        if not sample.take(k) then return end
        local hex, d, para, levels, order = sub(text, first, last):match("^([^;]*);([^;]*);([^;]*);([^;]*);([^;#]*)")
        local cps = {}
        for h in hex:gmatch("%x+") do cps[#cps + 1] = tonumber(h, 16) end
        check(n, cps, assert(dirs[d]), parse_levels(levels), parse_levels(order), tonumber(para))
      end)
      return k
    end

    local files = {
      { "BidiTest", bidi_test_cases, false, 490000 },
      { "BidiCharacterTest", character_test_cases, true, 91000 },
    }
    for _, file in ipairs(files) do
      local name, read, plain, least = file[1], file[2], file[3], file[4]
      local skip = {}
      for _, e in ipairs(exempt[name]) do skip[e[1] .. " " .. e[2]] = true end
      for _, ustring in ipairs { false, true } do
        it(("%s for %s"):format(name, ustring and "ustrings" or "strings"), function()
          local failures, seen = {}, {}
          local cases = read(function(n, cps, dirs, levels, order, para)
            local text = prepare(cps, ustring)
            for _, dir in ipairs(dirs) do
              local why = check_case(text, cps, ustring, dir, levels, order, para, plain)
              if skip[n .. " " .. dir] then
                seen[n .. " " .. dir] = true
                if not why then failures[#failures + 1] = ("line %d %s is exempted but agrees"):format(n, dir) end
              elseif why then
                failures[#failures + 1] = ("line %d %s: %s"):format(n, dir, why)
              end
            end
          end)
          assert(cases > least, "too few cases in " .. name)
          if sample.stride == 1 then
            for _, e in ipairs(exempt[name]) do
              local key = e[1] .. " " .. e[2]
              if not seen[key] then failures[#failures + 1] = ("line %s is exempted but is no case"):format(key) end
            end
          end
          assert(#failures == 0, name .. ":\n  " .. concat(failures, "\n  ", 1, math.min(#failures, 20)))
        end)
      end
    end
  end)

  -- Texts that mix directions, with their levels and runs worked out by
  -- UAX #9 (positions: bytes of the string, units of the ustring).
  local alef, bet, gimel, dalet = 0x05D0, 0x05D1, 0x05D2, 0x05D3
  local mixed = {
    {
      name = "Arabic with numbers and English",
      cps = { 0x0633, 0x0644, 0x0627, 0x0645, 0x20, 0x31, 0x32, 0x33, 0x20, 0x61, 0x62, 0x63 },
      dir = nil, para = 1,
      levels = { 1, 1, 1, 1, 1, 2, 2, 2, 1, 2, 2, 2 },
      runs = { { 14, 16, 2 }, { 13, 13, 1 }, { 10, 12, 2 }, { 1, 9, 1 } },
      uruns = { { 10, 12, 2 }, { 9, 9, 1 }, { 6, 8, 2 }, { 1, 5, 1 } },
      visual = { 0x61, 0x62, 0x63, 0x20, 0x31, 0x32, 0x33, 0x20, 0x0645, 0x0627, 0x0644, 0x0633 },
    },
    {
      name = "English with Hebrew and a number",
      cps = { 0x61, 0x62, 0x20, alef, bet, 0x20, 0x31, 0x32, 0x20, 0x63 },
      dir = nil, para = 0,
      levels = { 0, 0, 0, 1, 1, 1, 2, 2, 0, 0 },
      runs = { { 1, 3, 0 }, { 9, 10, 2 }, { 4, 8, 1 }, { 11, 12, 0 } },
      uruns = { { 1, 3, 0 }, { 7, 8, 2 }, { 4, 6, 1 }, { 9, 10, 0 } },
      visual = { 0x61, 0x62, 0x20, 0x31, 0x32, 0x20, bet, alef, 0x20, 0x63 },
    },
    {
      name = "Hebrew with brackets and a number",
      cps = { alef, bet, 0x20, 0x28, gimel, dalet, 0x29, 0x20, 0x32, 0x30 },
      dir = nil, para = 1,
      levels = { 1, 1, 1, 1, 1, 1, 1, 1, 2, 2 },
      runs = { { 13, 14, 2 }, { 1, 12, 1 } },
      uruns = { { 9, 10, 2 }, { 1, 8, 1 } },
      visual = { 0x32, 0x30, 0x20, 0x28, dalet, gimel, 0x29, 0x20, bet, alef },
    },
    {
      name = "brackets around English in a right-to-left paragraph",
      cps = { alef, 0x20, 0x28, 0x61, 0x62, 0x29, 0x20, bet },
      dir = "rtl", para = 1,
      levels = { 1, 1, 1, 2, 2, 1, 1, 1 },
      runs = { { 7, 10, 1 }, { 5, 6, 2 }, { 1, 4, 1 } },
      uruns = { { 6, 8, 1 }, { 4, 5, 2 }, { 1, 3, 1 } },
      visual = { bet, 0x20, 0x28, 0x61, 0x62, 0x29, 0x20, alef },
    },
    {
      name = "an isolate of Hebrew and a number in English",
      cps = { 0x61, 0x20, 0x2067, alef, bet, 0x20, 0x31, 0x32, 0x2069, 0x20, 0x62 },
      dir = "ltr", para = 0,
      levels = { 0, 0, 0, 1, 1, 1, 2, 2, 0, 0, 0 },
      runs = { { 1, 5, 0 }, { 11, 12, 2 }, { 6, 10, 1 }, { 13, 17, 0 } },
      uruns = { { 1, 3, 0 }, { 7, 8, 2 }, { 4, 6, 1 }, { 9, 11, 0 } },
      visual = { 0x61, 0x20, 0x2067, 0x31, 0x32, 0x20, bet, alef, 0x2069, 0x20, 0x62 },
    },
    {
      name = "an embedding of English in a right-to-left paragraph",
      cps = { alef, 0x202A, 0x61, 0x20, 0x62, 0x202C, bet },
      dir = "rtl", para = 1,
      levels = { 1, false, 2, 2, 2, false, 1 },
      visual_nocontrols = { bet, 0x61, 0x20, 0x62, alef },
    },
  }

  describe("levels, runs and reorder", function()
    for _, case in ipairs(mixed) do
      for _, ustring in ipairs { false, true } do
        it(("of %s (%s)"):format(case.name, ustring and "ustring" or "string"), function()
          local s = utf8_of(case.cps)
          local function typed(cps)
            local t = utf8_of(cps)
            return ustring and U(t) or t
          end
          if ustring then s = U(s) end
          local levels, para = B.levels(s, case.dir)
          assert.are.equal(case.para, para)
          assert.are.equal(#case.cps, #levels)
          for k, want in ipairs(case.levels) do
            if want then assert.are.equal(want, levels[k], "level of character " .. k) end
          end
          local runs = case[ustring and "uruns" or "runs"]
          if runs then assert.are.same(runs, B.runs(s, case.dir)) end
          if case.visual then assert.are.equal(typed(case.visual), B.reorder(s, case.dir)) end
          if case.visual_nocontrols then
            assert.are.equal(typed(case.visual_nocontrols), B.reorder(s, case.dir, "nocontrols"))
          end
        end)
      end
    end

    it("read ill-formed UTF-8 as U+FFFD, one per maximal ill-formed subpart", function()
      -- \255, then a truncated three-byte sequence, Hebrew alef, "a".
      local s = "\255\226\130" .. u8(alef) .. "a"
      local levels, para = B.levels(s)
      assert.are.same({ 1, 1, 1, 2 }, levels)
      assert.are.equal(1, para)
      assert.are.same({ { 6, 6, 2 }, { 1, 5, 1 } }, B.runs(s))
      assert.are.equal("a" .. u8(alef, 0xFFFD, 0xFFFD), B.reorder(s))
      assert.are.equal("rtl", B.direction("\255" .. u8(alef)))
      -- On the display the replacement characters take their own three bytes.
      assert.are.equal(4, B.tovisual(s, 3))
      assert.are.equal(7, B.tovisual(s, 1))
      assert.are.equal(1, B.tological(s, 8))
      assert.are.equal(2, B.tological(s, 4))
    end)

    it("keep surrogate pairs whole and count lone surrogates as characters in ustrings", function()
      local s = U(u8(alef, 0x1F600, 0x61, bet))
      local levels = B.levels(s, "rtl")
      assert.are.same({ 1, 1, 2, 1 }, levels)
      assert.are.same({ { 5, 5, 1 }, { 4, 4, 2 }, { 1, 3, 1 } }, B.runs(s, "rtl"))
      assert.are.equal(U(u8(bet, 0x61, 0x1F600, alef)), B.reorder(s, "rtl"))
      assert.are.equal(3, B.tovisual(s, 2))
      assert.are.equal(3, B.tovisual(s, 3))
      assert.are.equal(2, B.tological(s, 3))
      assert.are.equal(2, B.tological(s, 4))
      -- A lone surrogate has the class of an unassigned code point: L.
      local lone = U.fromraw(U.toraw(U(u8(alef))) .. U.toraw(U.unescape("\\uD800")) .. U.toraw(U"a"))
      assert.are.same({ 1, 2, 2 }, (B.levels(lone)))
      assert.are.equal(U.toraw(U.unescape("\\uD800")) .. U.toraw(U"a") .. U.toraw(U(u8(alef))),
        U.toraw(B.reorder(lone)))
      assert.are.equal(1, B.tovisual(lone, 2))
    end)

    it("give nothing for empty texts", function()
      for _, e in ipairs { "", U.empty } do
        local levels, para = B.levels(e)
        assert.are.same({}, levels)
        assert.are.equal(0, para)
        assert.are.equal(1, select(2, B.levels(e, "rtl")))
        assert.are.same({}, B.runs(e, "rtl"))
        assert.are.equal(e, B.reorder(e, "rtl", "shape nocontrols digits"))
        assert.are.equal(e, B.shape(e))
        assert.are.same({}, B.wrap(e, 10))
        assert.are.equal("neutral", B.direction(e))
        assert.is_nil(B.tovisual(e, 1))
        assert.is_nil(B.tological(e, 1))
      end
    end)

    it("resolve each paragraph at its own level", function()
      local s = "ab\n" .. u8(alef, bet) .. "\r\n" .. "12"
      local levels, para = B.levels(s)
      assert.are.equal(0, para)
      -- "12" alone is all of one direction: ICU gives it the paragraph level.
      assert.are.same({ 0, 0, 0, 1, 1, 1, 1, 0, 0 }, levels)
      -- Each paragraph is one line to reorder, its separator included (UAX #9 L2).
      assert.are.equal("ab\n\n\r" .. u8(bet, alef) .. "12", B.reorder(s))
      assert.are.same({ { 1, 3, 0 }, { 4, 9, 1 }, { 10, 11, 0 } }, B.runs(s))
      assert.are.same({ 0, 0, 0, 0, 1, 1, 1, 1, 0, 0 }, (B.levels(U"ab\r\n" .. U(u8(alef, bet)) .. U"\r\n12")), "CR LF")
    end)

    it("resolve a paragraph of very many brackets in pieces at the paragraph's level", function()
      local s = u8(alef) .. ("(a)"):rep(1500)
      local levels, para = B.levels(s)
      assert.are.equal(1, para)
      assert.are.equal(4501, #levels)
      for k = 2, #levels, 3 do assert.are.equal(1, levels[k], "bracket " .. k) end
      for k = 3, #levels, 3 do assert.are.equal(2, levels[k], "letter " .. k) end
      local visual = B.reorder(s)
      assert.are.equal(("(a)"):rep(1500) .. u8(alef), visual)
    end)
  end)

  describe("direction", function()
    it("is the direction of the first strong character", function()
      local cases = {
        { "abc", "ltr" }, { u8(alef) .. "abc", "rtl" }, { "123 " .. u8(0x0633) .. " x", "rtl" },
        { "123 !?", "neutral" }, { u8(0x2067, alef, 0x2069) .. "a", "rtl" }, { "\255 \226\130a", "ltr" },
      }
      for _, c in ipairs(cases) do
        assert.are.equal(c[2], B.direction(c[1]), c[1])
        assert.are.equal(c[2], B.direction(U(c[1])), c[1])
      end
    end)
  end)

  describe("reorder options", function()
    local s = utf8_of { 0x0633, 0x0644, 0x0627, 0x0645, 0x20, 0x31, 0x32, 0x33, 0x20, 0x61, 0x62, 0x63 }
    it("shape in logical order, drop controls and use Arabic-Indic digits", function()
      for _, ustring in ipairs { false, true } do
        local t = ustring and U(s) or s
        local function typed(cps)
          local r = utf8_of(cps)
          return ustring and U(r) or r
        end
        assert.are.equal(typed { 0x61, 0x62, 0x63, 0x20, 0x31, 0x32, 0x33, 0x20, 0xFEE1, 0xFEFC, 0xFEB3 },
          B.reorder(t, nil, "shape"))
        assert.are.equal(typed { 0x61, 0x62, 0x63, 0x20, 0x661, 0x662, 0x663, 0x20, 0x0645, 0x0627, 0x0644, 0x0633 },
          B.reorder(t, "auto", "digits"))
        assert.are.equal(typed { 0x61, 0x62, 0x63, 0x20, 0x661, 0x662, 0x663, 0x20, 0xFEE1, 0xFEFC, 0xFEB3 },
          B.reorder(t, "auto", "digits shape"))
        local marked = typed { 0x200F, 0x61, 0x2067, 0x62, 0x2069 }
        assert.are.equal(typed { 0x61, 0x62 }, B.reorder(marked, "ltr", "nocontrols"))
        assert.are.equal(marked, B.reorder(marked, "ltr"))
      end
    end)

    it("refuse unknown words and directions", function()
      local ok, err = pcall(B.reorder, s, "ltr", "shape mirror")
      assert.is_false(ok)
      assert.truthy(tostring(err):find("unknown option 'mirror'", 1, true))
      ok, err = pcall(B.levels, s, "up")
      assert.is_false(ok)
      assert.truthy(tostring(err):find("invalid option 'up'", 1, true))
      ok, err = pcall(B.runs, {})
      assert.is_false(ok)
      assert.truthy(tostring(err):find("string or ustring expected, got table", 1, true))
      ok, err = pcall(B.shape, s, "digits shape")
      assert.is_false(ok)
      assert.truthy(tostring(err):find("unknown option 'shape'", 1, true))
    end)
  end)

  describe("shape", function()
    -- u_shapeArabic of ICU 72 (logical order, ligatures shrinking the text).
    local cases = {
      { "", { 0x0633, 0x0644, 0x0627, 0x0645 }, { 0xFEB3, 0xFEFC, 0xFEE1 } },
      { "", { 0x0628, 0x064A, 0x062A }, { 0xFE91, 0xFEF4, 0xFE96 } },
      { "", { 0x0644, 0x0627 }, { 0xFEFB } },
      { "", { 0x0645, 0x0631, 0x062D, 0x0628, 0x0627 }, { 0xFEE3, 0xFEAE, 0xFEA3, 0xFE92, 0xFE8E } },
      { "digits", { 0x0639, 0x0631, 0x0628, 0x064A, 0x0020, 0x0031, 0x0032, 0x0033 },
        { 0xFECB, 0xFEAE, 0xFE91, 0xFEF2, 0x0020, 0x0661, 0x0662, 0x0663 } },
      { "", { 0x062D, 0x064E, 0x0628, 0x0020, 0x0041 }, { 0xFEA3, 0xFE77, 0xFE90, 0x0020, 0x0041 } },
      { "", { 0x0628, 0x200D }, { 0xFE91, 0x200D } },
      { "unshape", { 0xFEB3, 0xFEFC, 0xFEE1 }, { 0x0633, 0x0644, 0x0627, 0x0645 } },
      { "unshape digits", { 0xFE91, 0xFEF4, 0xFE96, 0x0020, 0x0661, 0x0662 },
        { 0x0628, 0x064A, 0x062A, 0x0020, 0x0031, 0x0032 } },
      { "", { 0x0061, 0x0062, 0x0031 }, { 0x0061, 0x0062, 0x0031 } },
      { "", { 0x0628, 0x0627, 0x0628, 0x000A, 0x0628 }, { 0xFE91, 0xFE8E, 0xFE8F, 0x000A, 0xFE8F } },
    }
    it("gives ICU's presentation forms for both string types", function()
      for _, c in ipairs(cases) do
        local opts = c[1] ~= "" and c[1] or nil
        assert.are.equal(utf8_of(c[3]), B.shape(utf8_of(c[2]), opts), c[1])
        assert.are.equal(U(utf8_of(c[3])), B.shape(U(utf8_of(c[2])), opts), c[1])
      end
    end)
  end)

  describe("wrap", function()
    local S = require "icu.segment"
    it("reorders each line with its paragraph's levels", function()
      -- "shalom olam 12 ab": the second line alone would read left to right.
      local s = u8(0x05E9, 0x05DC, 0x05D5, 0x05DD, 0x20, 0x05E2, 0x05D5, 0x05DC, 0x05DD) .. " 12 ab"
      for _, ustring in ipairs { false, true } do
        local t = ustring and U(s) or s
        local lines = B.wrap(t, 9)
        assert.are.equal(2, #lines)
        local want1 = u8(0x05DD, 0x05DC, 0x05D5, 0x05E2, 0x20, 0x05DD, 0x05D5, 0x05DC, 0x05E9)
        assert.are.equal(ustring and U(want1) or want1, lines[1])
        assert.are.equal(ustring and U"ab 12" or "ab 12", lines[2])
        assert.are.equal(ustring and U"12 ab" or "12 ab", B.reorder(ustring and U"12 ab" or "12 ab"))
        assert.are.same({ ustring and U"12 ab" or "12 ab" }, B.wrap(ustring and U"12 ab" or "12 ab", 9, "auto"))
      end
    end)

    it("gives icu.segment.wrap's lines for left-to-right text", function()
      local texts = { "a long line of text to wrap", "a\n\nb  c\r\nd", "supercalifragilistic word", "x",
        "tab\tand\vmore  spaces " }
      for _, s in ipairs(texts) do
        for _, columns in ipairs { 1, 3, 8, 40 } do
          assert.are.same(S.wrap(s, columns), B.wrap(s, columns, "ltr"), s)
          assert.are.same(S.wrap(U(s), columns), B.wrap(U(s), columns, "ltr"), s)
        end
      end
      -- segment's own cases: no white space kept at a cut inside a segment
      -- too wide for a line, a hard break at the end of a dictionary run.
      assert.are.same({ "ab", "cd" }, B.wrap("ab\194\160\194\160cd", 3, "ltr"))
      assert.are.same({ U"ab", U"cd" }, B.wrap(U"ab\194\160\194\160cd", 3, "ltr"))
      assert.are.same({ "x", "!", "ab", "c" }, B.wrap("x  !abc", 2, "ltr"))
      local thai = u8(0x0E20, 0x0E32, 0x0E29, 0x0E32, 0x0E44, 0x0E17, 0x0E22, 0x0E07, 0x0E48, 0x0E32, 0x0E22)
      assert.are.same({ thai }, B.wrap(thai .. "\n", 80, "ltr", "th"))
    end)

    it("keeps paragraphs apart and takes a locale", function()
      local s = "abc\n" .. u8(alef, bet, gimel) .. " " .. u8(0x0E20, 0x0E32, 0x0E29, 0x0E32, 0x0E44, 0x0E17, 0x0E22)
      local lines = B.wrap(s, 5, nil, "th")
      assert.are.equal("abc", lines[1])
      assert.are.equal(u8(gimel, bet, alef), lines[2])
      assert.are.equal(#S.wrap(s, 5, "th"), #lines)
      -- A line that holds a paragraph separator that is not a line break.
      local sep = u8(alef) .. "\28" .. "ab" .. u8(bet)
      assert.are.same({ "\28" .. u8(alef) .. "ab" .. u8(bet) }, B.wrap(sep, 20))
      assert.are.same({ U("\28" .. u8(alef) .. "ab" .. u8(bet)) }, B.wrap(U(sep), 20))
      -- Locale names go the way of icu.segment's: one that is not well
      -- formed gives the root rules.
      assert.are.same(B.wrap(s, 5, nil, "root"), B.wrap(s, 5, nil, "no such locale!"))
      -- The direction asked for applies to every paragraph.
      assert.are.same({ "ab 12", "cd" }, B.wrap("12 ab\ncd", 9, "rtl"))
      assert.are.same({ "12 ab", "cd" }, B.wrap("12 ab\ncd", 9, "ltr"))
      local ok, err = pcall(B.wrap, s, 0)
      assert.is_false(ok)
      assert.truthy(tostring(err):find("columns must be at least 1", 1, true))
    end)
  end)

  describe("tovisual and tological", function()
    local texts = {
      utf8_of { 0x0633, 0x0644, 0x0627, 0x0645, 0x20, 0x31, 0x32, 0x33, 0x20, 0x61, 0x62, 0x63 },
      utf8_of { 0x61, 0x62, 0x20, alef, bet, 0x20, 0x31, 0x32, 0x20, 0x28, 0x63, 0x29, 0x1F600 },
      utf8_of { alef, 0x0A, 0x61, 0x2067, bet, 0x1F600, 0x2069, 0x5B, 0x5D },
      "plain ascii",
    }
    it("map every character to its place in reorder's text and back", function()
      for _, s0 in ipairs(texts) do
        for _, ustring in ipairs { false, true } do
          for _, dir in ipairs { "auto", "ltr", "rtl" } do
            local s = ustring and U(s0) or s0
            local sub = ustring and U.sub or string.sub
            local visual = B.reorder(s, dir)
            local len = ustring and #U.toraw(s) / 2 or #s
            local i = 1
            while i <= len do
              -- the character at i: up to the next position tological maps to itself
              local v = B.tovisual(s, i, dir)
              assert.are.equal(i, B.tological(s, v, dir), ("%s %d"):format(dir, i))
              local j = i + 1
              while j <= len and B.tovisual(s, j, dir) == v do j = j + 1 end
              local c, shown = sub(s, i, j - 1), sub(visual, v, v + (j - i) - 1)
              local mirrored = { ["("] = ")", [")"] = "(", ["["] = "]", ["]"] = "[" }
              local cs = tostring(c)
              if cs ~= tostring(shown) then assert.are.equal(mirrored[cs], tostring(shown), dir .. " " .. i) end
              i = j
            end
            assert.is_nil(B.tovisual(s, len + 1, dir))
            assert.is_nil(B.tological(s, 0, dir))
            assert.are.equal(B.tovisual(s, len, dir), B.tovisual(s, -1, dir))
          end
        end
      end
    end)
  end)
end)
