-- icu.char: character names, categories, scripts and properties, checked
-- over every code point against the Unicode Character Database files of the
-- Unicode version of this ICU (copies in tests/data).
local sample = require "sample"
local testdata = require "data"
describe("icu.char", function()
  local U = require "icu.ustring"
  local C = require "icu.char"

  local function data_file(name) return testdata.read("ucd15-" .. name) end

  -- UnicodeData.txt: name and category per code point; ranges (First/Last
  -- pairs) give the category to every code point between.
  local names, categories = {}, {}
  do
    local first
    for line in data_file("UnicodeData.txt"):gmatch("[^\n]+") do
      local hex, name, gc = line:match("^(%x+);([^;]*);([^;]*);")
      local cp = tonumber(hex, 16)
      if name:match(", First>$") then
        first = cp
      elseif name:match(", Last>$") then
        for c = first, cp do categories[c] = gc end
      else
        categories[cp] = gc
        if name:sub(1, 1) ~= "<" then names[cp] = name end
      end
    end
  end

  it("publishes the Unicode and ICU versions", function()
    assert.are.equal("15.0", C.UNICODE_VERSION)
    assert.truthy(C.ICU_VERSION:match("^72%.%d+"), C.ICU_VERSION)
    -- The data files agree with this Unicode version.
    assert.truthy(data_file("Scripts.txt"):find("^# Scripts%-15%.0%.0%.txt"))
  end)

  it("names every assigned code point as UnicodeData.txt does, and finds it by that name", function()
    local bad = {}
    for cp = 0, 0x10FFFF, sample.stride do
      local gc = categories[cp]
      local name = C.name(cp)
      if names[cp] and name ~= names[cp] then
        bad[#bad + 1] = ("U+%04X: %s, expected %s"):format(cp, tostring(name), names[cp])
      elseif gc and gc ~= "Cc" and gc ~= "Cs" and gc ~= "Co" and not name then
        bad[#bad + 1] = ("U+%04X has no name"):format(cp)
      elseif name and C.fromname(name) ~= cp then
        bad[#bad + 1] = ("U+%04X: fromname(%q) gives %s"):format(cp, name, tostring(C.fromname(name)))
      elseif not gc and name then
        bad[#bad + 1] = ("U+%04X is unassigned but named %s"):format(cp, name)
      end
      if #bad > 10 then break end
    end
    assert.are.same({}, bad)
  end)

  it("gives the general category of every code point as UnicodeData.txt does", function()
    local bad = {}
    for cp = 0, 0x10FFFF, sample.stride do
      local want = categories[cp] or "Cn"
      local got = C.category(cp)
      if got ~= want then
        bad[#bad + 1] = ("U+%04X: %s, expected %s"):format(cp, got, want)
        if #bad > 10 then break end
      end
    end
    assert.are.same({}, bad)
  end)

  it("gives the script of every code point as Scripts.txt does", function()
    local scripts = {}
    for line in data_file("Scripts.txt"):gmatch("[^\n]+") do
      local from, to, script = line:match("^(%x+)%.%.(%x+)%s*;%s*([%w_]+)")
      if not from then
        from, script = line:match("^(%x+)%s*;%s*([%w_]+)")
        to = from
      end
      if from then
        for c = tonumber(from, 16), tonumber(to, 16) do scripts[c] = script end
      end
    end
    local bad = {}
    for cp = 0, 0x10FFFF, sample.stride do
      local want = scripts[cp] or "Unknown"
      local got = C.script(cp)
      if got ~= want then
        bad[#bad + 1] = ("U+%04X: %s, expected %s"):format(cp, got, want)
        if #bad > 10 then break end
      end
    end
    assert.are.same({}, bad)
  end)

  describe("fromname", function()
    it("accepts names in any case, the corrected names of NameAliases.txt and U+XXXX", function()
      local cases = {
        { "LATIN SMALL LETTER A", 0x61 },
        { "latin small letter a", 0x61 },
        { "GRINNING FACE", 0x1F600 },
        { "CJK UNIFIED IDEOGRAPH-4E00", 0x4E00 },
        { "HANGUL SYLLABLE GAG", 0xAC01 },
        -- U+1D0C5 is named "... FHTORA ..." (a misspelling kept for stability).
        { "BYZANTINE MUSICAL SYMBOL FTHORA SKLIRON CHROMA VASIS", 0x1D0C5 },
        { "BYZANTINE MUSICAL SYMBOL FHTORA SKLIRON CHROMA VASIS", 0x1D0C5 },
        { "LATIN CAPITAL LETTER GHA", 0x01A2 },
        { "U+0041", 0x41 },
        { "u+1f600", 0x1F600 },
        { "U+10FFFF", 0x10FFFF },
      }
      for _, case in ipairs(cases) do
        assert.are.equal(case[2], C.fromname(case[1]), case[1])
        assert.are.equal(case[2], C.fromname(U(case[1])), case[1])
      end
    end)

    it("gives nil for what names nothing", function()
      for _, s in ipairs { "", "NO SUCH CHARACTER", "U+110000", "U+41", "U+0041 ", "U+00000041", "LATIN SMALL LETTER A\0",
                           ("A"):rep(300) } do
        assert.is_nil(C.fromname(s), s)
      end
    end)
  end)

  describe("of one code point", function()
    it("take a number or the first code point of a text of either type", function()
      for _, arg in ipairs { 0x1F600, "😀", "😀x", U"😀", 0x1F600 + 0.7 } do
        assert.are.equal("GRINNING FACE", C.name(arg))
        assert.are.equal("So", C.category(arg))
      end
      -- Ill-formed UTF-8 reads as U+FFFD.
      assert.are.equal("REPLACEMENT CHARACTER", C.name("\255x"))
      -- A lone surrogate of a ustring is that code point.
      assert.are.equal("Cs", C.category(U.unescape("\\uD800")))
    end)

    it("describe the character", function()
      local cases = {
        -- cp, category, script, block, age, numeric
        { 0x41, "Lu", "Latin", "Basic_Latin", "1.1", nil },
        { 0x3B1, "Ll", "Greek", "Greek_And_Coptic", "1.1", nil },
        { 0x665, "Nd", "Arabic", "Arabic", "1.1", 5 },
        { 0xBD, "No", "Common", "Latin_1_Supplement", "1.1", 0.5 },
        { 0x4E07, "Lo", "Han", "CJK_Unified_Ideographs", "1.1", 10000 },
        { 0x300, "Mn", "Inherited", "Combining_Diacritical_Marks", "1.1", nil },
        { 0x20AC, "Sc", "Common", "Currency_Symbols", "2.1", nil },
        { 0x1F600, "So", "Common", "Emoticons", "6.1", nil },
        { 0x1F979, "So", "Common", "Supplemental_Symbols_And_Pictographs", "14.0", nil },
        { 0x11F00, "Mn", "Kawi", "Kawi", "15.0", nil },
        { 0x378, "Cn", "Unknown", "Greek_And_Coptic", nil, nil },
        { 0xE0080, "Cn", "Unknown", "No_Block", nil, nil },
        { 0xF0000, "Co", "Unknown", "Supplementary_Private_Use_Area_A", "2.0", nil },
      }
      for _, case in ipairs(cases) do
        local cp = case[1]
        local what = ("U+%04X"):format(cp)
        assert.are.equal(case[2], C.category(cp), what)
        assert.are.equal(case[3], C.script(cp), what)
        assert.are.equal(case[4], C.block(cp), what)
        assert.are.equal(case[5], C.age(cp), what)
        assert.are.equal(case[6], C.numeric(cp), what)
      end
      assert.are.equal("5", tostring(C.numeric("5")))
    end)

    it("read binary and enumerated properties by long or short name", function()
      local cases = {
        { 0x3042, "East_Asian_Width", "W" },
        { 0x3042, "ea", "W" },
        { 0x41, "ea", "Na" },
        { 0x61, "Alphabetic", true },
        { 0x31, "Alpha", false },
        { 0x1F600, "Emoji", true },
        { 0x1F600, "Extended_Pictographic", true },
        { 0x61, "General_Category", "Ll" },
        { 0x61, "gc", "Ll" },
        { 0x61, "Script", "Latn" },
        { 0x5D0, "Bidi_Class", "R" },
        { 0x300, "Canonical_Combining_Class", "A" },
        { 0x5B0, "ccc", "CCC10" },
        { 0x1100, "Hangul_Syllable_Type", "L" },
        { 0x2028, "Line_Break", "BK" },
        { 0x41, "Age", "1.1" },
        { 0xBD, "Numeric_Value", 0.5 },
        { 0x378, "Age", nil },
      }
      for _, case in ipairs(cases) do
        assert.are.equal(case[3], C.property(case[1], case[2]), case[2])
      end
    end)
  end)

  describe("codepoints", function()
    it("gives each code point with its UTF-16 position, for either type", function()
      local function collect(s)
        local list = {}
        for cp, pos in C.codepoints(s) do list[#list + 1] = { cp, pos } end
        return list
      end
      local want = { { 0x61, 1 }, { 0xE9, 2 }, { 0x1F600, 3 }, { 0x62, 5 } }
      assert.are.same(want, collect("aé😀b"))
      assert.are.same(want, collect(U"aé😀b"))
      assert.are.same({}, collect(""))
      assert.are.same({ { 0x31, 1 }, { 0x32, 2 } }, collect(12))
      -- Ill-formed UTF-8: one U+FFFD per ill-formed sequence; a lone surrogate as is.
      assert.are.same({ { 0x61, 1 }, { 0xFFFD, 2 }, { 0xFFFD, 3 }, { 0x62, 4 } }, collect("a\255\226\130b"))
      assert.are.same({ { 0xDC00, 1 }, { 0x61, 2 } }, collect(U.unescape("\\uDC00a")))
    end)
  end)

  describe("argument errors", function()
    local function fails_with(pattern, f, ...)
      local ok, err = pcall(f, ...)
      assert.is_false(ok)
      assert.truthy(tostring(err):find(pattern, 1, true), "unexpected error: " .. tostring(err))
    end

    it("refuse what is no code point", function()
      for _, name in ipairs { "name", "category", "script", "block", "age", "numeric" } do
        fails_with("invalid codepoint", C[name], -1)
        fails_with("invalid codepoint", C[name], 0x110000)
        fails_with("invalid codepoint", C[name], 0 / 0)
        fails_with("invalid codepoint", C[name], 1 / 0)
        fails_with("empty string", C[name], "")
        fails_with("number, string or ustring expected, got no value", C[name])
        fails_with("number, string or ustring expected, got table", C[name], {})
      end
      fails_with("string or ustring expected, got boolean", C.fromname, true)
      fails_with("string or ustring expected, got no value", C.codepoints)
    end)

    it("refuse unknown properties and those without values per code point", function()
      fails_with("bad argument #2", C.property, 0x41, "No_Such_Property")
      fails_with("unknown property 'No_Such_Property'", C.property, 0x41, "No_Such_Property")
      fails_with("'Name' is not a binary or enumerated property", C.property, 0x41, "Name")
      fails_with("'General_Category_Mask' is not a binary or enumerated property", C.property, 0x41,
                 "General_Category_Mask")
      fails_with("'gcm' is not a binary or enumerated property", C.property, 0x41, "gcm")
      fails_with("string expected, got no value", C.property, 0x41)
    end)
  end)
end)
