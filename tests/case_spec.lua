-- fold and title of icu.ustring and icu.utf8: full case folding (with the
-- Turkic rules on request) and title casing at word boundaries.
describe("case folding and title case", function()
  local U = require "icu.ustring"
  local U8 = require "icu.utf8"

  local function pack(...) return { n = select("#", ...), ... } end

  local function fails_with(pattern, f, ...)
    local ok, err = pcall(f, ...)
    assert.is_false(ok)
    assert.truthy(tostring(err):find(pattern), "unexpected error: " .. tostring(err))
  end

  -- { text, fold, Turkic fold }
  local folds = {
    { "Stra\195\159e STRASSE", "strasse strasse", "strasse strasse" },
    { "\206\163\206\138\206\163\206\165\206\166\206\159\206\163", "\207\131\206\175\207\131\207\133\207\134\206\191\207\131",
      "\207\131\206\175\207\131\207\133\207\134\206\191\207\131" },
    { "D\196\176YARBAKIR", "di\204\135yarbakir", "diyarbak\196\177r" },
    { "IJsselmeer \196\178", "ijsselmeer \196\179", "\196\177jsselmeer \196\179" },
    { "\239\172\129", "fi", "fi" },
    { "Hello, World 123", "hello, world 123", "hello, world 123" },
    { "", "", "" },
    { ("ABC\195\132"):rep(300), ("abc\195\164"):rep(300), ("abc\195\164"):rep(300) },
  }

  -- { text, title, locale }
  local titles = {
    { "hello WORLD, it's me", "Hello World, It's Me" },
    { "stra\195\159e und STRASSE", "Stra\195\159e Und Strasse" },
    { "\206\163\206\138\206\163\206\165\206\166\206\159\206\163", "\206\163\206\175\207\131\207\133\207\134\206\191\207\130" },
    { "ijsselmeer IJMUIDEN", "Ijsselmeer Ijmuiden" },
    { "ijsselmeer IJMUIDEN", "IJsselmeer IJmuiden", "nl" },
    { "istanbul izmir", "Istanbul Izmir", "en" },
    { "istanbul izmir", "\196\176stanbul \196\176zmir", "tr" },
    { "\239\172\129n de si\195\168cle", "Fin De Si\195\168cle" },
    { "", "" },
    { ("ab cd "):rep(200), ("Ab Cd "):rep(200) },
  }

  it("fold both string types", function()
    for _, k in ipairs(folds) do
      assert.are.same({ n = 1, k[2] }, pack(U8.fold(k[1])), k[1])
      assert.are.same({ n = 1, k[3] }, pack(U8.fold(k[1], true)), k[1])
      assert.are.same({ n = 1, U(k[2]) }, pack(U.fold(U(k[1]))), k[1])
      assert.are.same({ n = 1, U(k[3]) }, pack(U(k[1]):fold(1)), k[1])
      assert.are.equal(k[2], U8.fold(k[1], false))
    end
    -- Folded texts compare as the case-insensitive comparison does.
    assert.is_true(U.equals(U"Stra\195\159e", U"STRASSE", true))
    assert.are.equal(U"Stra\195\159e":fold(), U"STRASSE":fold())
  end)

  -- f() with ICU's default locale set to `locale` (the machine's LANG would
  -- otherwise decide: Turkish or Dutch title case differs).
  local function with_default(locale, f)
    local core = require "icu"
    local default = core.defaultlocale()
    core.defaultlocale(locale)
    local ok, err = pcall(f)
    core.defaultlocale(default)
    if not ok then error(err, 0) end
  end

  it("title both string types", function()
    -- the cases without a locale under the default locale, set to English
    with_default("en", function()
      for _, k in ipairs(titles) do
        assert.are.same({ n = 1, k[2] }, pack(U8.title(k[1], k[3])), k[1])
        assert.are.same({ n = 1, U(k[2]) }, pack(U.title(U(k[1]), k[3])), k[1])
      end
    end)
  end)

  it("keep one case map per locale, any number of locales", function()
    local tr = "\196\176stanbul"
    for round = 1, 3 do
      for k = 1, 40 do
        assert.are.equal("Istanbul", U8.title("istanbul", "en_" .. k))
        assert.are.equal(U(tr), U.title(U"istanbul", "tr_" .. k))
      end
      collectgarbage()
      assert.are.equal(tr, U8.title("istanbul", "tr"), round)
    end
  end)

  it("take the default locale when none is given", function()
    with_default("tr", function()
      assert.are.equal("\196\176stanbul", U8.title("istanbul"))
      assert.are.equal(U"\196\176stanbul", U.title(U"istanbul"))
    end)
    with_default("en", function()
      assert.are.equal("Istanbul", U8.title("istanbul"))
      assert.are.equal(U"Istanbul", U.title(U"istanbul"))
    end)
  end)

  it("refuse ill-formed UTF-8 softly", function()
    for _, s in ipairs { "\255", "ab\192\128", "a\237\160\128b", "\244\144\128\128", "abc\226\130", ("x"):rep(20) .. "\128" } do
      assert.are.same({ n = 2, nil, "U_INVALID_CHAR_FOUND" }, pack(U8.fold(s)))
      assert.are.same({ n = 2, nil, "U_INVALID_CHAR_FOUND" }, pack(U8.fold(s, true)))
      assert.are.same({ n = 2, nil, "U_INVALID_CHAR_FOUND" }, pack(U8.title(s)))
      assert.are.same({ n = 2, nil, "U_INVALID_CHAR_FOUND" }, pack(U8.upper(s)))
    end
    -- A lone surrogate in a ustring is carried through.
    local surrogate = U.toraw(U"A") == "A\0" and "\0\216" or "\216\0"
    local lone = U.fromraw(U.toraw(U"A") .. surrogate)
    assert.are.equal(U.toraw(U"a") .. surrogate, U.toraw(U.fold(lone)))
    assert.are.equal(U.toraw(U"A") .. surrogate, U.toraw(U.title(lone)))
  end)

  it("check their arguments", function()
    fails_with("bad argument #1 .*expecting ustring", U.fold, "abc")
    fails_with("bad argument #1 .*expecting ustring", U.title, nil)
    fails_with("bad argument #1 .*string expected", U8.fold, {})
    fails_with("bad argument #1 .*string expected", U8.title)
    assert.are.equal("12", U8.fold(12))
  end)
end)
