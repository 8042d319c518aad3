-- icu.ustring: values, pool, conversions, escapes, comparisons, string functions.
local unpack = table.unpack or unpack
local U = require "icu.ustring"

-- UTF-16 code units of a ustring, for exact checks.
local function units(u) return { U.codepoint(u, 1, -1) } end

-- An argument error for argument n with message msg (the function name in it
-- depends on the interpreter).
local function argerr(n, msg, f, ...)
  local ok, err = pcall(f, ...)
  assert.is_false(ok)
  local want = ("bad argument #%d to '[^']*' %%(%s%%)$"):format(n, msg:gsub("%p", "%%%0"))
  assert.truthy(tostring(err):find(want), ("%q does not match %q"):format(tostring(err), want))
end

describe("ustring values", function()
  it("interns equal texts as one value", function()
    local a, b = U.decode("Grüße"), U("Grüße")
    assert.are.equal(a, b)
    assert.is_true(rawequal(a, b))
    assert.is_true(rawequal(a, U.decode("\71\114\252\223\101", "iso-8859-1")))
    assert.is_true(rawequal(U.empty, U.decode("")))
    assert.is_true(rawequal(U.empty, U("abc"):sub(5)))
  end)

  it("is made by calling the module table, as decode, counting the caller's arguments", function()
    assert.is_true(rawequal(U.decode("Grüße"), U("Grüße")))
    assert.are.equal(U"été", U("\233t\233", "latin1"))
    assert.are.same({ nil, "U_FILE_ACCESS_ERROR" }, { U("abc", "no-such") })
    argerr(1, "string expected, got table", function() return U({}) end)
    argerr(1, "string expected, got no value", function() return U() end)
    argerr(2, "string expected, got boolean", function() return U("ab", true) end)
    argerr(1, "string expected, got no value", function() return U.__call() end)
  end)

  it("converts to and from encodings", function()
    local s = "Straße, İstanbul, Ελλάδα, القاهرة, 北京, 😀"
    local u = U(s)
    assert.are.equal(s, tostring(u))
    assert.are.equal(s, U.encode(u))
    for _, enc in ipairs { "utf-16le", "utf-16be", "utf-32", "gb18030", "utf-7" } do
      assert.are.equal(u, U.decode(U.encode(u, enc), enc))
    end
    assert.are.equal("\0h\0i", U.encode(U"hi", "utf-16be"))
  end)

  it("decodes texts longer than any conversion block", function()
    local s = string.rep("ä€😀x", 3000)
    local u = U(s)
    assert.are.equal(s, tostring(u))
    assert.are.equal(12000, #u)
    -- a single-byte charset expanding every byte
    local latin = string.rep("\228", 5000)
    assert.are.equal(string.rep("ä", 5000), tostring(U.decode(latin, "latin1")))
  end)

  it("substitutes what a converter cannot represent", function()
    assert.are.equal("a?b", U.encode(U"a€b", "us-ascii"):gsub("\26", "?"))
    assert.are.equal("a\239\191\189b", tostring(U.decode("a\255b")))
  end)

  it("fails softly in decode and hard in encode on unknown encodings", function()
    local r, err = U.decode("x", "no-such-encoding")
    assert.is_nil(r)
    assert.are.equal("U_FILE_ACCESS_ERROR", err)
    local ok, e = pcall(U.encode, U"x", "no-such-encoding")
    assert.is_false(ok)
    assert.are.equal("U_FILE_ACCESS_ERROR", e)
  end)

  it("tests types by full userdata and metatable identity", function()
    local fake = setmetatable({}, getmetatable(U.empty))
    local fake_ud = newproxy and newproxy(true) or nil
    for _, v in ipairs { fake, "abc", 1, false } do
      assert.is_false(U.isustring(v))
      argerr(1, "expecting ustring", function() U.len(v) end)
    end
    assert.is_false(U.isustring())
    assert.is_true(U.isustring(U.empty))
    if fake_ud then assert.is_false(U.isustring(fake_ud)) end
    assert.has_error(function() return U.empty .. fake end)
    assert.has_error(function() return U.empty < fake end)
  end)

  it("concatenates and orders only ustrings", function()
    assert.are.equal(U"abcdef", U"abc" .. U"def")
    assert.are.equal(U"abc", U"abc" .. U.empty)
    local ok, err = pcall(function() return U"a" .. "b" end)
    assert.is_false(ok)
    assert.truthy(err:find(":%d+: ustrings can only be concatenated to other ustrings$"))
    -- Lua itself refuses to order values of different types; the metamethods
    -- check their operands when called directly.
    assert.has_error(function() return U"a" < "b" end)
    local mt = getmetatable(U.empty)
    ok, err = pcall(function() local r = mt.__lt(U"a", "b"); return r end)
    assert.truthy(err:find(":%d+: ustrings can only be compared to other ustrings$"))
    ok, err = pcall(function() local r = mt.__le(U"a", setmetatable({}, mt)); return r end)
    assert.truthy(err:find(":%d+: ustrings can only be compared to other ustrings$"))
    -- code point order: supplementary characters after U+FFFF
    assert.is_true(U"\239\191\191" < U"𐀀")
    assert.is_true(U"a" <= U"a")
    assert.is_false(U"b" <= U"a")
    assert.is_true(U"b" > U"a")
  end)

  it("keeps pool entries weak", function()
    collectgarbage()
    local n0, sum0 = U.poolsize()
    assert.is_true(n0 >= 1)
    local keep = U("xyz" .. os.time())
    local n1, sum1 = U.poolsize()
    assert.are.equal(n0 + 1, n1)
    assert.are.equal(sum0 + #tostring(keep), sum1)
    keep = nil
    collectgarbage(); collectgarbage()
    assert.is_true((U.poolsize()) < n1)
    -- the empty value is held by the module
    assert.is_true(rawequal(U.empty, U.fromraw("")))
  end)

  it("interns texts that differ only deep inside one value per text", function()
    -- long shared prefixes and suffixes, and the same texts made by every producer
    local made, count = {}, 0
    for i = 1, 3000 do
      local s = "https://example.com/path/to/resource/" .. string.format("%06d", i * 7919 % 1000000) .. "/index.html"
      local u = U(s)
      assert.is_nil(made[u])
      made[u] = s
      count = count + 1
      assert.is_true(rawequal(u, U.fromraw(U.toraw(u))))
      assert.is_true(rawequal(u, U(s .. "!"):sub(1, -2)))
    end
    collectgarbage()
    for u, s in pairs(made) do
      assert.is_true(rawequal(u, U(s)))
      assert.are.equal(s, tostring(u))
    end
    local n = U.poolsize()
    assert.is_true(n >= count)
  end)

  it("counts long ustrings the same on every call, across collections", function()
    local pair, lone = U"\240\159\152\128", U.fromraw("\0\220")  -- U+1F600; a lone trail surrogate
    local cases = {}
    for _, k in ipairs { 10, 63, 64, 65, 500 } do
      cases[#cases + 1] = { U(("a"):rep(k)), k }
      cases[#cases + 1] = { U(("a"):rep(k)) .. pair, k + 1 }
      cases[#cases + 1] = { U(("é"):rep(k)) .. lone .. pair, k + 2 }
    end
    for round = 1, 3 do
      for _, c in ipairs(cases) do
        assert.are.equal(c[2], #c[1])
        assert.are.equal(c[2], c[1]:len())
      end
      collectgarbage()
    end
    local n0, sum0 = U.poolsize()
    local fresh = U(("b"):rep(300))
    assert.are.equal(300, #fresh)
    local n1, sum1 = U.poolsize()
    assert.are.equal(n0 + 1, n1)
    assert.are.equal(sum0 + 300, sum1)
  end)

  it("restarts a stopped collector in poolsize", function()
    collectgarbage("stop")
    U.poolsize()
    local before = collectgarbage("count")
    for _ = 1, 2e4 do local _ = {} end
    assert.is_true(collectgarbage("count") < before + 2000)
    collectgarbage("restart")
  end)
end)

describe("ustring escapes and raw access", function()
  it("unescapes", function()
    assert.are.equal(U"é", U.unescape("\\u00e9"))
    assert.are.equal(U"😀", U.unescape("\\U0001F600"))
    assert.are.equal(U"a\tb", U.unescape("a\\tb"))
    assert.is_true(rawequal(U.empty, U.unescape("\\u12")))
    assert.are.equal(U"a", U.unescape("a\0b"))
    assert.are.equal(300, #U.unescape(string.rep("\\u0041", 300)))
  end)

  it("joins lists with tconcat", function()
    assert.is_true(rawequal(U.empty, U.tconcat({})))
    assert.are.equal(U"a, b", U.tconcat({ U"a", U"b" }, U", "))
    assert.are.equal(U"ab", U.tconcat({ U"a", U"b", nil, U"d" }))
    local parts = {}
    for i = 1, 100 do parts[i] = U("0123456789") end
    assert.are.equal(U(string.rep("0123456789", 100)), U.tconcat(parts))
    assert.are.equal(U(("0123456789|"):rep(99) .. "0123456789"), U.tconcat(parts, U"|"))
    argerr(1, "all elements must be ustrings", function() U.tconcat({ "a" }) end)
    argerr(2, "expecting ustring", function() U.tconcat({ U"a" }, ",") end)
    assert.has_error(function() U.tconcat("x") end)
  end)

  it("honours __index and survives collections in tconcat", function()
    local proxy = setmetatable({}, { __index = function(_, i)
      if i <= 200 then collectgarbage(); return U(("p%d"):format(i)) end
    end })
    local want = {}
    for i = 1, 200 do want[i] = ("p%d"):format(i) end
    assert.are.equal(table.concat(want, "-"), tostring(U.tconcat(proxy, U"-")))
  end)

  it("exposes raw bytes", function()
    local u = U"h😀"
    local raw = U.toraw(u)
    assert.are.equal(6, #raw)
    assert.is_true(rawequal(u, U.fromraw(raw)))
    assert.is_true(rawequal(U.empty, U.fromraw("")))
    argerr(1, "invalid length for a raw ustring", function() U.fromraw("abc") end)
    assert.has_error(function() U.fromraw(12) end)
    argerr(1, "expecting ustring", function() U.toraw("x") end)
    -- any even-length string, even ill-formed UTF-16
    local lone = U.fromraw("\0\216")
    assert.are.same({ 0xD800 }, units(lone))
  end)

  it("compares with and without case", function()
    local cases = {
      -- a, b, flag, lessthan, lessorequal, equals
      { "a", "B", nil, false, false, false },
      { "a", "B", true, true, true, false },
      { "a", "B", false, false, false, false },
      { "Straße", "STRASSE", true, false, true, true },
      { "Straße", "STRASSE", nil, false, false, false },
      { "same", "same", nil, false, true, true },
      { "same", "same", 1, false, true, true },
    }
    for _, c in ipairs(cases) do
      local a, b = U(c[1]), U(c[2])
      assert.are.equal(c[4], U.lessthan(a, b, c[3]), c[1] .. " < " .. c[2])
      assert.are.equal(c[5], U.lessorequal(a, b, c[3]), c[1] .. " <= " .. c[2])
      assert.are.equal(c[6], U.equals(a, b, c[3]), c[1] .. " == " .. c[2])
    end
    -- case-insensitive comparison is in code unit order: a surrogate pair sorts before U+FFFD
    assert.is_true(U.lessthan(U"😀", U"�", true))
    assert.is_false(U.lessthan(U"😀", U"�"))
    argerr(2, "expecting ustring", function() U.equals(U"a", "a") end)
  end)
end)

describe("ustring string functions", function()
  local hello = U"hello"

  it("takes substrings by code unit as string.sub does", function()
    for _, c in ipairs {
      { 2, 4, "ell" }, { -3, nil, "llo" }, { 0, nil, "hello" }, { nil, nil, "hello" }, { 4, 2, "" },
      { 1, 0, "" }, { 7, nil, "" }, { 2, -5, "" }, { 2, 100, "ello" }, { -100, 2, "he" },
      { -1, -1, "o" }, { 6, 6, "" }, { 5, 5, "o" }, { -5, -5, "h" }, { 3, -3, "l" }, { -6, 1, "h" },
    } do
      assert.are.equal(U(c[3]), hello:sub(c[1], c[2]), ("sub(%s, %s)"):format(tostring(c[1]), tostring(c[2])))
    end
    assert.is_true(rawequal(hello, hello:sub(1)))
    assert.are.equal(hello, hello:sub(-2^53, 2^53))
    assert.is_true(rawequal(U.empty, hello:sub(2^53)))
    assert.has_error(function() hello:sub("x") end)
  end)

  it("reads code units as string.byte does", function()
    for _, c in ipairs {
      { nil, nil, { 104 } }, { -1, nil, { 111 } }, { 1, -1, { 104, 101, 108, 108, 111 } }, { 0, nil, {} },
      { 3, 2, {} }, { 10, nil, {} }, { 2, 4, { 101, 108, 108 } }, { -3, -2, { 108, 108 } }, { -10, 2, { 104, 101 } },
    } do
      assert.are.same(c[3], { hello:codepoint(c[1], c[2]) })
    end
    local long = U(string.rep("x", 5000))
    assert.are.equal(5000, select("#", long:codepoint(1, -1)))
  end)

  it("counts code points, code units in positions", function()
    local emoji = U"😀"
    assert.are.equal(1, emoji:len())
    assert.are.equal(1, #emoji)
    assert.are.same({ 0xD83D, 0xDE00 }, units(emoji))
    assert.are.same({ 0xD83D }, units(emoji:sub(1, 1)))
    assert.are.equal(0, #U.empty)
    assert.are.equal(2, #U.fromraw("\0\216a\0"))  -- a lone surrogate counts one
  end)

  it("reverses code points, keeping pairs and lone surrogates", function()
    assert.are.equal(U"b😀a", U"a😀b":reverse())
    assert.are.equal(U"😀", U"😀":reverse())
    assert.is_true(rawequal(U.empty, U.empty:reverse()))
    local lead = U"😀":sub(1, 1)
    assert.are.equal(lead, lead:reverse())
    local mixed = U.fromraw("\61\216a\0\0\220")  -- D83D 'a' DC00
    assert.are.same({ 0xDC00, 0x61, 0xD83D }, units(mixed:reverse()))
    local long = U(string.rep("ab😀", 1000))
    assert.are.equal(U(string.rep("😀ba", 1000)), long:reverse())
  end)

  it("maps case with locales", function()
    assert.are.equal(U"STRASSE", U"straße":upper())
    assert.are.equal(U"İ", U"i":upper("tr"))
    assert.are.equal(U"I", U"i":upper(""))
    assert.are.equal(U"ı", U"I":lower("tr"))
    assert.are.equal(U"i̇", U"İ":lower("en"))
    assert.are.equal(U"ΟΔΥΣΣΕΎΣ", U"Οδυσσεύς":upper("en"))
    assert.are.equal(U"ΟΔΥΣΣΕΥΣ", U"Οδυσσεύς":upper("el"))  -- Greek drops the accents
    assert.are.equal(U"οδυσσεύς", U"ΟΔΥΣΣΕΎΣ":lower("el"))
    local big = U(string.rep("straße ", 1000))
    assert.are.equal(U(string.rep("STRASSE ", 1000)), big:upper())
    assert.is_true(rawequal(U.empty, U.empty:upper()))
  end)

  it("repeats", function()
    assert.are.equal(U"abababab", U"ab":rep(4))
    assert.is_true(rawequal(U.empty, U"ab":rep(0)))
    assert.is_true(rawequal(U.empty, U"ab":rep(-2)))
    assert.is_true(rawequal(U.empty, U.empty:rep(2^40)))
    assert.has_error(function() U"ab":rep(2^40) end, "not enough memory")
    assert.has_error(function() U"ab":rep() end)
  end)

  it("builds text from code points", function()
    assert.are.equal(U"Hi", U.char(72, 105))
    assert.is_true(rawequal(U.empty, U.char()))
    assert.are.same({ 0xDBFF, 0xDFFF }, units(U.char(0x10FFFF)))
    assert.are.equal(U"AB", U.char(65, "66"))
    -- truncated toward zero before the range check
    assert.are.equal(U"\0A", U.char(-0.5, 65.9))
    assert.are.same({ 0xDBFF, 0xDFFF }, units(U.char(0x10FFFF + 0.5)))
    argerr(1, "invalid Unicode codepoint", function() U.char(-1.5) end)
    for _, bad in ipairs { -1, 0x110000, "x", {}, 0/0 } do
      argerr(1, "invalid Unicode codepoint", function() U.char(bad) end)
    end
    argerr(2, "invalid Unicode codepoint", function() U.char(65, 1e300) end)
    local r, err = U.char(0xD800)
    assert.is_nil(r)
    assert.are.equal("preflight error:", err)
    local many = {}
    for i = 1, 3000 do many[i] = 0x1F600 end
    assert.are.equal(6000, #U.toraw(U.char(unpack(many))) / 2)
  end)
end)
