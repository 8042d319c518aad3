-- icu.collator: collators, their comparisons and strength, and the handle's
-- life cycle.
describe("icu.collator", function()
  local U = require "icu.ustring"
  local C = require "icu.collator"

  local function fails_with(pattern, f, ...)
    local ok, err = pcall(f, ...)
    assert.is_false(ok)
    assert.truthy(tostring(err):find(pattern), "unexpected error: " .. tostring(err))
  end

  it("is registered as icu.collator and publishes ICU's constants", function()
    assert.are.equal(C, icu.collator)
    local expected = {
      EQUAL = 0, GREATER = 1, LESS = -1, DEFAULT = -1, PRIMARY = 0, SECONDARY = 1, TERTIARY = 2,
      DEFAULT_STRENGTH = 2, CE_STRENGTH_LIMIT = 3, QUATERNARY = 3, IDENTICAL = 15, STRENGTH_LIMIT = 16,
      OFF = 16, ON = 17, SHIFTED = 20, NON_IGNORABLE = 21, LOWER_FIRST = 24, UPPER_FIRST = 25,
      FRENCH_COLLATION = 0, ALTERNATE_HANDLING = 1, CASE_FIRST = 2, CASE_LEVEL = 3,
      NORMALIZATION_MODE = 4, DECOMPOSITION_MODE = 4, STRENGTH = 5, HIRAGANA_QUATERNARY_MODE = 6,
      NUMERIC_COLLATION = 7, TAILORING_ONLY = 0, FULL_RULES = 1, BOUND_LOWER = 0, BOUND_UPPER = 1,
      BOUND_UPPER_LONG = 2,
    }
    local count = 0
    for k, v in pairs(C) do
      if type(v) == "number" then
        count = count + 1
        assert.are.equal(expected[k], v, k)
      end
    end
    assert.are.equal(32, count)
    for _, f in ipairs { "open", "equals", "lessthan", "lessorequal", "strength" } do
      assert.are.equal("function", type(C[f]))
    end
  end)

  describe("open", function()
    it("gives a collator whose fields are the module's", function()
      local c = assert(C.open("en"))
      assert.are.equal(-1, c.LESS)
      assert.are.equal(C.open, c.open)
      local s = tostring(c)
      assert.truthy(s:match("^icu%.collator: 0x%x+$") or s:match("^icu%.collator: %x+$"), s)
      assert.are_not.equal(s, tostring(C.open("en")))
    end)

    it("accepts unknown locales (ICU falls back) and numbers", function()
      assert.truthy(C.open("xx_YY"))
      assert.truthy(C.open(""))
      assert.truthy(C.open(12))
    end)

    it("fails softly when ICU refuses the locale name", function()
      local c, err = C.open(("x"):rep(2000))
      assert.is_nil(c)
      assert.are.equal("U_ILLEGAL_ARGUMENT_ERROR", err)
    end)

    it("requires a locale name", function()
      fails_with("bad argument #1 .*string expected", C.open)
      fails_with("bad argument #1 .*string expected", C.open, {})
    end)
  end)

  describe("comparisons", function()
    local e, E, accent = U"resume", U"RESUME", U"r\195\169sum\195\169"

    it("follow the strength", function()
      local c = C.open("en")
      -- { a, b, strength, equals, lessthan, lessorequal }
      local cases = {
        { U.empty, U.empty, 2, true, false, true },
        { e, E, 2, false, true, true },
        { E, e, 2, false, false, false },
        { e, accent, 2, false, true, true },
        { e, E, 0, true, false, true },
        { e, accent, 0, true, false, true },
        { e, E, 1, true, false, true },
        { e, accent, 1, false, true, true },
        { U"a", U"b", 0, false, true, true },
      }
      for i, t in ipairs(cases) do
        c:strength(t[3])
        assert.are.equal(t[4], c:equals(t[1], t[2]), "equals " .. i)
        assert.are.equal(t[5], c:lessthan(t[1], t[2]), "lessthan " .. i)
        assert.are.equal(t[6], c:lessorequal(t[1], t[2]), "lessorequal " .. i)
      end
      c:strength(C.TERTIARY)
      assert.is_false(c:equals(e, E))
      assert.is_false(c:lessthan(accent, accent))
      assert.is_true(c:lessorequal(accent, accent))
    end)

    it("follow the locale's rules", function()
      local ae, z = U"\195\164", U"z"
      assert.is_true(C.open("de"):lessthan(ae, z))
      assert.is_false(C.open("sv"):lessthan(ae, z))
    end)

    it("sort a table with table.sort", function()
      local c = C.open("de")
      local words = { U"Zebra", U"\195\132pfel", U"apfel", U"Bär", U"bar" }
      table.sort(words, function(a, b) return c:lessthan(a, b) end)
      local out = {}
      for i, w in ipairs(words) do out[i] = tostring(w) end
      assert.are.same({ "apfel", "\195\132pfel", "bar", "Bär", "Zebra" }, out)
    end)

    it("check their arguments in order", function()
      local c = C.open("en")
      for _, f in ipairs { C.equals, C.lessthan, C.lessorequal } do
        fails_with("bad argument #1 .*expecting collator", f, {}, U"a", U"b")
        fails_with("bad argument #1 .*expecting collator", f, U"a", U"a", U"b")
        fails_with("bad argument #2 .*expecting ustring", f, c, "a", U"b")
        fails_with("bad argument #3 .*expecting ustring", f, c, U"a", nil)
      end
    end)
  end)

  describe("strength", function()
    it("reads, sets by truncation and chains", function()
      local c = C.open("en")
      assert.are.equal(2, c:strength())
      assert.are.equal(c, c:strength(1.9))
      assert.are.equal(1, c:strength())
      assert.is_true(c:strength(0):equals(U"a", U"A"))
      assert.are.equal(c, c:strength(3, "ignored"))
      assert.are.equal(3, c:strength())
    end)

    it("leaves values that ICU does not know unchanged", function()
      local c = C.open("en")
      for _, v in ipairs { 7, 99, -5, 2 ^ 40, -2 ^ 40 } do
        c:strength(v)
      end
      assert.are.equal(2, c:strength())
      c:strength(0 / 0) -- NaN converts to 0 without undefined behaviour
      assert.are.equal(0, c:strength())
      assert.are.equal(2, c:strength(C.DEFAULT):strength())
    end)

    it("treats a nil second argument as a setting call", function()
      local c = C.open("en")
      fails_with("bad argument #2 .*number expected", C.strength, c, nil)
      fails_with("bad argument #1 .*expecting collator", C.strength, "en")
    end)
  end)

  describe("the metatable", function()
    it("releases a collator once when __gc is called directly", function()
      local c = C.open("en")
      local mt = getmetatable(c)
      assert.are.equal(0, select("#", mt.__gc(c)))
      assert.is_nil(getmetatable(c))
      assert.truthy(tostring(c):match("^userdata: "))
      fails_with("bad argument #1 .*expecting collator", C.equals, c, U"a", U"b")
      fails_with("bad argument #1 .*expecting collator", C.strength, c)
      fails_with("bad argument #1 .*expecting collator", mt.__gc, c)
      fails_with("bad argument #1 .*expecting collator", mt.__tostring, c)
      collectgarbage()
      collectgarbage()
    end)

    it("refuses other values in __gc and __tostring", function()
      local mt = getmetatable(C.open("en"))
      for _, v in ipairs { 1, "x", {}, U"x", io.stdout } do
        fails_with("bad argument #1 .*expecting collator", mt.__gc, v)
        fails_with("bad argument #1 .*expecting collator", mt.__tostring, v)
      end
      fails_with("bad argument #1 .*expecting collator", mt.__gc)
    end)

    it("lets the collector release collators", function()
      for _ = 1, 50 do C.open("fr") end
      collectgarbage()
      collectgarbage()
    end)

    it("survives a second opening of the module", function()
      local c = C.open("de")
      local open = assert(package.loadlib(os.getenv("UW_BINARY_DIR") .. "/uniweave.so", "luaopen_icu_collator"))
      assert.are.equal(C, open("icu.collator", {}, 3))
      assert.is_true(c:lessthan(U"a", U"b"))
      assert.is_true(C.open("de"):equals(U"b", U"b"))
      assert.are.equal(getmetatable(c), getmetatable(C.open("de")))
    end)
  end)
end)
