-- icu.collator: attributes, compare, sort keys, sort, tailoring rules and the
-- available locales, over Lua strings (UTF-8) and ustrings; and ICU's
-- collation conformance file.
local sample = require "sample"
local testdata = require "data"
describe("icu.collator collation", function()
  local U = require "icu.ustring"
  local U8 = require "icu.utf8"
  local C = require "icu.collator"
  local unpack = table.unpack or unpack

  local function fails_with(pattern, f, ...)
    local ok, err = pcall(f, ...)
    assert.is_false(ok)
    assert.truthy(tostring(err):find(pattern), "unexpected error: " .. tostring(err))
  end

  local function pack(...) return { n = select("#", ...), ... } end

  describe("the conformance file", function()
    local little = U.toraw(U"A") == "A\0"

    -- Every line as a ustring and, when it has no lone surrogate, as UTF-8.
    local ustrings, strings = {}, {}
    local f = testdata.open("icu72-CollationTest_NON_IGNORABLE_SHORT.txt")
    local k = 0
    for line in f:lines() do
      if line:match("^%x") then k = k + 1 end
      if line:match("^%x") and sample.take(k) then
        local raw, cps, surrogate = {}, {}, false
        for hex in line:gmatch("%x+") do
          local cp = tonumber(hex, 16)
          cps[#cps + 1] = cp
          if cp >= 0xD800 and cp <= 0xDFFF then surrogate = true end
          local units = cp < 0x10000 and { cp }
            or { 0xD800 + math.floor((cp - 0x10000) / 0x400), 0xDC00 + (cp - 0x10000) % 0x400 }
          for _, u in ipairs(units) do
            local lo, hi = u % 256, math.floor(u / 256)
            raw[#raw + 1] = little and string.char(lo, hi) or string.char(hi, lo)
          end
        end
        ustrings[#ustrings + 1] = U.fromraw(table.concat(raw))
        if not surrogate then strings[#strings + 1] = U8.char(unpack(cps)) end
      end
    end
    f:close()

    local function root()
      return C.open("root"):strength(C.IDENTICAL):attribute(C.NORMALIZATION_MODE, C.ON)
    end

    local function show(s)
      return type(s) == "string" and ("%q"):format(s) or ("%q"):format(U.encode(s))
    end

    -- Each line sorts at or after the one before, by compare and by sort key,
    -- and the two agree exactly.
    local function check_order(list)
      local c = root()
      local bad = {}
      local prev_key = c:sortkey(list[1])
      for k = 2, #list do
        local key = c:sortkey(list[k])
        local r = c:compare(list[k - 1], list[k])
        local by_key = prev_key < key and -1 or prev_key == key and 0 or 1
        if r > 0 or by_key ~= r then
          bad[#bad + 1] = ("line %d: compare %d, keys %d, %s after %s"):format(k, r, by_key, show(list[k]), show(list[k - 1]))
          if #bad > 5 then break end
        end
        prev_key = key
      end
      assert.are.same({}, bad)
    end

    -- A shuffled copy sorted by sort comes out in order with the same elements.
    local function check_sort(list)
      local c = root()
      local t, seed = {}, 12345
      for k = 1, #list do t[k] = list[k] end
      for k = #t, 2, -1 do
        seed = (seed * 1103515245 + 12345) % 2147483648
        local j = seed % k + 1
        t[k], t[j] = t[j], t[k]
      end
      assert.are.equal(t, c:sort(t))
      assert.are.equal(#list, #t)
      local count = {}
      for _, s in ipairs(list) do count[s] = (count[s] or 0) + 1 end
      local bad = {}
      for k = 1, #t do
        count[t[k]] = (count[t[k]] or 0) - 1
        if k > 1 and c:compare(t[k - 1], t[k]) > 0 then
          bad[#bad + 1] = ("position %d: %s after %s"):format(k, show(t[k]), show(t[k - 1]))
          if #bad > 5 then break end
        end
      end
      for s, n in pairs(count) do
        if n ~= 0 then bad[#bad + 1] = "element count changed for " .. show(s) end
      end
      assert.are.same({}, bad)
    end

    it("holds the lines", function()
      assert.is_true(#ustrings > 100000 / sample.stride)
      assert.is_true(#strings > 100000 / sample.stride and #strings < #ustrings)
    end)
    it("is in order by compare and sortkey as ustrings", function() check_order(ustrings) end)
    it("is in order by compare and sortkey as Lua strings", function() check_order(strings) end)
    it("comes back in order from sort as ustrings", function() check_sort(ustrings) end)
    it("comes back in order from sort as Lua strings", function() check_sort(strings) end)
  end)

  describe("attribute", function()
    it("reads the default of every attribute and sets each", function()
      local c = C.open("en")
      local defaults = {
        [C.FRENCH_COLLATION] = C.OFF, [C.ALTERNATE_HANDLING] = C.NON_IGNORABLE, [C.CASE_FIRST] = C.OFF,
        [C.CASE_LEVEL] = C.OFF, [C.NORMALIZATION_MODE] = C.OFF, [C.STRENGTH] = C.TERTIARY,
        [C.HIRAGANA_QUATERNARY_MODE] = C.OFF, [C.NUMERIC_COLLATION] = C.OFF,
      }
      for attr, value in pairs(defaults) do assert.are.equal(value, c:attribute(attr), attr) end
      local settings = {
        { C.FRENCH_COLLATION, C.ON }, { C.ALTERNATE_HANDLING, C.SHIFTED }, { C.CASE_FIRST, C.UPPER_FIRST },
        { C.CASE_LEVEL, C.ON }, { C.NORMALIZATION_MODE, C.ON }, { C.STRENGTH, C.PRIMARY },
        { C.NUMERIC_COLLATION, C.ON },
      }
      for _, s in ipairs(settings) do
        assert.are.equal(c, c:attribute(s[1], s[2]))
        assert.are.equal(s[2], c:attribute(s[1]))
      end
      assert.are.equal(C.PRIMARY, c:strength())
      -- ICU accepts this retired attribute and goes on reporting it off.
      assert.are.equal(c, c:attribute(C.HIRAGANA_QUATERNARY_MODE, C.ON))
      assert.are.equal(C.OFF, c:attribute(C.HIRAGANA_QUATERNARY_MODE))
      c:attribute(C.CASE_FIRST, C.DEFAULT)
      assert.are.equal(C.OFF, c:attribute(C.CASE_FIRST))
    end)

    it("changes the order", function()
      -- { attribute, value, a, b, compare before, compare after }
      local cases = {
        { C.NUMERIC_COLLATION, C.ON, "file10", "file9", -1, 1 },
        { C.ALTERNATE_HANDLING, C.SHIFTED, "de-luge", "deluge", -1, 0 },
        { C.ALTERNATE_HANDLING, C.SHIFTED, "black bird", "blackbird", -1, 0 },
        { C.CASE_FIRST, C.UPPER_FIRST, "a", "A", -1, 1 },
        { C.FRENCH_COLLATION, C.ON, "côte", "coté", 1, -1 },
      }
      for _, k in ipairs(cases) do
        local c = C.open("en")
        assert.are.equal(k[5], c:compare(k[3], k[4]), k[3])
        c:attribute(k[1], k[2])
        assert.are.equal(k[6], c:compare(k[3], k[4]), k[3])
        assert.are.equal(k[6], c:compare(U(k[3]), U(k[4])), k[3])
      end
      -- The case level keeps case apart at primary strength, accents still not.
      local c = C.open("en"):strength(C.PRIMARY)
      assert.are.equal(0, c:compare("a", "A"))
      c:attribute(C.CASE_LEVEL, C.ON)
      assert.are.equal(-1, c:compare("a", "A"))
      assert.are.equal(0, c:compare("a", "\195\161"))
    end)

    it("refuses what ICU refuses with ICU's error name", function()
      local c = C.open("en")
      fails_with("bad argument #3 .*U_ILLEGAL_ARGUMENT_ERROR", c.attribute, c, C.STRENGTH, 7)
      fails_with("bad argument #3 .*U_ILLEGAL_ARGUMENT_ERROR", c.attribute, c, C.NUMERIC_COLLATION, C.SHIFTED)
      fails_with("bad argument #3 .*U_ILLEGAL_ARGUMENT_ERROR", c.attribute, c, C.CASE_FIRST, 1e10)
      fails_with("bad argument #2 .*U_ILLEGAL_ARGUMENT_ERROR", c.attribute, c, 8)
      fails_with("bad argument #2 .*U_ILLEGAL_ARGUMENT_ERROR", c.attribute, c, -1, C.ON)
      fails_with("bad argument #3 .*number expected", c.attribute, c, C.STRENGTH, nil)
      fails_with("bad argument #1 .*expecting collator", C.attribute, {}, C.STRENGTH)
      assert.are.equal(C.TERTIARY, c:strength())
    end)
  end)

  describe("compare and sortkey", function()
    it("take either string type and agree with lessthan and equals", function()
      local c = C.open("de")
      local words = { "", "a", "A", "\195\164", "ab", "Zebra", "\195\132pfel", "apfel", "b\195\164r", "bar", "\240\159\152\128" }
      for _, a in ipairs(words) do
        for _, b in ipairs(words) do
          local r = c:compare(a, b)
          assert.are.equal(r, c:compare(U(a), U(b)))
          assert.are.equal(r, c:compare(a, U(b)))
          assert.are.equal(r, c:compare(U(a), b))
          assert.are.equal(c:lessthan(U(a), U(b)), r == C.LESS)
          assert.are.equal(c:equals(U(a), U(b)), r == C.EQUAL)
          local ka, kb = c:sortkey(a), c:sortkey(b)
          assert.are.equal(ka, c:sortkey(U(a)))
          assert.are.equal(r, ka < kb and -1 or ka == kb and 0 or 1)
          assert.is_nil(ka:find("\0", 1, true))
        end
      end
    end)

    it("read ill-formed UTF-8 as U+FFFD", function()
      local c = C.open("en"):strength(C.IDENTICAL)
      assert.are.equal(0, c:compare("a\255b", "a\239\191\189b"))
      assert.are.equal(c:sortkey("a\239\191\189b"), c:sortkey("a\255b"))
      assert.are.equal(0, c:compare(U"a\239\191\189", "a\192"))
    end)

    it("give long keys and refuse other values", function()
      local c = C.open("en")
      local long = ("\195\169t\195\169 "):rep(2000)
      assert.are.equal(c:sortkey(U(long)), c:sortkey(long))
      assert.is_true(#c:sortkey(long) > 512)
      fails_with("bad argument #2 .*string or ustring expected, got nil", c.compare, c, nil, "a")
      fails_with("bad argument #3 .*string or ustring expected, got table", c.compare, c, "a", {})
      fails_with("bad argument #2 .*string or ustring expected", c.sortkey, c)
      fails_with("bad argument #1 .*expecting collator", C.sortkey, "a", "a")
      fails_with("bad argument #1 .*expecting collator", C.compare, U"a", "a", "b")
    end)
  end)

  describe("sort", function()
    it("is stable and sorts in place", function()
      local c = C.open("en"):strength(C.PRIMARY)
      local t = { "b", "a", "\195\161", "B", "A", "c", "a" }
      assert.are.equal(t, c:sort(t))
      assert.are.same({ "a", "\195\161", "A", "a", "b", "B", "c" }, t)
      local u = { U"b", U"a", U"\195\161", U"B", U"A" }
      c:sort(u)
      assert.are.same({ U"a", U"\195\161", U"A", U"b", U"B" }, u)
      -- Many equal keys keep their order.
      local many = {}
      for k = 1, 500 do many[k] = ({ "a", "A", "\195\161" })[k % 3 + 1] end
      local marks = {}
      for k = 1, 500 do marks[k] = many[k] end
      C.open("en"):strength(C.PRIMARY):sort(many)
      assert.are.same(marks, many)
    end)

    it("sorts a range only", function()
      local c = C.open("en")
      local t = { "d", "c", "b", "a", "0" }
      c:sort(t, 2, 4)
      assert.are.same({ "d", "a", "b", "c", "0" }, t)
      c:sort(t, 4)
      assert.are.same({ "d", "a", "b", "0", "c" }, t)
      c:sort(t, 3, 2)
      c:sort(t, 5, 5)
      c:sort({})
      assert.are.same({ "d", "a", "b", "0", "c" }, t)
      local z = { [0] = "b", [1] = "a" }
      c:sort(z, 0, 1)
      assert.are.same({ [0] = "a", [1] = "b" }, z)
    end)

    -- Sort against sort-key order, on words sharing prefixes whose keys are
    -- about 8 and 16 bytes long, so that one key is often a prefix of another.
    it("agrees with sort-key order when one key is a prefix of another", function()
      local c = C.open("en"):strength(C.PRIMARY)
      local two = { { "absolutely", "absolute" }, { U"absolutely", U"absolute" } }
      for _, t in ipairs(two) do
        c:sort(t)
        assert.are.equal("absolute", tostring(t[1]))
      end
      local stems = { "absolute", "abso", "abs", "absolutel", "abcdefg", "abcdefgh", "abcdefghijklmno",
                      "abcdefghijklmnop", "abcdefghijklmnopq" }
      local seed = 7
      local function rand(n) seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n + 1 end
      for _, strength in ipairs({ C.PRIMARY, C.TERTIARY, C.IDENTICAL }) do
        local s = C.open("en"):strength(strength)
        for _ = 1, 20 do
          local t = {}
          for k = 1, 40 do
            local w = stems[rand(#stems)]
            t[k] = w:sub(1, #w - rand(3) + 1) .. (rand(4) == 1 and "A" or "")
          end
          local expect = {}
          for k, w in ipairs(t) do expect[k] = { w = w, key = s:sortkey(w), k = k } end
          table.sort(expect, function(a, b)
            if a.key ~= b.key then return a.key < b.key end
            return a.k < b.k
          end)
          local u = {}
          for k, w in ipairs(t) do u[k] = U(w) end
          s:sort(t)
          s:sort(u)
          for k, e in ipairs(expect) do
            assert.are.equal(e.w, t[k])
            assert.are.equal(e.w, tostring(u[k]))
          end
        end
      end
    end)

    -- Long runs of marks of two classes take the sort key's linear path in
    -- sort too: the order is that of the keys, normalization on or off.
    it("sorts texts with long runs of marks at IDENTICAL by their sort keys", function()
      for _, norm in ipairs({ C.OFF, C.ON }) do
        local c = C.open("en"):strength(C.IDENTICAL):attribute(C.NORMALIZATION_MODE, norm)
        local t = {}
        for k = 1, 6 do
          local base = ({ "a", "b", "\195\161" })[k % 3 + 1]
          t[k] = base .. ("\204\129\204\150"):rep(300 + k % 2) .. (k % 4 == 0 and "x" or "")
        end
        t[7], t[8] = "a", "a\204\150\204\129"
        local keys = {}
        for _, w in ipairs(t) do keys[w] = c:sortkey(w) end
        local u = {}
        for k, w in ipairs(t) do u[k] = U(w) end
        c:sort(t)
        c:sort(u)
        for k = 2, #t do assert.is_true(keys[t[k - 1]] <= keys[t[k]], "order at " .. k) end
        for k = 1, #t do assert.are.equal(t[k], tostring(u[k])) end
      end
    end)

    it("sorts file names numerically and phone book German", function()
      local c = C.open("en"):attribute(C.NUMERIC_COLLATION, C.ON)
      local files = { "file10.txt", "file9.txt", "file1.txt", "file100.txt", "file09.txt" }
      c:sort(files)
      assert.are.same({ "file1.txt", "file9.txt", "file09.txt", "file10.txt", "file100.txt" }, files)
      local names = { "Mueller", "M\195\188ller", "Muller", "Mull" }
      C.open("de"):sort(names)
      assert.are.same({ "Mueller", "Mull", "Muller", "M\195\188ller" }, names)
      C.open("de@collation=phonebook"):sort(names)
      assert.are.same({ "Mueller", "M\195\188ller", "Mull", "Muller" }, names)
    end)

    it("refuses what is not an array of one string type", function()
      local c = C.open("en")
      fails_with("bad argument #2 .*strings and ustrings mixed at index 2", c.sort, c, { "a", U"b" })
      fails_with("bad argument #2 .*string or ustring expected at index 3", c.sort, c, { "a", "b", 3 })
      fails_with("bad argument #2 .*string or ustring expected at index 3", c.sort, c, { "a", "b" }, 1, 3)
      fails_with("bad argument #2 .*table expected", c.sort, c, "ab")
      fails_with("bad argument #3 .*number expected", c.sort, c, {}, "x")
      fails_with("bad argument #1 .*expecting collator", C.sort, {}, {})
      -- A failed sort leaves the table as it was.
      local t = { "b", "a", 1 }
      pcall(c.sort, c, t)
      assert.are.same({ "b", "a", 1 }, t)
    end)
  end)

  describe("openrules and rules", function()
    it("opens a tailoring from rules of either type", function()
      for _, rules in ipairs { "&c < b", U"&c < b" } do
        local c = assert(C.openrules(rules))
        local t = { "a", "b", "c", "d" }
        c:sort(t)
        assert.are.same({ "a", "c", "b", "d" }, t)
        assert.are.equal(U"&c < b", c:rules())
        assert.are.equal(U"&c < b", c:rules(C.TAILORING_ONLY))
        local full = c:rules(C.FULL_RULES)
        assert.is_true(U.isustring(full) and #full > 1000)
        assert.are.equal(U"&c < b", full:sub(-6))
      end
      local c = assert(C.openrules("&a < \195\164", C.PRIMARY))
      assert.are.equal(C.PRIMARY, c:strength())
      assert.are.equal(0, c:compare("b", "B"))
      assert.are.equal(-1, c:compare("a", "\195\164"))
      assert.are.equal(-1, c:compare("\195\164", "b"))
      assert.are.equal(U"", C.open("root"):rules())
      assert.are.equal(U"", C.open("en"):rules())
      assert.is_true(#C.open("de@collation=phonebook"):rules() > 0)
    end)

    it("reports rule errors with ICU's line and offset", function()
      -- { rules, error name, line, offset (UTF-16 units, whatever the type) }
      local cases = {
        { "&a < b <<< [", "U_INVALID_FORMAT_ERROR", 0, 7 },
        { "a < b", "U_INVALID_FORMAT_ERROR", 0, 0 },
        { "&\195\164\195\164\195\164 < b <", "U_INVALID_FORMAT_ERROR", 0, 9 },
        { "&a < b\n&c < d\n&[before 9]e < f", "U_INVALID_FORMAT_ERROR", 0, 14 },
        { "&a < 'b", "U_INVALID_FORMAT_ERROR", 0, 3 },
      }
      for _, k in ipairs(cases) do
        for _, rules in ipairs { k[1], U(k[1]) } do
          assert.are.same({ n = 4, nil, k[2], k[3], k[4] }, pack(C.openrules(rules)), k[1])
        end
      end
    end)

    -- Rules that tailor the same strings over and over take ICU time
    -- quadratic in their number (tens of seconds for some thousands); they
    -- are refused before ICU builds them, with the offset where the bound
    -- was passed. The tailorings of ICU's own locales pass.
    it("refuses rules beyond its bounds", function()
      local cases = {
        { ("&a<b"):rep(20000), "rules tailoring the same strings too often", 1032 },
        { "&a<*" .. ("a-z"):rep(20000), "rules with too many relations", 60004 },
        { "&a<*" .. ("a-z"):rep(50), "rules tailoring the same strings too often", 154 },
        { "&a<*\\u0000-\\U0010FFFF", "rules with too many relations", 21 },
        { ("&a<bc"):rep(1500), "rules tailoring the same strings too often", 1290 },
        { ("x"):rep(2 ^ 20 + 1), "rules too long", 2 ^ 20 },
      }
      for _, k in ipairs(cases) do
        for _, rules in ipairs { k[1], U(k[1]) } do
          assert.are.same({ n = 4, nil, k[2], 0, k[3] }, pack(C.openrules(rules)), k[2])
        end
      end
      assert.is_truthy(C.openrules(("&a<b"):rep(257)))
      for _, name in ipairs { "zh", "zh@collation=stroke", "ja", "ko", "de@collation=phonebook", "ar" } do
        local c = assert(C.openrules(C.open(name):rules()), name)
        assert.are.equal(C.open(name):sortkey("\230\157\177\228\186\172"), c:sortkey("\230\157\177\228\186\172"), name)
      end
    end)

    it("checks its arguments", function()
      fails_with("bad argument #1 .*string or ustring expected", C.openrules)
      fails_with("bad argument #2 .*U_ILLEGAL_ARGUMENT_ERROR", C.openrules, "&a<b", 4)
      fails_with("bad argument #2 .*number expected", C.openrules, "&a<b", "x")
      local c = C.open("en")
      fails_with("bad argument #2 .*expecting TAILORING_ONLY or FULL_RULES", c.rules, c, 2)
      fails_with("bad argument #1 .*expecting collator", C.rules, "en")
    end)
  end)

  it("lists the locales ICU has collation data for", function()
    local list = C.locales()
    local seen = {}
    for k, name in ipairs(list) do
      assert.are.equal("string", type(name), k)
      seen[name] = true
    end
    assert.is_true(#list > 50)
    for _, name in ipairs { "de", "sv", "tr", "zh", "ja" } do assert.is_true(seen[name], name) end
    for _, name in ipairs(list) do assert.truthy(C.open(name), name) end
  end)
end)
