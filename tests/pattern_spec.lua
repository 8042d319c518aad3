-- match, find, gsub and gmatch of icu.utf8 and icu.ustring: one pattern
-- language, run here against both families.
local utf8 = require "icu.utf8"
local U = require "icu.ustring"

local emoji = "\240\159\152\128" -- U+1F600

-- A family: its functions, how a Lua string becomes its text, and how its
-- results come back as Lua values.
local families = {
  {
    name = "icu.utf8",
    lib = utf8,
    text = function(s) return s end,
    back = function(v) return v end,
  },
  {
    name = "icu.ustring",
    lib = U,
    text = function(s) return U(s) end,
    back = function(v) if U.isustring(v) then return tostring(v) end return v end,
  },
}

local function pack(...) return { n = select("#", ...), ... } end
local unpack = table.unpack or unpack

for _, F in ipairs(families) do
  local T, lib = F.text, F.lib
  local function map(r)
    for i = 1, r.n do r[i] = F.back(r[i]) end
    return r
  end
  local function find(s, p, init) return map(pack(lib.find(T(s), T(p), init))) end
  local function match(s, p, init) return map(pack(lib.match(T(s), T(p), init))) end
  local function gsub(s, p, repl, n)
    if type(repl) == "string" then repl = T(repl) end
    local r, k = lib.gsub(T(s), T(p), repl, n)
    return F.back(r), k
  end
  local function gmatch(s, p)
    local out = {}
    for a, b in lib.gmatch(T(s), T(p)) do out[#out + 1] = b == nil and F.back(a) or { F.back(a), F.back(b) } end
    return out
  end
  local function err(f, ...)
    local ok, e = pcall(f, ...)
    assert.is_false(ok, "expected an error")
    return (tostring(e):gsub("^[^:]*:%d+: ", ""))
  end

  describe(F.name .. " patterns", function()
    it("match the items of the language", function()
      for _, c in ipairs {
        -- subject, pattern, expected find results
        { "abc", "", { 1, 0 } },
        { "", "", { 1, 0 } },
        { "a", "a+a", {} },
        { "aaab", "a-b", { 1, 4 } },
        { "ab", "a?ab", { 1, 2 } },
        { "foo_bar!", "[%w_]+", { 1, 7 } },
        { "abc", "[]", {} },
        { "xyz", "[^]", { 1, 1 } },
        { "-", "[a-]", {} },
        { "a", "[a-]", { 1, 1 } },
        { "yz", "[z-a]", { 2, 2 } },
        { "b", "[z-a]", {} },
        { "x]", "[]]", {} },
        { "]", "[%]]", { 1, 1 } },
        { "é中", "%!a+", { 1, 2 } },
        { "é", "%a", {} },
        { "é", "%A", { 1, 1 } },
        { "7", "%!A", { 1, 1 } },
        { "x中", "[%w]", { 1, 1 } },
        { "x中", "[^%w]", { 2, 2 } },
        { "中", "[一-鿿]", { 1, 1 } },
        { "THE (quick) fox", "%f[%a]%a+", { 1, 3 } },
        { "THE (quick) fox", "%f[%l]%a+", { 6, 10 } },
        { "abc", "%f[%a]", { 1, 0 } },
        { "abc", "c%f[%A]", { 3, 3 } },
        { "abc", "c%f[a]", {} },
        { "ab", "b%f[^b]", { 2, 2 } },
        { "f(a(b)c)d", "%b()", { 2, 8 } },
        { "f(a(b", "%b()", {} },
        { "xax", "%bxx", { 1, 3 } },
        { "hello hello", "(h%a+) %1", { 1, 11, "hello" } },
        { "ab", "()a()", { 1, 1, 1, 2 } },
        { "x$", "x$", { 1, 2 } },
        { "xy", "x$y", {} },
        { "ab", "b$", { 2, 2 } },
        { "ab", "a$b", {} },
        { "a$b", "a$b", { 1, 3 } },
        { "ab", "b$anything", { 2, 2 } },
        { "x^a", "^a", {} },
        { "x^a", "%^a", { 2, 3 } },
        { "a.b", "%.", { 2, 2 } },
        { "a%b", "%%", { 2, 2 } },
        { "a" .. emoji .. "b", ".b", { 2, 4 } },
        { emoji, "..", {} },
        { "a\0b", "%z", { 2, 2 } },
        { "a\0b", "[%z]", { 2, 2 } },
      } do
        assert.are.same(#c[3] == 0 and pack(nil) or pack(unpack(c[3])), find(c[1], c[2]),
          "find('" .. c[1] .. "', '" .. c[2] .. "')")
      end
    end)

    it("count positions in UTF-16 code units and start at init", function()
      for _, c in ipairs {
        { "éx", "x", nil, { 2, 2 } },
        { emoji .. "x", "x", nil, { 3, 3 } },
        { "abc", "", 0, { 1, 0 } },
        { "abc", "", 1, { 1, 0 } },
        { "abc", ".", -1, { 3, 3 } },
        { "abc", "", 10, { 4, 3 } },
        { "abc", "a", -10, { 1, 1 } },
        { "aXa", "a", 2, { 3, 3 } },
        { "é中x", "x", -1, { 3, 3 } },
        { "xxa", "()a()", nil, { 3, 3, 3, 4 } },
      } do
        assert.are.same(pack(unpack(c[4])), find(c[1], c[2], c[3]))
      end
      assert.are.same(pack(3, 4), match("xxa", "()a()"))
      assert.are.same(pack(2, 3), match("é中x", "()中()", -2))
    end)

    it("find and match report captures", function()
      assert.are.same(pack(2, 3, "b"), find("xab", "a(b)"))
      assert.are.same(pack("b"), match("xab", "a(b)"))
      assert.are.same(pack("xab"), match("xab", "x.*"))
      assert.are.same(pack(nil), match("xab", "z"))
      assert.are.same(pack(nil), find("xab", "z"))
    end)

    it("take literal patterns as literals wherever they match", function()
      -- plain patterns take a shortcut; the engine must agree with it
      local pieces = { "a", "b", "é", emoji, "中", " ", "\255", "\225\128", "\239\191\189" }
      math.randomseed(7)
      for _ = 1, 400 do
        local s, p = {}, {}
        for i = 1, math.random(0, 8) do s[i] = pieces[math.random(#pieces)] end
        for i = 1, math.random(0, 3) do p[i] = pieces[math.random(#pieces)] end
        s, p = table.concat(s), table.concat(p)
        if F.name == "icu.ustring" then
          s, p = s:gsub("[\128-\255]+", "é"), p:gsub("[\128-\255]+", "é")
        end
        local init = math.random(-4, 6)
        local plain, engine = find(s, p, init), find(s, "()" .. p, init)
        assert.are.same({ plain[1], plain[2] }, { engine[1], engine[2] })
        local m = match(s, p, init)[1]
        if F.name == "icu.utf8" then
          assert.are.equal(engine[1] and utf8.sub(s, engine[1], engine[2]) or nil, m)
        else
          assert.are.equal(engine[1] and p or nil, m)
        end
      end
    end)

    it("allow 32 captures and return them all", function()
      local subject = ("a"):rep(32)
      local r = find(subject, ("(a)"):rep(32))
      assert.are.equal(34, r.n)
      assert.are.equal("a", r[34])
      assert.are.equal(32, match(subject, ("(a)"):rep(32)).n)
      assert.are.equal(32, #gmatch(subject, ("(a)"):rep(32)) > 0 and 32 or 0)
      local args = 0
      lib.gsub(T(subject), T(("(a)"):rep(32)), function(...) args = select("#", ...) end)
      assert.are.equal(32, args)
      assert.are.equal("too many captures", err(lib.find, T(subject .. "a"), T(("(a)"):rep(33))))
      -- raised by the first attempt, before the item after the openings is tried
      assert.are.equal("too many captures", err(lib.gsub, T("abc"), T(("("):rep(33) .. "x"), T("")))
      assert.are.equal("too many captures", err(function() return lib.gmatch(T("abc"), T(("("):rep(33) .. "x"))() end))
      assert.are.same({ "abc", 0 }, { gsub("abc", ("("):rep(32) .. "x", "") })
    end)

    it("raise the pattern errors when an attempt reaches them", function()
      for _, c in ipairs {
        { "a", "(a", "unfinished captures in pattern" },
        { "a", "a)", "invalid pattern capture" },
        { "a", "%", "malformed pattern (ends with '%')" },
        { "a", "%!", "malformed pattern (ends with '%!')" },
        { "a", "[a", "malformed pattern (missing ']')" },
        { "a", "[a%", "malformed pattern (missing ']')" },
        { "a", "%b", "unbalanced pattern" },
        { "a", "%bx", "unbalanced pattern" },
        { "a", "%fa", "missing '[' after '%f' in pattern" },
        { "a", "%1", "invalid capture index" },
        { "aa", "(a)%2", "invalid capture index" },
        { "aa", "(a%1)", "invalid capture index" },
        { "a", "%0", "invalid capture index" },
      } do
        assert.are.equal(c[3], err(lib.find, T(c[1]), T(c[2])), c[2])
      end
      -- a faulty tail that no attempt reaches raises nothing
      assert.are.same(pack(nil), find("b", "a)"))
      assert.are.same(pack(nil), find("b", "a%"))
      assert.are.same(pack(nil), find("b", "a[x"))
      assert.are.same(pack(nil), find("b", "a%bx"))
      assert.are.equal(0, select(2, gsub("bbb", "a(", "x")))
    end)

    it("refuse patterns that nest too deeply instead of overflowing the stack", function()
      local n = 5000
      assert.are.equal("pattern too complex", err(lib.match, T(("a"):rep(n)), T(("a?"):rep(n))))
      assert.are.equal("pattern too complex", err(lib.match, T(("a"):rep(n)), T(("(a?)"):rep(20) .. ("a?"):rep(n))))
      -- a long pattern whose items do not nest is fine, and so is a real one
      assert.are.same(pack(1, n), find(("a"):rep(n), ("a"):rep(n)))
      assert.are.same(pack(1, 300), find(("a"):rep(300), ("a?"):rep(300)))
    end)

    describe("gsub", function()
      it("replaces with templates", function()
        assert.are.same({ "he<ll>o", 1 }, { gsub("hello", "l+", "<%0>") })
        assert.are.same({ "[x]-[y]", 2 }, { gsub("x-y", "%a", "[%1]") })
        assert.are.same({ "b=a", 1 }, { gsub("a=b", "(%a)=(%a)", "%2=%1") })
        assert.are.equal("invalid capture index", err(lib.gsub, T("abc"), T("(a)"), T("%9")))
        assert.are.equal("invalid capture index", err(lib.gsub, T("abc"), T("a"), T("%2")))
      end)

      it("counts and limits replacements", function()
        assert.are.same({ "-a-b-c-", 4 }, { gsub("abc", "x*", "-") })
        assert.are.same({ "Xbc", 1 }, { gsub("abc", "%a", "X", 1) })
        assert.are.same({ "abc", 0 }, { gsub("abc", "%a", "X", 0) })
        assert.are.same({ "abc", 0 }, { gsub("abc", "%a", "X", -1) })
        assert.are.same({ "Xbc", 1 }, { gsub("abc", "^%a", "X") })
        assert.are.same({ "X" .. emoji .. "X", 2 }, { gsub("a" .. emoji .. "b", "%a", "X") })
        assert.are.same({ "<>a<>" .. emoji .. "<>", 3 }, { gsub("a" .. emoji, "%d*", "<>") })
      end)

      it("replaces through tables and functions", function()
        local key
        local t = setmetatable({}, { __index = function(_, k) key = F.back(k) return nil end })
        assert.are.same({ "a=b", 1 }, { gsub("a=b", "(%a)=(%a)", t) })
        assert.are.equal("a=b", key) -- the whole match is the key
        local map = { hello = T("HI") }
        if F.name == "icu.ustring" then map = { [U("hello")] = U("HI") } end
        assert.are.same({ "HI world", 2 }, { gsub("hello world", "%a+", map) })
        assert.are.same({ "abc", 3 }, { gsub("abc", "%a", function() return nil end) })
        assert.are.same({ "abc", 3 }, { gsub("abc", "%a", function() return false end) })
        assert.are.same({ "[a|]", 1 }, { gsub("a", "(a)()", function(c, p) return T("[" .. F.back(c) .. "|" .. F.back(p) .. "]") end) })
      end)

      it("looks at the replacement only when a match is replaced", function()
        assert.are.same({ "abc", 0 }, { gsub("abc", "x", true) })
        assert.error_matches(function() lib.gsub(T("abc"), T("a"), true) end, "bad argument #3 to '%w+' %(" ..
          (F.name == "icu.utf8" and "string" or "ustring") .. "/function/table expected%)")
      end)
    end)

    describe("gmatch", function()
      it("iterates over matches", function()
        assert.are.same({ "abc", "" }, gmatch("abc", "%a*"))
        assert.are.same({ "", "", "", "" }, gmatch("abc", "x*"))
        assert.are.same({ "one", "two", "three" }, gmatch("one two three", "%a+"))
        assert.are.same({ { "k", "v" }, { "x", "y" } }, gmatch("k=v, x=y", "(%w+)=(%w+)"))
        assert.are.same({ "^a" }, gmatch("^a", "^a"))
        assert.are.same({ "", "a", "" }, gmatch("ba", "a*"))
      end)
      it("keeps returning nothing once done", function()
        local it = lib.gmatch(T("ab"), T("%a"))
        assert.are.equal("a", F.back(it()))
        assert.are.equal("b", F.back(it()))
        assert.is_nil(it())
        assert.is_nil(it())
      end)
      it("reports position captures", function()
        assert.are.same({ { 1, 2 }, { 2, 3 }, { 4, 6 } }, gmatch("é中x" .. emoji, "()[^x]()"))
      end)
    end)
  end)
end

describe("icu.utf8 patterns", function()
  it("treat templates byte by byte", function()
    assert.are.same({ "1%2", 1 }, { utf8.gsub("1+2", "%+", "%%") })
    assert.are.same({ "xa%", 1 }, { utf8.gsub("a", "a", "x%0%") }) -- a lone % at the end stands for itself
    assert.are.same({ "<q>", 1 }, { utf8.gsub("a", "a", "<%q>") })
    assert.are.same({ "1", 1 }, { utf8.gsub("a", "a", 1) })
  end)
  it("append string, number and other values from tables and functions", function()
    assert.are.same({ "12 x", 2 }, { utf8.gsub("a b", "%a", { a = 12, b = "x" }) })
    assert.are.same({ " ", 2 }, { utf8.gsub("a b", "%a", function() return {} end) })
  end)
  it("ignore find's fourth argument", function()
    assert.are.same(pack(2, 3), pack(utf8.find("a.b", ".b", 1, true)))
  end)
  it("match ill-formed bytes as U+FFFD", function()
    assert.are.same(pack(2, 2), pack(utf8.find("a\255b", "\254")))
    assert.are.same(pack("\255\254"), pack(utf8.match("a\255\254b", "[^%a]+")))
    assert.are.same(pack(2, 2), pack(utf8.find("a\225\128b", "[^ab]")))
  end)
  it("accept numbers as strings", function()
    assert.are.same(pack(2, 3), pack(utf8.find(1234, 23)))
  end)
end)

describe("icu.ustring patterns", function()
  it("find plainly when asked", function()
    assert.are.same(pack(2, 3), pack(U.find(U("a.b"), U(".b"), 1, true)))
    assert.are.same(pack(nil), pack(U.find(U("a.b"), U("%."), 1, true)))
    assert.are.same(pack(3, 2), pack(U.find(U("abc"), U(""), 3, true)))
    assert.are.same(pack(2, 3), pack(U("x$y"):find(U("$y"), 1, true)))
  end)
  it("yield interned ustrings", function()
    local s = U("hello")
    assert.are.equal(s, (U.gsub(s, U("x"), U("y"))))
    assert.are.equal(U("l"), U.match(s, U("l")))
    assert.are.equal(U.empty, U.match(s, U("x*")))
  end)
  it("check their arguments", function()
    assert.error_matches(function() U.find("abc", U("a")) end, "expecting ustring")
    assert.error_matches(function() U.gsub(U("abc"), U("a"), io.stdout) end, "expecting ustring")
    assert.error_matches(function() U.gsub(U("abc"), U("a"), "x") end, "ustring/function/table expected")
    assert.error_matches(function() U.gsub(U("abc"), U("a"), function() return "x" end) end,
      "replacement function/table must either yield a ustring or nil/false")
  end)
  it("treat templates code point by code point", function()
    local function g(s, p, r) return tostring((U.gsub(U(s), U(p), U(r)))) end
    assert.are.equal("%a", g("ab", "(a)b", "%%1"))
    assert.are.equal("%x", g("a", "a", "%x"))
    assert.are.equal("x%", g("a", "a", "x%"))
    assert.are.equal("ab", g("ab", "ab", "%1"))
  end)
  it("ignore a third argument to gmatch and work as methods", function()
    local out = {}
    for w in U("a b"):gmatch(U("%a"), 99) do out[#out + 1] = tostring(w) end
    assert.are.same({ "a", "b" }, out)
    assert.are.equal("b", tostring(U("ab"):match(U("b"))))
  end)
  it("see lone surrogates as code points", function()
    local lone = U.fromraw and U.fromraw("\0\216") or nil
    if lone then
      assert.are.same(pack(1, 1), pack(U.find(lone, U("."))))
    end
  end)
end)
