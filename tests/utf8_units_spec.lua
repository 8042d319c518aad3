-- icu.utf8 conversions between UTF-16 positions and byte positions (units,
-- byteindex, unitindex), the loop over characters (codes) and the strict
-- check and cleaning of UTF-8 (isvalid, sanitize).
--
-- Expected values come from hand-made tables and, for long and random texts,
-- from a reference decoder written here from the table of well-formed byte
-- sequences of the Unicode standard (maximal subparts of ill-formed input
-- read as U+FFFD, one UTF-16 unit each), checked with the position index in
-- use and switched off.
describe("icu.utf8 units", function()
  local utf8 = require "icu.utf8"
  local registry = debug.getregistry()
  local cache = "icu.utf8 positions"

  local function switch(on) registry[cache].switch(on) end

  -- The characters of s: { start byte, byte length, code point, units },
  -- in order, by the ranges of well-formed sequences.
  local ranges = {} -- lead byte -> ranges of the following bytes
  for b = 0xC2, 0xDF do ranges[b] = { { 0x80, 0xBF } } end
  ranges[0xE0] = { { 0xA0, 0xBF }, { 0x80, 0xBF } }
  for b = 0xE1, 0xEC do ranges[b] = { { 0x80, 0xBF }, { 0x80, 0xBF } } end
  ranges[0xED] = { { 0x80, 0x9F }, { 0x80, 0xBF } }
  for b = 0xEE, 0xEF do ranges[b] = { { 0x80, 0xBF }, { 0x80, 0xBF } } end
  ranges[0xF0] = { { 0x90, 0xBF }, { 0x80, 0xBF }, { 0x80, 0xBF } }
  for b = 0xF1, 0xF3 do ranges[b] = { { 0x80, 0xBF }, { 0x80, 0xBF }, { 0x80, 0xBF } } end
  ranges[0xF4] = { { 0x80, 0x8F }, { 0x80, 0xBF }, { 0x80, 0xBF } }
  local function decode(s)
    local chars, i = {}, 1
    while i <= #s do
      local lead = s:byte(i)
      local len, cp = 1, 0xFFFD
      if lead < 0x80 then
        cp = lead
      elseif ranges[lead] then
        local r = ranges[lead]
        local k = 0
        while k < #r do
          local b = s:byte(i + 1 + k)
          if not b or b < r[k + 1][1] or b > r[k + 1][2] then break end
          k = k + 1
        end
        len = 1 + k
        if k == #r then
          local mask = ({ 0x1F, 0x0F, 0x07 })[k]
          cp = lead % (mask + 1)
          for m = 1, k do cp = cp * 64 + s:byte(i + m) % 64 end
        end
      end
      chars[#chars + 1] = { i, len, cp, cp > 0xFFFF and 2 or 1 }
      i = i + len
    end
    return chars
  end

  -- What the reference decoder says each function gives.
  local function expected(s)
    local chars = decode(s)
    local by_unit, by_byte, units = {}, {}, 0
    local valid, first_bad, clean = true, nil, {}
    for _, c in ipairs(chars) do
      for k = 1, c[4] do by_unit[units + k] = c[1] end
      for k = 0, c[2] - 1 do by_byte[c[1] + k] = units + 1 end
      units = units + c[4]
      if c[3] == 0xFFFD and s:sub(c[1], c[1] + c[2] - 1) ~= "\239\191\189" then
        if valid then first_bad = c[1] end
        valid = false
        clean[#clean + 1] = "\239\191\189"
      else
        clean[#clean + 1] = s:sub(c[1], c[1] + c[2] - 1)
      end
    end
    by_unit[units + 1] = #s + 1
    by_byte[#s + 1] = units + 1
    return { chars = chars, units = units, by_unit = by_unit, by_byte = by_byte, valid = valid,
      first_bad = first_bad, clean = table.concat(clean) }
  end

  local function byteindex_of(e, i)
    if i < 0 then i = e.units + 1 + i end
    if i < 1 then return nil end
    return e.by_unit[i]
  end
  local function unitindex_of(s, e, b)
    if b < 0 then b = #s + 1 + b end
    if b < 1 then return nil end
    return e.by_byte[b]
  end

  local function codes_of(s)
    local r = {}
    for p, c, b in utf8.codes(s) do r[#r + 1] = { p, c, b } end
    return r
  end
  local function codes_expected(e)
    local r, p = {}, 1
    for _, c in ipairs(e.chars) do
      r[#r + 1] = { p, c[3], c[1] }
      p = p + c[4]
    end
    return r
  end

  -- Every function at every position of s (and past both ends).
  local function check_all(s, what)
    local e = expected(s)
    assert.are.equal(e.units, utf8.units(s), what)
    for i = -e.units - 3, e.units + 3 do
      assert.are.equal(byteindex_of(e, i), utf8.byteindex(s, i), what .. ": byteindex " .. i)
    end
    for b = -#s - 3, #s + 3 do
      assert.are.equal(unitindex_of(s, e, b), utf8.unitindex(s, b), what .. ": unitindex " .. b)
    end
    assert.are.same(codes_expected(e), codes_of(s), what .. ": codes")
    if e.valid then
      assert.are.same({ true }, { utf8.isvalid(s) }, what)
    else
      assert.are.same({ false, e.first_bad }, { utf8.isvalid(s) }, what)
    end
    assert.are.equal(e.clean, utf8.sanitize(s), what .. ": sanitize")
  end

  local emoji = "\240\159\152\128" -- U+1F600, a surrogate pair in UTF-16
  local samples = {
    { "empty", "" },
    { "ASCII", "abc" },
    { "two-byte", "héllo" },
    { "surrogate pair", emoji .. "a" },
    { "skin tone", "é👍🏽x" },
    { "flag", "🇫🇷!" },
    { "ZWJ family", "👩‍👩‍👧" },
    { "Devanagari", "नमस्ते" },
    { "U+10FFFF", "\244\143\191\191" },
    { "lone FF", "\255" },
    { "stray continuation bytes", "\128\129a\191" },
    { "truncated two-byte", "a\195" },
    { "truncated three-byte", "a\225\128b" },
    { "truncated four-byte", "a\240\159\152" },
    { "encoded surrogate", "\237\160\128x" },
    { "overlong", "\192\175\224\128\175" },
    { "above U+10FFFF", "\244\144\128\128" },
    { "five-byte form", "\248\136\128\128\128" },
    { "U+FFFD itself", "\239\191\189" },
    { "mixed", "x\255é" .. emoji .. "\226\130\128\128" },
  }

  it("agree with the reference at every position of short texts", function()
    for _, c in ipairs(samples) do check_all(c[2], c[1]) end
  end)

  it("give these positions", function()
    -- é (bytes 1-2), 👍 (3-6, positions 2-3), 🏽 (7-10, positions 4-5), x, FF, a
    local s = "é👍🏽x\255a"
    assert.are.equal(8, utf8.units(s))
    local bi = {}
    for i = -9, 10 do bi[#bi + 1] = utf8.byteindex(s, i) or "nil" end
    assert.are.same({ "nil", 1, 3, 3, 7, 7, 11, 12, 13, "nil", 1, 3, 3, 7, 7, 11, 12, 13, 14, "nil" }, bi)
    local ui = {}
    for b = -14, 15 do ui[#ui + 1] = utf8.unitindex(s, b) or "nil" end
    assert.are.same({ "nil", 1, 1, 2, 2, 2, 2, 4, 4, 4, 4, 6, 7, 8,
      "nil", 1, 1, 2, 2, 2, 2, 4, 4, 4, 4, 6, 7, 8, 9, "nil" }, ui)
    assert.are.same({ { 1, 0xE9, 1 }, { 2, 0x1F44D, 3 }, { 4, 0x1F3FD, 7 }, { 6, 120, 11 }, { 7, 0xFFFD, 12 },
      { 8, 97, 13 } }, codes_of(s))
    -- the empty string: one position, past its end
    assert.are.equal(0, utf8.units(""))
    assert.are.equal(1, utf8.byteindex("", 1))
    assert.are.equal(1, utf8.unitindex("", 1))
    assert.is_nil(utf8.byteindex("", -1))
    assert.is_nil(utf8.unitindex("", -1))
    assert.are.same({}, codes_of(""))
    -- positions far outside the 32-bit range
    assert.is_nil(utf8.byteindex("abc", 2 ^ 40))
    assert.is_nil(utf8.byteindex("abc", -2 ^ 40))
    assert.is_nil(utf8.unitindex("abc", 2 ^ 33 + 1))
  end)

  it("convert positions for sub and string.sub alike", function()
    local s = "Grüße 😀!"
    local i, j = utf8.find(s, "😀")
    assert.are.equal("😀", s:sub(utf8.byteindex(s, i), utf8.byteindex(s, j + 1) - 1))
    local b = s:find("!", 1, true)
    assert.are.equal("!", utf8.sub(s, utf8.unitindex(s, b), utf8.unitindex(s, b)))
    assert.are.equal(utf8.units(s), utf8.unitindex(s, #s + 1) - 1)
  end)

  describe("isvalid and sanitize", function()
    it("read UTF-8 strictly", function()
      local long = ("é"):rep(3000) .. "abc"
      for _, c in ipairs {
        { "", true }, { "abc", true }, { emoji, true }, { "\239\191\189", true }, { long, true },
        { "\237\160\128", false, 1 }, { "\237\191\191", false, 1 }, -- surrogates
        { "\192\175", false, 1 }, { "\224\128\175", false, 1 }, { "\240\143\191\191", false, 1 }, -- overlong
        { "\244\144\128\128", false, 1 }, { "\247\191\191\191", false, 1 }, -- above U+10FFFF
        { "a\240\159\152", false, 2 }, { "a\195", false, 2 }, -- truncated
        { "é\128", false, 3 }, { "\255", false, 1 },
        { long .. "\255" .. long, false, #long + 1 }, { long .. "\237\160\128", false, #long + 1 },
      } do
        assert.are.same({ c[2], c[3] }, { utf8.isvalid(c[1]) }, c[1]:sub(1, 10))
      end
    end)

    it("replace each maximal ill-formed subpart by U+FFFD", function()
      local R = "\239\191\189"
      for _, c in ipairs {
        { "abc", "abc" }, { "", "" }, { "a\255b", "a" .. R .. "b" },
        { "\224\128\128x", R .. R .. R .. "x" }, { "\240\159\152", R }, { "\240\159\152a", R .. "a" },
        { "\237\160\128", R .. R .. R }, { "\192\175", R .. R }, { "\225\128\225\128", R .. R },
        { "\244\144\128\128", R .. R .. R .. R }, { "é\128\128é", "é" .. R .. R .. "é" },
      } do
        assert.are.equal(c[2], utf8.sanitize(c[1]))
      end
      -- a sanitized text is valid and reads as the original does
      for _, c in ipairs(samples) do
        local clean = utf8.sanitize(c[2])
        assert.is_true(utf8.isvalid(clean))
        local a, b = {}, {}
        for _, cp in utf8.codes(c[2]) do a[#a + 1] = cp end
        for _, cp in utf8.codes(clean) do b[#b + 1] = cp end
        assert.are.same(a, b, c[1])
      end
    end)

    it("take numbers as strings and refuse other values", function()
      assert.is_true(utf8.isvalid(12))
      assert.are.equal("12", utf8.sanitize(12))
      for _, f in ipairs { utf8.isvalid, utf8.sanitize, utf8.units, utf8.codes } do
        assert.has_error(function() f({}) end)
      end
      assert.has_error(function() utf8.byteindex("abc") end)
      assert.has_error(function() utf8.unitindex("abc", "x") end)
    end)
  end)

  describe("codes", function()
    it("returns one step function for every loop, with its state in a userdata", function()
      local f1, s1, c1 = utf8.codes("ab")
      local f2, s2 = utf8.codes("cd")
      assert.are.equal(f1, f2)
      assert.are.equal("userdata", type(s1))
      assert.are_not.equal(s1, s2)
      assert.are.equal(0, c1)
      -- two loops interleaved keep their own places
      assert.are.same({ 1, 97, 1 }, { f1(s1, 0) })
      assert.are.same({ 1, 99, 1 }, { f2(s2, 0) })
      assert.are.same({ 2, 98, 2 }, { f1(s1, 1) })
      assert.is_nil(f1(s1, 2))
      assert.is_nil(f1(s1, 2)) -- and stays ended
      assert.are.same({ 2, 100, 2 }, { f2(s2, 1) })
    end)

    it("refuses a state that is not its own", function()
      local f = utf8.codes("a")
      for _, bad in ipairs { io.stdout, "a", 1, {}, newproxy and newproxy(true) or io.stderr } do
        assert.has_error(function() f(bad, 0) end)
      end
    end)

    it("keeps its string alive for the loop", function()
      local f, st = utf8.codes(("é"):rep(100) .. tostring(os.time()))
      collectgarbage()
      collectgarbage()
      local n = 0
      while f(st) do n = n + 1 end
      assert.is_true(n > 100)
    end)
  end)

  -- Long texts: the position index is used for far positions.
  local seed = 26
  local function rand(n)
    seed = (seed * 1103515245 + 12345) % 2147483648
    return seed % n + 1
  end
  local pieces = {
    "a", "w", " ", "é", "€", "中", emoji, "\244\143\191\191", "👍🏽", "🇫🇷", "न", "म", "स्", -- well-formed
    "\128", "\195", "\226\130", "\224\128\128", "\237\160\128", "\240\159\152", "\255", "\192\175", -- ill-formed
  }
  local function text(size)
    local t, n = {}, 0
    while n < size do
      local p = pieces[rand(#pieces)]
      if rand(4) == 1 then p = p:rep(rand(60)) end
      t[#t + 1] = p
      n = n + #p
    end
    return table.concat(t)
  end

  it("agree with the reference on long texts, with the index and without", function()
    for round = 1, 6 do
      local s = text(round * 1500)
      local e = expected(s)
      for _, on in ipairs { true, false } do
        switch(on)
        assert.are.equal(e.units, utf8.units(s))
        for _ = 1, 300 do
          local i = rand(2 * e.units + 10) - e.units - 5
          assert.are.equal(byteindex_of(e, i), utf8.byteindex(s, i), "byteindex " .. i)
          local b = rand(2 * #s + 10) - #s - 5
          assert.are.equal(unitindex_of(s, e, b), utf8.unitindex(s, b), "unitindex " .. b)
        end
        assert.are.same(codes_expected(e), codes_of(s))
        assert.are.equal(e.clean, utf8.sanitize(s))
      end
      switch(true)
    end
  end)

  it("walk a bounded number of bytes per position over long texts", function()
    local s = text(60000)
    local units = utf8.units(s)
    local walked = registry[cache].walked
    local loops = {
      { "byteindex(s, i)", function(i) return utf8.byteindex(s, i) end, units },
      { "byteindex(s, -i)", function(i) return utf8.byteindex(s, -i) end, units },
      { "unitindex(s, b)", function(b) return utf8.unitindex(s, b) end, #s },
      { "unitindex(s, -b)", function(b) return utf8.unitindex(s, -b) end, #s },
      { "unitindex(s, #s - b)", function(b) return utf8.unitindex(s, #s - b + 1) end, #s },
    }
    for _, loop in ipairs(loops) do
      walked()
      for i = 1, loop[3], 3 do loop[2](i) end
      local per_call = walked() / (loop[3] / 3)
      assert.is_true(per_call < 300, loop[1] .. " walked " .. per_call .. " bytes per call")
    end
  end)
end)
