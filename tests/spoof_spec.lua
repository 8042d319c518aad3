-- icu.spoof: skeletons, confusable pairs and the identifier checks with
-- their restriction levels (ICU 72's confusable data).
describe("icu.spoof", function()
  local U = require "icu.ustring"
  local S = require "icu.spoof"

  local function fails_with(pattern, f, ...)
    local ok, err = pcall(f, ...)
    assert.is_false(ok)
    assert.truthy(tostring(err):find(pattern, 1, true), "unexpected error: " .. tostring(err))
  end

  it("is registered as icu.spoof", function()
    assert.are.equal(S, icu.spoof)
    for _, f in ipairs { "skeleton", "confusable", "check" } do
      assert.are.equal("function", type(S[f]))
    end
  end)

  -- a, b, confusable, skeleton of a
  local pairs_table = {
    { "pаypal", "paypal", true, "paypal" },        -- Cyrillic а
    { "раураl", "paypal", true, "paypal" },        -- Cyrillic р, а, у
    { "ѕсоре", "scope", true, "scope" },           -- all Cyrillic
    { "ΑΒΕ", "ABE", true, "ABE" },                 -- Greek capitals
    { "gοοgle", "google", true, "google" },        -- Greek omicrons
    { "Ηello", "Hello", true, "Hello" },           -- Greek Eta
    { "rn", "m", true, "rn" },
    { "l", "1", true, "l" },
    { "0", "O", true, "O" },
    { "abc", "abc", true, "abc" },
    { "é", "e\204\129", true, "e\204\129" },       -- composed and decomposed
    { "paypal", "paypel", false, "paypal" },
    { "Москва", "Moskva", false, "Mocĸʙa" },
    { "ａｂｃ", "abc", false, "aｂc" },
    { "x\0y", "xy", false, "x\0y" },
  }

  describe("skeleton and confusable", function()
    it("agree with ICU's confusable data on either string type", function()
      for _, case in ipairs(pairs_table) do
        local a, b, same, skeleton = case[1], case[2], case[3], case[4]
        assert.are.equal(same, S.confusable(a, b), a .. " / " .. b)
        assert.are.equal(same, S.confusable(b, a), b .. " / " .. a)
        assert.are.equal(same, S.confusable(U(a), b), a .. " / " .. b)
        assert.are.equal(same, S.confusable(a, U(b)), a .. " / " .. b)
        assert.are.equal(same, S.confusable(U(a), U(b)), a .. " / " .. b)
        assert.are.equal(skeleton, S.skeleton(a), a)
        assert.are.equal(U(skeleton), S.skeleton(U(a)), a)
        assert.are.equal(same, S.skeleton(a) == S.skeleton(b), a)
      end
    end)

    it("read ill-formed UTF-8 as U+FFFD", function()
      assert.are.equal("p\239\191\189x", S.skeleton("p\255x"))
      assert.is_true(S.confusable("\255", "\239\191\189"))
      assert.is_true(S.confusable(U"\239\191\189", "\255"))
    end)

    it("handle long texts", function()
      local long = ("pаypal "):rep(500)
      assert.are.equal(("paypal "):rep(500), S.skeleton(long))
      assert.is_true(S.confusable(long, ("paypal "):rep(500)))
    end)
  end)

  describe("check", function()
    -- Results for the levels ascii, single, high, moderate, minimal, unrestrictive.
    local R, I, M = "RESTRICTION_LEVEL", "INVISIBLE", "MIXED_NUMBERS"
    local cases = {
      { "paypal", { true, true, true, true, true, true } },
      { "Straße", { R, true, true, true, true, true } },
      { "Ελλάδα", { R, true, true, true, true, true } },
      { "العربية", { R, true, true, true, true, true } },
      { "東京tokyo", { R, R, true, true, true, true } },      -- Japanese with Latin
      { "한국어abc", { R, R, true, true, true, true } },      -- Korean with Latin
      { "Ελλάδαabc", { R, R, R, R, true, true } },            -- Greek with Latin
      { "pаypal", { R, R, R, R, true, true } },               -- Cyrillic with Latin
      { "ab\204\129\204\129", { R .. "," .. I, I, I, I, I, I } }, -- one mark twice
      { "1٢", { R .. "," .. M, M, M, M, M, M } },             -- digits of two systems
    }
    local levels = { "ascii", "single", "high", "moderate", "minimal", "unrestrictive" }

    it("gives true, or false and the names of the failed checks, at every level", function()
      for _, case in ipairs(cases) do
        for i, level in ipairs(levels) do
          local want = case[2][i]
          local what = case[1] .. " at " .. level
          if want == true then
            assert.are.same({ true }, { S.check(case[1], level) }, what)
            assert.are.same({ true }, { S.check(U(case[1]), level) }, what)
          else
            assert.are.same({ false, want }, { S.check(case[1], level) }, what)
            assert.are.same({ false, want }, { S.check(U(case[1]), level) }, what)
          end
        end
      end
    end)

    it("checks at the level high by default", function()
      assert.are.same({ S.check("東京tokyo", "high") }, { S.check("東京tokyo") })
      assert.are.same({ false, "RESTRICTION_LEVEL" }, { S.check("pаypal") })
      assert.are.same({ false, "RESTRICTION_LEVEL" }, { S.check("pаypal", nil) })
      -- A level set by one call does not stay for the next.
      S.check("pаypal", "unrestrictive")
      assert.are.same({ false, "RESTRICTION_LEVEL" }, { S.check("pаypal") })
    end)
  end)

  describe("argument errors", function()
    it("name the argument", function()
      fails_with("string or ustring expected, got no value", S.skeleton)
      fails_with("string or ustring expected, got table", S.skeleton, {})
      fails_with("bad argument #2", S.confusable, "a")
      fails_with("string or ustring expected, got no value", S.confusable, "a")
      fails_with("string or ustring expected, got boolean", S.check, true)
      fails_with("invalid option 'strict'", S.check, "a", "strict")
      fails_with("bad argument #2", S.check, "a", "strict")
    end)
  end)
end)
