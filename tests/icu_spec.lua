-- The icu table, the openers and the shared argument checks.
describe("icu", function()
  local icu_mod = require "icu"

  it("holds the core functions and the version", function()
    assert.are.equal(icu, icu_mod)
    assert.are.equal("4.2.1", icu._VERSION)
    for _, f in ipairs { "convert", "defaultencoding", "defaultlocale" } do
      assert.are.equal("function", type(icu[f]))
    end
  end)

  it("tells the versions of ICU and of its Unicode data", function()
    -- "72.1" and "15.0" for ICU 72; u_versionToString drops trailing zero fields
    assert.truthy(tostring(icu.ICU_VERSION):match("^%d+%.%d+[%.%d]*$"), tostring(icu.ICU_VERSION))
    assert.truthy(tostring(icu.UNICODE_VERSION):match("^%d+%.%d+[%.%d]*$"), tostring(icu.UNICODE_VERSION))
    local icu_major = tonumber(icu.ICU_VERSION:match("^%d+"))
    assert.is_true(icu_major >= 50)
  end)

  it("holds every module required, as package.loaded does", function()
    for _, name in ipairs { "ustring", "utf8", "regex", "collator", "normalizer", "idna", "stringprep", "ufile",
                            "segment", "transliterator", "spoof", "char" } do
      local m = require("icu." .. name)
      assert.are.equal(m, icu[name])
      assert.are.equal(m, package.loaded["icu." .. name])
    end
  end)

  describe("convert", function()
    it("converts between encodings", function()
      assert.are.equal("h\0\195\0", icu.convert("hÃ", "utf-8", "utf-16le"))
      assert.are.equal("\233t\233", icu.convert("été", "utf-8", "iso-8859-1"))
      assert.are.equal("été", icu.convert("\233t\233", "latin1", "utf-8"))
    end)
    it("gives the empty string for the empty string", function()
      assert.are.equal("", icu.convert("", "utf-8", "utf-16le"))
    end)
    it("accepts a number and uses the default encoding", function()
      assert.are.equal("12", icu.convert(12))
    end)
    it("fails softly on an unknown encoding", function()
      local r, err = icu.convert("abc", "utf-8", "no-such-encoding")
      assert.is_nil(r)
      assert.are.equal("U_FILE_ACCESS_ERROR", err)
      assert.are.equal(2, select("#", icu.convert("abc", "utf-8", "no-such", "strict")))
    end)
    it("substitutes what does not convert, unless strict", function()
      assert.are.equal("\26", icu.convert("\226\130\172", "utf-8", "latin1"))
      assert.are.equal("a\239\191\189b", icu.convert("a\255b", "utf-8", "utf-8"))
      local long = ("\195\169"):rep(3000)
      local cases = {
        -- text, from, to, error, byte position
        { "\226\130\172", "utf-8", "latin1", "U_INVALID_CHAR_FOUND", 1 },
        { "ab\226\130\172", "utf-8", "latin1", "U_INVALID_CHAR_FOUND", 3 },
        { "ab\255c", "utf-8", "latin1", "U_ILLEGAL_CHAR_FOUND", 3 },
        { "ab\237\160\128", "utf-8", "utf-16le", "U_ILLEGAL_CHAR_FOUND", 3 },
        { "ab\226\130", "utf-8", "latin1", "U_TRUNCATED_CHAR_FOUND", 3 },
        { long .. "\226\130\172", "utf-8", "latin1", "U_INVALID_CHAR_FOUND", #long + 1 },
        { long .. "x\240\159\152\128", "utf-8", "latin1", "U_INVALID_CHAR_FOUND", #long + 2 },
        { "a\0\0\216", "utf-16le", "utf-8", "U_TRUNCATED_CHAR_FOUND", 3 },
      }
      for _, c in ipairs(cases) do
        local r, err, pos = icu.convert(c[1], c[2], c[3], "strict")
        assert.is_nil(r)
        assert.are.equal(c[4], err)
        assert.are.equal(c[5], pos, c[4] .. " at " .. c[5])
      end
      assert.are.equal(("\233"):rep(3000), icu.convert(long, "utf-8", "latin1", "strict"))
      assert.are.equal("", icu.convert("", "utf-8", "latin1", "strict"))
      assert.are.equal("h\0", icu.convert("h", "utf-8", "utf-16le", "strict"))
      assert.has_error(function() icu.convert("a", "utf-8", "latin1", "lenient") end,
        "bad argument #4 to 'convert' (invalid option 'lenient')")
    end)
  end)

  describe("defaults", function()
    it("reads and sets the default encoding", function()
      -- This ICU is built with UTF-8 as its fixed default charset.
      local name = icu.defaultencoding()
      assert.are.equal("string", type(name))
      assert.are.equal(icu.defaultencoding("utf-8"), icu.defaultencoding())
      assert.are.equal("ä", icu.convert("ä"))
      assert.has_error(function() icu.defaultencoding(nil) end)
    end)
    it("reads and sets the default locale", function()
      local old = icu.defaultlocale()
      assert.are.equal("de_DE", icu.defaultlocale("de_DE"))
      assert.are.equal("de_DE", icu.defaultlocale())
      icu.defaultlocale(old)
      assert.has_error(function() icu.defaultlocale({}) end)
    end)
  end)

  describe("detect", function()
    -- Texts of several languages written in a legacy encoding each; the
    -- detector names the encoding (and the language where ICU tells one),
    -- and the bytes decoded with that name give the text back.
    local samples = {
      { "Shift_JIS", "ja", "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。"
        .. "何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。" },
      { "KOI8-R", "ru", "Все счастливые семьи похожи друг на друга, каждая "
        .. "несчастливая семья несчастлива по-своему. Всё смешалось в доме Облонских." },
      { "windows-1251", "ru", "Все счастливые семьи похожи друг на друга, каждая "
        .. "несчастливая семья несчастлива по-своему. Всё смешалось в доме Облонских." },
      { "EUC-KR", "ko", "모든 인간은 태어날 때부터 자유로우며 그 존엄과 권리에 있어 동등하다. "
        .. "인간은 천부적으로 이성과 양심을 부여받았으며 서로 형제애의 정신으로 행동하여야 한다." },
      { "ISO-8859-7", "el", "Όλοι οι άνθρωποι γεννιούνται ελεύθεροι και ίσοι στην αξιοπρέπεια και τα δικαιώματα. Είναι "
        .. "προικισμένοι με λογική και συνείδηση, και οφείλουν να συμπεριφέρονται μεταξύ τους με πνεύμα αδελφοσύνης." },
      { "ISO-8859-1", "de", "Alle Menschen sind frei und gleich an Würde und Rechten geboren. Sie sind "
        .. "mit Vernunft und Gewissen begabt und sollen einander im Geist der Brüderlichkeit begegnen." },
      { "GB18030", "zh", "人人生而自由，在尊严和权利上一律平等。"
        .. "他们赋有理性和良心，并应以兄弟关系的精神相对待。" },
      { "UTF-8", "", "Grüße aus Köln, καλημέρα, привет, 你好" },
    }

    it("names the encoding and language of generated samples", function()
      for _, sample in ipairs(samples) do
        local encoding, language, text = sample[1], sample[2], sample[3]
        local bytes = assert(icu.convert(text, "utf-8", encoding))
        local found = icu.detect(bytes)
        assert.are.equal(3, #found, encoding)
        assert.are.same({ encoding = encoding, language = language, confidence = found[1].confidence }, found[1])
        assert.is_true(found[1].confidence > 20 and found[1].confidence <= 100, encoding)
        assert.is_true(found[1].confidence >= found[2].confidence and found[2].confidence >= found[3].confidence)
        assert.are.equal(text, icu.convert(bytes, found[1].encoding, "utf-8"))
      end
    end)

    it("gives no candidate for the empty text", function()
      assert.are.same({}, icu.detect(""))
    end)

    it("gives up to n candidates", function()
      local bytes = icu.convert(samples[1][3], "utf-8", "shift_jis")
      assert.are.same({}, icu.detect(bytes, 0))
      assert.are.same({}, icu.detect(bytes, -5))
      assert.are.equal(1, #icu.detect(bytes, 1.9))
      local all = icu.detect(bytes, 1e9)
      assert.is_true(#all > 3)
      for _, m in ipairs(all) do
        assert.are.equal("string", type(m.encoding))
        assert.are.equal("string", type(m.language))
        assert.are.equal("number", type(m.confidence))
      end
    end)

    it("refuses what is not a byte string", function()
      local U = require "icu.ustring"
      assert.has_error(function() icu.detect() end)
      assert.has_error(function() icu.detect(U"x") end)
      assert.has_error(function() icu.detect("x", "many") end)
    end)
  end)

  describe("encodings", function()
    it("lists ICU's converter names, each one usable", function()
      local names = icu.encodings()
      local seen = {}
      assert.is_true(#names > 100)
      for _, name in ipairs(names) do
        assert.is_nil(seen[name], name)
        seen[name] = true
      end
      for _, name in ipairs { "UTF-8", "UTF-16LE", "ISO-8859-1", "ibm-943_P15A-2003", "ibm-878_P100-1996" } do
        assert.is_true(seen[name], name)
      end
      -- ICU's canonical names for Shift_JIS and KOI8-R.
      assert.are.equal("\131A", icu.convert("ア", "utf-8", "ibm-943_P15A-2003"))
      assert.are.equal("\193", icu.convert("а", "utf-8", "ibm-878_P100-1996"))
    end)
  end)
end)

describe("the openers", function()
  local lib = os.getenv("UW_BINARY_DIR") .. "/uniweave.so"

  it("luaopen opens everything and returns icu.utf8", function()
    local open = assert(package.loadlib(lib, "luaopen"))
    local utf8 = open()
    assert.are.equal(icu.utf8, utf8)
    assert.are.equal("\239\187\191", utf8.bom)
    for _, name in ipairs { "ustring", "collator", "idna", "normalizer", "regex", "stringprep", "ufile",
                            "segment", "transliterator", "spoof", "char" } do
      assert.are.equal("table", type(icu[name]))
    end
  end)

  it("require \"uniweave\" opens everything as luaopen does, keeping the ustring pool", function()
    local U = require "icu.ustring"
    local before = U"uniweave pool check"
    local utf8 = require "uniweave"
    assert.are.equal(icu.utf8, utf8)
    assert.are.equal(U, icu.ustring)
    assert.is_true(rawequal(before, U"uniweave pool check"))
    assert.is_true(rawequal(before, icu.regex.compile("u.*"):match(before).value))
    for _, name in ipairs { "collator", "idna", "normalizer", "regex", "stringprep", "ufile" } do
      assert.are.equal("table", type(icu[name]))
    end
  end)

  it("refuses to open a submodule without require", function()
    local open = assert(package.loadlib(lib, "luaopen_icu_regex"))
    local saved = _G.require
    _G.require = nil
    local ok, err = pcall(open)
    _G.require = saved
    assert.is_false(ok)
    assert.are.equal('library depends on the "require" function, which is missing', err)
  end)
end)
