-- icu.normalizer: normalization forms, checks, concatenation and canonical
-- comparison of ustrings.
describe("icu.normalizer", function()
  local U = require "icu.ustring"
  local N = require "icu.normalizer"

  local e_acute = U"\195\169"          -- U+00E9
  local e_comb = U"e\204\129"          -- U+0065 U+0301
  local A, a = U"A", U"a"

  local function fails_with(pattern, f, ...)
    local ok, err = pcall(f, ...)
    assert.is_false(ok)
    assert.truthy(tostring(err):find(pattern), "unexpected error: " .. tostring(err))
  end

  it("is registered as icu.normalizer with its functions and constants", function()
    assert.are.equal(N, icu.normalizer)
    for _, f in ipairs { "normalize", "quickcheck", "isnormalized", "concat", "equals", "lessthan", "lessorequal" } do
      assert.are.equal("function", type(N[f]))
    end
    assert.are.equal(131072, N.INPUT_IS_FCD)
    assert.are.equal(65536, N.COMPARE_IGNORE_CASE)
    assert.are.equal(32768, N.COMPARE_CODE_POINT_ORDER)
  end)

  describe("normalize", function()
    it("converts to each form, interning the result", function()
      local fi, fi_lig = U"fi", U"\239\172\129" -- U+FB01
      -- { input, mode, expected }
      local cases = {
        { e_acute, "nfd", e_comb },
        { e_comb, "nfc", e_acute },
        { e_comb, nil, e_acute },
        { fi_lig, "nfc", fi_lig },
        { fi_lig, "nfkc", fi },
        { fi_lig, "nfkd", fi },
        { e_comb, "none", e_comb },
        { e_acute, "fcd", e_acute },
      }
      for i, t in ipairs(cases) do
        assert.are.equal(t[3], N.normalize(t[1], t[2]), "case " .. i)
      end
      assert.are.equal(e_acute, N.normalize(N.normalize(e_acute, "nfd")))
    end)

    it("gives the empty ustring for the empty ustring in every mode", function()
      for _, mode in ipairs { "nfd", "nfc", "nfkc", "nfkd", "fcd", "none" } do
        assert.are.equal(U.empty, N.normalize(U.empty, mode))
      end
    end)

    it("produces long results whether or not their size was foreseen", function()
      -- U+AC01 decomposes into three jamo; U+0344 into two marks even in NFC.
      local syllables = U(("\234\176\129"):rep(3000))
      local jamo = U(("\225\132\128\225\133\161\225\134\168"):rep(3000))
      local marks = U(("\205\132"):rep(3000))
      local two = U(("\204\136\204\129"):rep(3000))
      assert.are.equal(jamo, N.normalize(syllables, "nfd"))
      assert.are.equal(syllables, N.normalize(jamo, "nfc"))
      assert.are.equal(two, N.normalize(marks, "nfc"))
      local text = U(("Stra\195\159e caf\195\169 "):rep(2000))
      assert.are.equal(text, N.normalize(text))
    end)

    it("passes the options to ICU and checks the arguments in order", function()
      assert.are.equal(e_acute, N.normalize(e_comb, nil, 0))
      fails_with("bad argument #1 .*expecting ustring", N.normalize, "e", "bogus")
      fails_with("bad argument #2 .*invalid option 'bogus'", N.normalize, e_comb, "bogus", "x")
      fails_with("bad argument #2 .*invalid option 'NFC'", N.normalize, e_comb, "NFC")
      fails_with("bad argument #3 .*number expected", N.normalize, e_comb, "nfc", {})
    end)
  end)

  describe("checks", function()
    it("quickcheck answers yes, no or maybe", function()
      -- { text, mode, answer }
      local cases = {
        { e_acute, "nfd", "no" },
        { e_acute, "nfc", "yes" },
        { e_comb, "nfc", "maybe" },
        { e_comb, "nfd", "yes" },
        { U"plain ascii", "nfkd", "yes" },
        { U"plain ascii", "fcd", "yes" },
      }
      for i, t in ipairs(cases) do
        assert.are.equal(t[3], N.quickcheck(t[1], t[2]), "case " .. i)
      end
      assert.are.equal("maybe", N.quickcheck(e_comb, nil, 0))
      fails_with("bad argument #3 .*number expected", N.quickcheck, e_comb, nil, "x")
    end)

    it("isnormalized gives a boolean", function()
      assert.is_true(N.isnormalized(e_acute, "nfc"))
      assert.is_true(N.isnormalized(e_acute))
      assert.is_false(N.isnormalized(e_acute, "nfd"))
      assert.is_false(N.isnormalized(e_comb, "nfc"))
      fails_with("bad argument #2 .*invalid option", N.isnormalized, e_acute, "nfx")
    end)
  end)

  describe("concat", function()
    it("normalizes across the seam", function()
      assert.are.equal(e_acute, N.concat(U"e", U"\204\129", "nfc"))
      assert.are.equal(e_acute, N.concat(U"e", U"\204\129"))
      assert.are.equal(e_comb, N.concat(U"e", U"\204\129", "nfd"))
      assert.are.equal(U"ab", N.concat(a, U"b"))
      assert.are.equal(U.empty, N.concat(U.empty, U.empty))
      local long = U(("x"):rep(5000))
      assert.are.equal(U(("x"):rep(10000)), N.concat(long, long, "nfd", 0))
    end)

    it("checks the arguments in order", function()
      fails_with("bad argument #2 .*expecting ustring", N.concat, a, "b")
      fails_with("bad argument #3 .*invalid option", N.concat, a, a, "nope")
      fails_with("bad argument #4 .*number expected", N.concat, a, a, nil, "x")
    end)
  end)

  describe("comparisons", function()
    it("test canonical equivalence with ICU's option bits", function()
      local bmp, supp = U"\238\128\128", U"\240\144\128\128" -- U+E000, U+10000
      -- { a, b, options, equals, lessthan, lessorequal }
      local cases = {
        { e_acute, e_comb, 0, true, false, true },
        { A, a, 0, false, true, true },
        { A, a, N.COMPARE_IGNORE_CASE, true, false, true },
        { a, a, 0, true, false, true },
        { U.empty, a, 0, false, true, true },
        { bmp, supp, 0, false, false, false },
        { bmp, supp, N.COMPARE_CODE_POINT_ORDER, false, true, true },
        { U"\195\137", e_comb, N.COMPARE_IGNORE_CASE, true, false, true },
      }
      for i, t in ipairs(cases) do
        assert.are.equal(t[4], N.equals(t[1], t[2], t[3]), "equals " .. i)
        assert.are.equal(t[5], N.lessthan(t[1], t[2], t[3]), "lessthan " .. i)
        assert.are.equal(t[6], N.lessorequal(t[1], t[2], t[3]), "lessorequal " .. i)
      end
      assert.is_true(N.equals(e_acute, e_comb))
    end)

    it("take the low 32 bits of the integer part of the options", function()
      local ignore = N.COMPARE_IGNORE_CASE
      for _, t in ipairs { { 2^32, false }, { 2^32 + ignore, true }, { ignore + 0.7, true },
                           { 2^52 + ignore, true }, { -2^33, false }, { 0/0, false } } do
        assert.are.equal(t[2], N.equals(A, a, t[1]), "options " .. t[1])
      end
      -- Option bit 0x20 normalizes by Unicode 3.2, which lacks U+2150 (1/7).
      local seventh, unicode32 = U"\226\133\144", 0x20
      for _, t in ipairs { { 0, U"1\226\129\1327", "no" }, { 2^32, U"1\226\129\1327", "no" },
                           { 2^32 + unicode32, seventh, "yes" }, { unicode32, seventh, "yes" } } do
        assert.are.equal(t[2], N.normalize(seventh, "nfkc", t[1]), "options " .. t[1])
        assert.are.equal(t[3], N.quickcheck(seventh, "nfkc", t[1]), "options " .. t[1])
      end
    end)

    it("check the arguments in order", function()
      for _, f in ipairs { N.equals, N.lessthan, N.lessorequal } do
        fails_with("bad argument #1 .*expecting ustring", f, "a", a)
        fails_with("bad argument #2 .*expecting ustring", f, a)
        fails_with("bad argument #3 .*number expected", f, a, a, "x")
      end
    end)
  end)

  it("opens again into the same table, whatever is on the stack", function()
    local open = assert(package.loadlib(os.getenv("UW_BINARY_DIR") .. "/uniweave.so", "luaopen_icu_normalizer"))
    assert.are.equal(N, open("icu.normalizer", {}, 3))
    assert.are.equal(e_acute, N.normalize(e_comb))
  end)

  describe("long runs of combining marks", function()
    -- a base and k pairs of marks of classes 220 and 230, out of order
    local k = 100000
    local run = U("a" .. ("\204\129\204\150"):rep(k))
    local sorted_nfd = U("a" .. ("\204\150"):rep(k) .. ("\204\129"):rep(k))

    it("normalize to ICU's results", function()
      assert.are.equal(sorted_nfd, N.normalize(run, "nfd"))
      assert.are.equal(sorted_nfd, N.normalize(run, "nfkd"))
      assert.are.equal(sorted_nfd, N.normalize(run, "fcd"))
      -- the first acute accent is not blocked and composes with the base
      local nfc = U("\195\161" .. ("\204\150"):rep(k) .. ("\204\129"):rep(k - 1))
      assert.are.equal(nfc, N.normalize(run))
      assert.are.equal(nfc, N.normalize(run, "nfkc"))
      assert.is_false(N.isnormalized(run, "nfd"))
      assert.is_true(N.isnormalized(sorted_nfd, "nfd"))
      assert.is_true(N.equals(run, sorted_nfd))
      assert.is_true(N.equals(run, nfc))
      assert.is_false(N.lessthan(run, nfc))
      assert.is_false(N.equals(run, U("a" .. ("\204\129\204\150"):rep(k - 1))))
    end)
  end)

  describe("streamsafe", function()
    local acute = "\204\129"
    local cgj = "\205\143"
    it("puts U+034F before the 31st non-starter in a row", function()
      for _, c in ipairs {
        { "abc", "abc" },
        { "a" .. acute:rep(30), "a" .. acute:rep(30) },
        { "a" .. acute:rep(31), "a" .. acute:rep(30) .. cgj .. acute },
        { "a" .. acute:rep(61) .. "b" .. acute:rep(31),
          "a" .. acute:rep(30) .. cgj .. acute:rep(30) .. cgj .. acute .. "b" .. acute:rep(30) .. cgj .. acute },
        -- U+00E9 ends with a non-starter of its decomposition
        { "\195\169" .. acute:rep(30), "\195\169" .. acute:rep(29) .. cgj .. acute },
        -- U+0344 decomposes into two non-starters
        { ("\205\132"):rep(16), ("\205\132"):rep(15) .. cgj .. "\205\132" },
        -- ill-formed bytes are starters and stay as they are
        { acute:rep(30) .. "\255" .. acute:rep(30), acute:rep(30) .. "\255" .. acute:rep(30) },
      } do
        assert.are.equal(c[2], N.streamsafe(c[1]))
        assert.are.equal(U(c[2]), N.streamsafe(U(c[1])))
      end
    end)

    it("returns a text that needs nothing itself, in the argument's type", function()
      local u = U("x" .. acute:rep(5))
      assert.are.equal(u, N.streamsafe(u))
      assert.are.equal("string", type(N.streamsafe("x")))
      fails_with("bad argument #1 .*string or ustring expected", N.streamsafe, {})
    end)
  end)

  -- The forms by name: both string types, through ICU's Normalizer2; a Lua
  -- string as UTF-8 (expected values from ICU 72).
  describe("nfc, nfd, nfkc, nfkd, nfkccf and check", function()
    local forms = { "nfc", "nfd", "nfkc", "nfkd", "nfkccf" }
    local cases = {
      -- text, nfc, nfd, nfkc, nfkd, nfkccf
      { "", "", "", "", "", "" },
      { "abc", "abc", "abc", "abc", "abc", "abc" },
      { "e\204\129", "\195\169", "e\204\129", "\195\169", "e\204\129", "\195\169" },
      { "\195\169", "\195\169", "e\204\129", "\195\169", "e\204\129", "\195\169" },
      { "Straße", "Straße", "Straße", "Straße", "Straße", "strasse" },
      { "ＡＢＣ", "ＡＢＣ", "ＡＢＣ", "ABC", "ABC", "abc" },
      { "ﬁ①㎏", "ﬁ①㎏", "ﬁ①㎏", "fi1kg", "fi1kg", "fi1kg" },
      { "Ǆ", "Ǆ", "Ǆ", "DŽ", "DZ\204\140", "dž" },
      { "İ", "İ", "I\204\135", "İ", "I\204\135", "i\204\135" },
      { "ΣΑΣ", "ΣΑΣ", "ΣΑΣ", "ΣΑΣ", "ΣΑΣ", "σασ" },
      -- U+0345 is a mark, but NFKC_Casefold makes a letter of it
      { "a\205\133\204\129", "\195\161\205\133", "a\204\129\205\133", "\195\161\205\133", "a\204\129\205\133", "a\206\175" },
      -- soft hyphen and zero width space: default ignorables, removed by NFKC_Casefold
      { "\194\173x\226\128\139y", "\194\173x\226\128\139y", "\194\173x\226\128\139y", "\194\173x\226\128\139y",
        "\194\173x\226\128\139y", "xy" },
      -- marks out of order, Hangul, a surrogate pair
      { "a\204\129\204\163", "\225\186\161\204\129", "a\204\163\204\129", "\225\186\161\204\129", "a\204\163\204\129",
        "\225\186\161\204\129" },
      { "\237\149\156", "\237\149\156", "\225\132\146\225\133\161\225\134\171", "\237\149\156",
        "\225\132\146\225\133\161\225\134\171", "\237\149\156" },
      { "\240\157\144\128", "\240\157\144\128", "\240\157\144\128", "A", "A", "a" },
    }

    it("give ICU's results in the argument's type", function()
      for _, c in ipairs(cases) do
        for k, f in ipairs(forms) do
          assert.are.equal(c[k + 1], N[f](c[1]), f .. " of " .. c[1])
          local u = N[f](U(c[1]))
          assert.is_true(U.isustring(u))
          assert.are.equal(U(c[k + 1]), u, f .. " of U" .. c[1])
          assert.are.equal(c[k + 1] == c[1], N.check(c[1], f), "check " .. f .. " of " .. c[1])
          assert.are.equal(c[k + 1] == c[1], N.check(U(c[1]), f), "check " .. f .. " of U" .. c[1])
        end
      end
    end)

    it("give a normalized ustring back as it is", function()
      local u = U"déjà vu"
      for _, f in ipairs(forms) do
        if f ~= "nfd" and f ~= "nfkd" then assert.is_true(rawequal(u, N[f](u)), f) end
      end
      assert.is_true(rawequal(e_comb, N.nfd(e_comb)))
    end)

    it("read ill-formed bytes of a Lua string as U+FFFD, as a ustring made of it holds them", function()
      local R = "\239\191\189"
      for _, c in ipairs {
        -- text, nfc, nfd
        { "\255e\204\129", R .. "\195\169", R .. "e\204\129" },
        { "e\255\204\129", "e" .. R .. "\204\129", "e" .. R .. "\204\129" },
        { "\195\169\237\160\128", "\195\169" .. R .. R .. R, "e\204\129" .. R .. R .. R },
        { "\240\159\152e\204\129", R .. "\195\169", R .. "e\204\129" },
      } do
        assert.are.equal(c[2], N.nfc(c[1]))
        assert.are.equal(c[3], N.nfd(c[1]))
        for _, f in ipairs(forms) do
          assert.is_false(N.check(c[1], f))
          assert.are.equal(tostring(N[f](U(c[1]))), N[f](c[1]))
        end
      end
      -- NFKC_Casefold removes U+202B here: the bytes around it stay apart
      local s = "\226\226\128\171\128\128x"
      assert.are.equal(R .. R .. R .. "x", N.nfkccf(s))
      assert.is_true(N.check(N.nfkccf(s), "nfkccf"))
    end)

    it("agree with normalize and with each other on long runs of marks, in linear time", function()
      -- a run of 20000 marks out of order: ICU alone takes quadratic time
      local run = "a" .. ("\204\129\204\150"):rep(10000) .. "b"
      local run_k = "a" .. ("\204\129\205\132\204\150\194\168"):rep(3000)
      local run_cf = "a" .. ("\205\133\204\129\204\150"):rep(3000) .. "x"
      for _, s in ipairs { run, run_k, run_cf } do
        for _, f in ipairs(forms) do
          local r = N[f](s)
          assert.are.equal(U(r), N[f](U(s)), f)
          if f ~= "nfkccf" then assert.are.equal(U(r), N.normalize(U(s), f)) end
          assert.is_false(N.check(s, f) and r ~= s)
          assert.is_true(N.check(r, f), f)
          assert.is_true(N.check(U(r), f), f)
        end
      end
    end)

    it("check only the five forms, and take both string types", function()
      fails_with("bad argument #2 .*invalid option", N.check, "a", "fcd")
      fails_with("bad argument #2", N.check, "a")
      fails_with("bad argument #1 .*string or ustring expected", N.nfc, {})
      fails_with("bad argument #1 .*string or ustring expected", N.check, nil, "nfc")
      assert.are.equal("12", N.nfkc(12))
    end)
  end)
end)
