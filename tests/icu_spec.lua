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
    for _, name in ipairs { "ustring", "utf8", "regex", "collator", "normalizer", "idna", "stringprep", "ufile" } do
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
end)

describe("the openers", function()
  local lib = os.getenv("UW_BINARY_DIR") .. "/uniweave.so"

  it("luaopen opens everything and returns icu.utf8", function()
    local open = assert(package.loadlib(lib, "luaopen"))
    local utf8 = open()
    assert.are.equal(icu.utf8, utf8)
    assert.are.equal("\239\187\191", utf8.bom)
    for _, name in ipairs { "ustring", "collator", "idna", "normalizer", "regex", "stringprep", "ufile" } do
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
