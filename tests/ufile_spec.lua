-- icu.ufile: handles, reading and writing.
local unpack = table.unpack or unpack
describe("icu.ufile", function()
  local U = require "icu.ustring"
  local ufile = require "icu.ufile"
  require "icu"

  local paths = {}
  local function tmp(bytes)
    local p = os.tmpname()
    paths[#paths + 1] = p
    if bytes then
      local h = assert(io.open(p, "wb"))
      h:write(bytes)
      h:close()
    end
    return p
  end
  local function slurp(p)
    local h = assert(io.open(p, "rb"))
    local s = h:read("*a")
    h:close()
    return s
  end
  -- A file holding bytes, opened for reading as UTF-8.
  local function reader(bytes, locale)
    return assert(ufile.open(tmp(bytes), "r", "utf-8", locale))
  end
  local function pack(...) return { n = select("#", ...), ... } end
  local function errmsg(f, ...)
    local ok, err = pcall(f, ...)
    assert.is_false(ok)
    return tostring(err)
  end
  local function raises(text, f, ...)
    local err = errmsg(f, ...)
    assert(err:find(text, 1, true), ("expected %q in %q"):format(text, err))
  end
  -- An argument error for argument n (the function name differs between
  -- the interpreters).
  local function arg_error(n, text, f, ...)
    raises("bad argument #" .. n .. " ", f, ...)
    raises("(" .. text .. ")", f, ...)
  end

  teardown(function()
    for _, p in ipairs(paths) do os.remove(p) end
  end)

  describe("the module", function()
    it("holds the nine functions, which are also methods of a ufile", function()
      local f = reader("x")
      for _, name in ipairs { "open", "encoding", "locale", "read", "write", "lines", "rewind", "flush", "close" } do
        assert.are.equal("function", type(ufile[name]))
        assert.are.equal(ufile[name], f[name])
      end
      local mt = debug.getregistry()["UFILE*"]
      assert.are.equal(mt, getmetatable(f))
      assert.are.equal(ufile, mt.__index)
      f:close()
    end)
  end)

  describe("open", function()
    it("fails softly on a file that cannot be opened", function()
      local f, err = ufile.open("/nonexistent-dir/none.txt")
      assert.is_nil(f)
      assert.are.equal("unable to initialize ufile", err)
    end)

    it("takes the encoding as argument 3 and the locale as argument 4", function()
      local f = assert(ufile.open(tmp(), "w", "utf-16le", "de_DE"))
      assert.are.equal("UTF-16LE", f:encoding())
      assert.are.equal("de_DE", f:locale())
      f:close()
    end)

    it("refuses an unknown encoding without touching the file", function()
      local p = tmp("precious")
      local f, err = ufile.open(p, "w", "no-such-encoding")
      assert.is_nil(f)
      assert.are.equal("unable to initialize ufile", err)
      assert.are.equal("precious", slurp(p))
    end)

    it("checks the types of its arguments", function()
      raises("bad argument #1", ufile.open)
      raises("bad argument #2", ufile.open, tmp("x"), {})
      raises("bad argument #3", ufile.open, tmp("x"), "r", {})
      raises("bad argument #4", ufile.open, tmp("x"), "r", nil, true)
    end)

    it("writes text in the file's encoding", function()
      for enc, bytes in pairs { ["utf-8"] = "h\195\169\240\159\152\128", ["utf-16le"] = "h\0\233\0\61\216\0\222" } do
        local p = tmp()
        local f = assert(ufile.open(p, "w", enc))
        assert.is_true(f:write(U"hé😀"))
        f:close()
        assert.are.equal(bytes, slurp(p))
      end
    end)
  end)

  describe("closing", function()
    it("closes once; a closed ufile is refused by every operation", function()
      local f = reader("abc")
      assert.is_true(f:close())
      assert.are.equal("ufile (closed)", tostring(f))
      for _, op in ipairs { "close", "flush", "rewind", "read", "write", "lines", "locale", "encoding" } do
        arg_error(1, "attempt to use a closed ufile", ufile[op], f)
      end
      raises("attempt to use a closed ufile", f.locale, f, "de_DE")
      raises("attempt to use a closed ufile", f.encoding, f, "utf-8")
    end)

    it("__gc called from a script closes the handle and leaves the ufile closed", function()
      local f = reader("abc")
      local gc = getmetatable(f).__gc
      assert.are.equal(0, select("#", gc(f)))
      assert.are.equal("ufile (closed)", tostring(f))
      raises("attempt to use a closed ufile", f.read, f)
      raises("attempt to use a closed ufile", f.close, f)
      gc(f)  -- nothing left to close
    end)

    it("__gc and __tostring refuse anything but a ufile", function()
      local mt = getmetatable(reader("x"))
      for _, v in ipairs { U"abc", U.empty, "s", 1, io.stdout } do
        raises("expecting ufile", mt.__gc, v)
        raises("expecting ufile", mt.__tostring, v)
      end
    end)

    it("every function refuses a value that is not a ufile", function()
      for _, op in ipairs { "close", "flush", "rewind", "read", "write", "lines", "locale", "encoding" } do
        arg_error(1, "expecting ufile", ufile[op], U"abc")
      end
      raises("expecting ufile", ufile.close)
    end)

    it("tostring of an open ufile shows its handle", function()
      local f = reader("x")
      assert.truthy(tostring(f):match "^ufile %(0x%x+%)$")
      f:close()
    end)
  end)

  describe("locale and encoding", function()
    it("reads and sets the locale", function()
      local f = reader("x", "en_US")
      assert.are.equal("en_US", f:locale())
      assert.are.equal(f, f:locale("de_DE"))
      assert.are.equal("de_DE", f:locale())
      assert.are.equal(f, f:locale(nil))
      assert.are.equal(icu.defaultlocale(), f:locale())
      f:close()
    end)

    it("reads and sets the encoding", function()
      local p = tmp()
      local f = assert(ufile.open(p, "w", "utf-8"))
      assert.are.equal("UTF-8", f:encoding())
      assert.are.equal(f, f:encoding("iso-8859-1"))
      assert.are.equal("ISO-8859-1", f:encoding())
      f:write(U"é")
      f:close()
      assert.are.equal("\233", slurp(p))
      local g = assert(ufile.open(tmp(), "w", ""))
      assert.is_nil(g:encoding())
      g:close()
    end)

    it("a refused encoding raises and keeps the previous converter", function()
      local p = tmp()
      local f = assert(ufile.open(p, "w", "utf-16le"))
      -- An unknown name, and "", which ICU refuses only after dropping the converter.
      for _, name in ipairs { "no-such-encoding", "" } do
        local ok, err = pcall(f.encoding, f, name)
        assert.is_false(ok)
        assert.are.equal("unable to set ufile encoding", err)
        assert.are.equal("UTF-16LE", f:encoding())
      end
      f:write(U"é€")
      f:close()
      assert.are.equal("\233\0\172\32", slurp(p))
    end)

    it("refuses a change once input is buffered, keeping the converter", function()
      local f = reader("ab\ncd")
      f:read()
      local ok, err = pcall(f.encoding, f, "iso-8859-1")
      assert.are.same({ false, "unable to set ufile encoding" }, { ok, err })
      assert.are.equal("UTF-8", f:encoding())
      assert.are.equal(U"cd", f:read())
      f:close()
    end)
  end)

  describe("read", function()
    it("reads lines, counts and the rest of the file", function()
      local cases = {
        { "ab\ncd", {}, { U"ab" } },
        { "ab\ncd", { "*l", "*l", "*l" }, { U"ab", U"cd", nil }, 3 },
        { "ab\ncd", { "*a", "*a" }, { U"ab\ncd", U.empty } },
        { "\n", { "*l", "*l" }, { U.empty, nil }, 2 },
        { "a\r\nb\r\n", { "*line", "*l" }, { U"a\r", U"b\r" } },
        { "a\rb\226\128\168c\n", { "*l" }, { U"a\rb\226\128\168c" } },
        { "a\0b\n", { "*l" }, { U"a\0b" } },
        { "\240\159\152\128xy", { 3 }, { U"😀x" } },
        { "abcdefg", { 5, 5, 5 }, { U"abcde", U"fg", nil }, 3 },
        { "", { "*a", "*l" }, { U.empty, nil }, 2 },
        { "", { 0 }, { nil }, 1 },
        { "ab\ncd", { "*l", "*n", "*l" }, { U"ab", nil }, 2 },
      }
      for _, c in ipairs(cases) do
        local f = reader(c[1])
        local r = pack(f:read(unpack(c[2])))
        assert.are.equal(c[4] or #c[3], r.n)
        r.n = nil
        assert.are.same(c[3], r)
        f:close()
      end
    end)

    it("returns one result per format processed, stopping at the first failure", function()
      local f = reader("x\n")
      assert.are.equal(2, select("#", f:read("*l", "*l", "*bogus", "no star")))
      f:close()
    end)

    it("assembles long lines and keeps a long last line without line end", function()
      local long = ("ä"):rep(300) .. ("x"):rep(400)
      local f = reader(long .. "\n" .. long)
      assert.are.equal(U(long), f:read("*l"))
      assert.are.equal(U(long), f:read("*l"))
      assert.is_nil(f:read("*l"))
      f:close()
    end)

    it("reads lines of every length around the chunk size, U+0000 included", function()
      for _, n in ipairs { 1, 253, 254, 255, 256, 257, 509, 510, 511, 512, 1000 } do
        for _, fill in ipairs { "x", "\0", "é", "a\0" } do
          local line = fill:rep(n):sub(1, n)
          local f = reader(line .. "\n" .. line .. "\r\n\n" .. line)
          assert.are.same({ U(line), U(line .. "\r"), U.empty, U(line) }, { f:read("*l", "*l", "*l", "*l") })
          assert.is_nil(f:read("*l"))
          f:close()
        end
      end
    end)

    it("reads a whole file as ICU converts it, ill-formed bytes and byte order mark included", function()
      local bytes = { "\239\187\191", "a", "\0", "\255", "\226\130", "\240\159\152", "\192\175", "\237\160\128",
                      "é", "\n", "\240\159\152\128", "\128" }
      math.randomseed(19)
      for round = 1, 60 do
        local parts = {}
        for i = 1, round == 1 and 6000 or math.random(0, 40) do parts[i] = bytes[math.random(#bytes)] end
        if round % 7 == 0 then parts[#parts + 1] = "\226" end  -- cut short at the end
        local text = table.concat(parts)
        local path = tmp(text)
        for _, encoding in ipairs { "utf-8", "UTF8" } do
          -- Whole at once, against ICU reading the same file unit by unit.
          local whole = assert(ufile.open(path, "r", encoding)):read("*a")
          local f = assert(ufile.open(path, "r", encoding))
          local units = {}
          for u in function() return f:read(1) end do units[#units + 1] = u end
          f:close()
          assert.are.equal(U.tconcat(units), whole)
        end
      end
    end)

    it("tests for the end of the file without moving", function()
      for _, text in ipairs { "\\u0041x", "\240\159\152\128", "\239\191\191" } do
        local f = reader(text)
        assert.are.equal(U.empty, f:read(0))
        assert.are.equal(U(text), f:read("*a"))
        assert.is_nil(f:read(0))
        assert.is_nil(f:read(0))
        f:close()
      end
    end)

    it("reads nothing for a negative count and at most a ustring for a huge one", function()
      local f = reader("abc\ndef")
      assert.are.same({ U"a", nil }, { f:read(1, -1, 1) })
      assert.is_nil(f:read(-2 ^ 40))
      assert.are.equal(U"bc\ndef", f:read(2 ^ 40))
      f:rewind()
      assert.are.equal(U"abc\ndef", f:read(math.huge))
      assert.is_nil(f:read(math.huge))
      f:close()
    end)

    it("reads large counts from a stream of unknown length", function()
      local f = assert(ufile.open("/dev/zero", "r", "utf-8"))
      assert.are.equal(("\0"):rep(10000), U.encode(f:read(10000)))
      f:close()
    end)

    it("reads numbers with the file's locale, failing where there is none", function()
      local cases = {
        { "42", 42 }, { "  -7 x", -7 }, { "0", 0 }, { "+5", 5 }, { "3.5e2z", 350 },
        { "xyz" }, { "" }, { "   " }, { "-x" }, { "+x" }, { "- 1" }, { ".x" },
        { "2,5", 2.5, "de_DE" }, { "2.5", 2.5, "en_US" },
      }
      for _, c in ipairs(cases) do
        local f = reader(c[1], c[3] or "en_US")
        assert.are.same({ c[2] }, { f:read("*n") })
        f:close()
      end
      local f = reader("-0\n12\nabc", "en_US")
      local a, b, c = f:read("*n", "*n", "*n")
      assert.are.same({ 0, 12, nil }, { a, b, c })
      assert.are.equal(-math.huge, 1 / a)
      assert.are.equal(U"abc", f:read("*a"))
      f:close()
    end)

    it("raises for bad formats, but only up to the first failure", function()
      local f = reader("x")
      arg_error(2, "invalid option", ufile.read, f, "l")
      arg_error(3, "invalid option", ufile.read, f, "*a", true)
      arg_error(2, "invalid option", ufile.read, f, {})
      arg_error(2, "invalid format", ufile.read, f, "*")
      arg_error(2, "invalid format", ufile.read, f, "*x")
      f:close()
      f = reader("x")
      assert.are.same({ U"x", nil }, { f:read("*l", "*l", "*x") })
      f:close()
    end)

    it("starts again at the beginning after rewind", function()
      local f = reader("one\ntwo")
      assert.are.equal(U"one", f:read())
      f:rewind()
      assert.are.equal(U"one\ntwo", f:read("*a"))
      f:close()
    end)
  end)

  describe("lines", function()
    it("iterates over the lines and stops", function()
      local f = reader("a\n\nc")
      local got = {}
      for l in f:lines() do got[#got + 1] = l end
      assert.are.same({ U"a", U.empty, U"c" }, got)
      f:close()
    end)

    it("ends when the file is closed meanwhile", function()
      local f = reader("a\nb\nc\n")
      local n = 0
      for _ in f:lines() do
        n = n + 1
        f:close()
      end
      assert.are.equal(1, n)
    end)
  end)

  describe("write", function()
    local function written(locale, ...)
      local p = tmp()
      local f = assert(ufile.open(p, "w", "utf-8", locale))
      local r = { f:write(...) }
      f:close()
      return slurp(p), r
    end

    it("writes ustrings and numbers in order", function()
      local text, r = written("en_US", U"a", 3, U"b", -2.5, U" ", 0.1, U" ", 1 / 3, U" ", 2 ^ 53)
      assert.are.same({ true }, r)
      assert.are.equal("a3b-2.5 0.1 0.33333333333333 9.007199254741e15", text)
      assert.are.same({ "", { true } }, { written(nil) })
    end)

    it("formats numbers in the file's locale", function()
      assert.are.equal("-2,5 1.234,5", (written("de_DE", -2.5, U" ", 1234.5)))
    end)

    it("follows the file's locale from number to number, over many locales", function()
      -- As ICU formats them on a string file of each locale.
      local want = {
        { "en_US", "1,234.5|1e-5|-0.1|1.1805916207174e21" },
        { "de_DE", "1.234,5|1e-5|-0,1|1,1805916207174e21" },
        { "de_CH", "1\226\128\153234.5|1e-5|-0.1|1.1805916207174e21" },
        { "en_US_POSIX", "1234.5|1e-005|-0.1|1.1805916207174e+021" },
        { "fr_FR", "1\226\128\175234,5|1e-5|-0,1|1,1805916207174e21" },
        { "ar_EG", "\217\161\217\172\217\162\217\163\217\164\217\171\217\165|"
          .. "\217\161\216\167\216\179\216\156-\217\165|"
          .. "\216\156-\217\160\217\171\217\161|"
          .. "\217\161\217\171\217\161\217\168\217\160\217\165\217\169\217\161\217\166\217\162\217\160"
          .. "\217\167\217\161\217\167\217\164\216\167\216\179\217\162\217\161" },
        { "hi_IN", "1,234.5|[1e-5]|-0.1|[1.1805916207174e21]" },
        { "sv_SE", "1\194\160234,5|1\195\15110^\226\136\1465|\226\136\1460,1|1,1805916207174\195\15110^21" },
        { "it_IT", "1.234,5|1e-5|-0,1|1,1805916207174e21" },
        { "es_ES", "1.234,5|1e-5|-0,1|1,1805916207174e21" },
        { "ja_JP", "1,234.5|1e-5|-0.1|1.1805916207174e21" },
        { "pt_BR", "1.234,5|1e-5|-0,1|1,1805916207174e21" },
      }
      local p = tmp()
      local f = assert(ufile.open(p, "w", "utf-8"))
      local expected = {}
      for _ = 1, 2 do
        for _, w in ipairs(want) do
          assert.are.equal(f, f:locale(w[1]))
          assert.is_true(f:write(1234.5, U"|", 1e-5, U"|", -0.1, U"|", 2 ^ 70, U"\n"))
          expected[#expected + 1] = w[2]
        end
      end
      f:close()
      local lines = {}
      for l in io.lines(p) do lines[#lines + 1] = l end
      assert.are.same(expected, lines)
    end)

    it("refuses Lua strings and other values, even after a failure", function()
      local f = assert(ufile.open(tmp(), "w"))
      arg_error(2, "expecting ustring", ufile.write, f, "s")
      arg_error(3, "expecting ustring", ufile.write, f, U"a", {})
      f:close()
      local g = reader("abc")
      arg_error(3, "expecting ustring", ufile.write, g, U"a", true)
      g:close()
    end)

    it("reports data that did not reach the file", function()
      local f = reader("abc")
      for _, v in ipairs { U"xyz", 42 } do
        local r = { f:write(v, U"more") }
        assert.are.equal(3, #r)
        assert.is_nil(r[1])
        assert.are.equal("string", type(r[2]))
        assert.are.equal("number", type(r[3]))
        assert.are_not.equal(0, r[3])
      end
      assert.are.equal(U"abc", f:read("*a"))
      f:close()
    end)
  end)
end)
