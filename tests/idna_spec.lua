-- icu.idna: conversions of labels and names between their Unicode and ASCII
-- forms (RFC 3490), and comparison of names.
describe("icu.idna", function()
  local U = require "icu.ustring"
  local I = require "icu.idna"

  local buecher, ace = U"b\195\188cher", U"xn--bcher-kva"

  local function pack(...) return { n = select("#", ...), ... } end

  local function fails_with(pattern, f, ...)
    local ok, err = pcall(f, ...)
    assert.is_false(ok)
    assert.truthy(tostring(err):find(pattern), "unexpected error: " .. tostring(err))
  end

  it("is registered as icu.idna with its functions and options", function()
    assert.are.equal(I, icu.idna)
    for _, f in ipairs { "toascii", "tounicode", "idntoascii", "idntounicode", "lessthan", "equals", "lessorequal" } do
      assert.are.equal("function", type(I[f]))
    end
    assert.are.equal(0, I.DEFAULT)
    assert.are.equal(1, I.ALLOW_UNASSIGNED)
    assert.are.equal(2, I.USE_STD3_RULES)
  end)

  describe("conversions", function()
    it("convert labels and names both ways", function()
      -- { function, input, expected }
      local cases = {
        { I.toascii, buecher, ace },
        { I.tounicode, ace, buecher },
        { I.toascii, U"example", U"example" },
        { I.tounicode, U"example", U"example" },
        { I.toascii, U"B\195\156CHER", ace },
        { I.idntoascii, U"www.b\195\188cher.de", U"www.xn--bcher-kva.de" },
        { I.idntounicode, U"www.xn--bcher-kva.de", U"www.b\195\188cher.de" },
        { I.idntoascii, U"a.b", U"a.b" },
      }
      for i, t in ipairs(cases) do
        assert.are.equal(t[3], t[1](t[2]), "case " .. i)
      end
      assert.are.equal(ace, I.toascii(buecher, nil))
      -- ToUnicode gives back what it cannot convert, however long.
      local long = U(("a"):rep(1000))
      assert.are.equal(long, I.tounicode(long))
    end)

    it("report refused input with the parse position", function()
      local low_line = U"a_b"
      assert.are.equal(low_line, I.toascii(low_line, 0))
      -- { function, input, options, error name }
      local cases = {
        { I.toascii, low_line, I.USE_STD3_RULES, "U_IDNA_STD3_ASCII_RULES_ERROR" },
        { I.toascii, low_line, I.ALLOW_UNASSIGNED + I.USE_STD3_RULES, "U_IDNA_STD3_ASCII_RULES_ERROR" },
        { I.idntoascii, U"www.a_b.de", 3, "U_IDNA_STD3_ASCII_RULES_ERROR" },
        { I.toascii, U(("a"):rep(64)), 0, "U_IDNA_LABEL_TOO_LONG_ERROR" },
        { I.toascii, U"a\200\161", 0, "U_STRINGPREP_UNASSIGNED_ERROR" }, -- U+0221, unassigned in Unicode 3.2
        { I.idntoascii, U(("b\195\188cher."):rep(20) .. "de"), 0, "U_IDNA_DOMAIN_NAME_TOO_LONG_ERROR" },
      }
      for i, t in ipairs(cases) do
        local r = pack(t[1](t[2], t[3]))
        assert.are.equal(4, r.n, "case " .. i)
        assert.is_nil(r[1])
        assert.are.equal(t[4], r[2], "case " .. i)
        assert.are.equal("number", type(r[3]))
        assert.are.equal("number", type(r[4]))
      end
      assert.truthy(I.toascii(U"a\200\161", I.ALLOW_UNASSIGNED))
    end)

    it("take the low 32 bits of the integer part of the options", function()
      local low_line = U"a_b"
      -- { options, whether the STD3 rules (bit 1) apply }
      local cases = {
        { 2^32, false }, { 2^32 + 2, true }, { 2.9, true }, { 2^52 + 3, true },
        { -2^32, false }, { 2^40, false }, { 0/0, false }, { math.huge, false },
      }
      -- an integer with no exact double (Lua 5.3 and later)
      if math.tointeger then cases[#cases + 1] = { math.tointeger(2^60) + 2, true } end
      for _, t in ipairs(cases) do
        assert.are.equal(t[2], I.toascii(low_line, t[1]) == nil, "options " .. t[1])
        assert.are.equal(t[2], I.idntoascii(low_line, t[1]) == nil, "options " .. t[1])
        assert.are.equal(not t[2], (pcall(I.equals, low_line, low_line, t[1])), "options " .. t[1])
      end
    end)

    it("check their arguments", function()
      for _, f in ipairs { I.toascii, I.tounicode, I.idntoascii, I.idntounicode } do
        fails_with("bad argument #1 .*expecting ustring", f, "bücher")
        fails_with("bad argument #2 .*number expected", f, buecher, "x")
      end
    end)
  end)

  describe("comparisons", function()
    it("compare names label by label, ignoring ASCII case", function()
      -- { a, b, equals, lessthan, lessorequal }
      local cases = {
        { ace, buecher, true, false, true },
        { U"Example.COM", U"example.com", true, false, true },
        { U"abc", U"abd", false, true, true },
        { U"abd", U"abc", false, false, false },
        { buecher, buecher, true, false, true },
      }
      for i, t in ipairs(cases) do
        assert.are.equal(t[3], I.equals(t[1], t[2]), "equals " .. i)
        assert.are.equal(t[4], I.lessthan(t[1], t[2]), "lessthan " .. i)
        assert.are.equal(t[5], I.lessorequal(t[1], t[2]), "lessorequal " .. i)
      end
    end)

    it("raise the bare ICU error name when ICU refuses", function()
      local low_line = U"a_b"
      assert.is_true(I.equals(low_line, low_line))
      for _, f in ipairs { I.equals, I.lessthan, I.lessorequal } do
        local ok, err = pcall(f, low_line, low_line, I.USE_STD3_RULES)
        assert.is_false(ok)
        assert.are.equal("U_IDNA_STD3_ASCII_RULES_ERROR", err)
      end
    end)

    it("check their arguments in order", function()
      fails_with("bad argument #1 .*expecting ustring", I.equals, "a", ace)
      fails_with("bad argument #2 .*expecting ustring", I.lessthan, ace, nil)
      fails_with("bad argument #3 .*number expected", I.lessorequal, ace, ace, {})
    end)
  end)

  it("opens again into the same table, whatever is on the stack", function()
    local open = assert(package.loadlib(os.getenv("UW_BINARY_DIR") .. "/uniweave.so", "luaopen_icu_idna"))
    assert.are.equal(I, open("icu.idna", {}, 3))
    assert.are.equal(ace, I.toascii(buecher))
    assert.are.equal(2, I.USE_STD3_RULES)
  end)

  describe("long runs of combining marks", function()
    local label = U("a" .. ("\204\129\204\150"):rep(50000))
    it("give ICU's results", function()
      -- ToUnicode gives back a label it cannot decode
      assert.are.equal(label, I.tounicode(label))
      assert.are.same(pack(nil, "U_IDNA_DOMAIN_NAME_TOO_LONG_ERROR", 0, 0), pack(I.idntounicode(label)))
      assert.are.same(pack(nil, "U_IDNA_DOMAIN_NAME_TOO_LONG_ERROR", 0, 0), pack(I.idntounicode(U("x.") .. label)))
      assert.are.equal("U_INPUT_TOO_LONG_ERROR", select(2, I.toascii(label)))
      assert.are.equal("U_INPUT_TOO_LONG_ERROR", select(2, I.idntoascii(label)))
      assert.are.equal("U_INPUT_TOO_LONG_ERROR", select(2, pcall(I.equals, label, label)))
    end)
  end)
end)
