-- icu.regex: regex values, matching, the stateful matcher, replace and split.
local unpack = table.unpack or unpack
local R = require "icu.regex"
local U = require "icu.ustring"

-- A ustring that no other value shares, so that the collector may free it.
local fresh_count = 0
local function fresh(prefix)
  fresh_count = fresh_count + 1
  return U(prefix .. ("#%d#"):format(fresh_count) .. string.rep("z", 40))
end

-- Makes the collector free everything unreferenced and reuse its memory.
local function churn()
  collectgarbage "collect"
  collectgarbage "collect"
  local junk = {}
  for i = 1, 200 do junk[i] = U(string.rep("q", 60) .. i) end
  junk = nil
  collectgarbage "collect"
end

local function errmsg(f, ...)
  local ok, err = pcall(f, ...)
  assert.is_false(ok, "expected an error")
  return err
end

describe("icu.regex module", function()
  it("is its own metatable and is the __index of regexes", function()
    assert.are.equal(R, getmetatable(R))
    local r = R "a"
    assert.are.equal(debug.getregistry()["icu.regex"], getmetatable(r))
    assert.are.equal(R, getmetatable(r).__index)
    assert.are.equal(2, r.CASE_INSENSITIVE)
    assert.are.equal(R.compile, r.compile)
    assert.is_false(pcall(r))  -- a regex itself cannot be called
  end)

  it("refuses a direct call of __call without arguments", function()
    local ok, err = pcall(R.__call)
    assert.is_false(ok)
    assert.truthy(tostring(err):find("bad argument #1"))
  end)

  it("has the flag constants", function()
    local want = { CANON_EQ = 128, CASE_INSENSITIVE = 2, COMMENTS = 4, DOTALL = 32, LITERAL = 16,
                   MULTILINE = 8, UNIX_LINES = 1, UWORD = 256, ERROR_ON_UNKNOWN_ESCAPES = 512 }
    for k, v in pairs(want) do assert.are.equal(v, R[k], k) end
  end)

  it("has one gmatch iterator", function()
    local r = R "a"
    assert.are.equal(r:gmatch(U "a"), R.gmatch(r, U "b"))
  end)
end)

describe("compile", function()
  it("reads flags as letters or numbers", function()
    local a, b = R("a+", "ix"), R.compile("a+", "xi")
    local pa, fa = a:decompile()
    local pb, fb = b:decompile()
    assert.are.equal(pa, pb)
    assert.are.equal("ix", fa)
    assert.are.equal(fa, fb)
    assert.are.equal("", select(2, R.compile("a", ""):decompile()))
    assert.are.equal("", select(2, R.compile("a"):decompile()))
    assert.are.equal("i", select(2, R.compile("a", "2"):decompile()))
    assert.are.equal("im", select(2, R.compile("a", 10):decompile()))
    assert.are.equal("ixm", select(2, R.compile("a", "mxi"):decompile()))
    assert.are.equal(1, select(2, R.compile("a", R.UNIX_LINES):decompile()))
    assert.are.equal(3, select(2, R.compile("a", 3):decompile()))
    -- numbers are truncated and only their low 32 bits are taken
    assert.are.equal("i", select(2, R.compile("a", 2.9):decompile()))
    assert.are.equal("i", select(2, R.compile("a", 2 - 2 ^ 32):decompile()))
  end)

  it("refuses bad flags before looking at the pattern", function()
    assert.matches("#2.*unrecognised flag", errmsg(R.compile, "a", "I"))
    assert.matches("#2.*unrecognised flag", errmsg(R.compile, {}, "q"))
    assert.matches("#2", errmsg(R.compile, "a", true))
  end)

  it("takes strings, numbers and ustrings as patterns", function()
    assert.are.equal(U "42", (R.compile(42):decompile()))
    assert.matches("#1.*expecting ustring", errmsg(R.compile, {}))
    -- a Lua string ends at its first zero byte; a ustring does not
    assert.are.equal(U "a", (R.compile("a\0b"):decompile()))
    assert.are.equal(U "a\0b", (R.compile(U "a\0b"):decompile()))
    assert.are.equal(U "é+", (R.compile(U "é+"):decompile()))
  end)

  it("reports ICU's refusal with the parse position", function()
    local r, err, line, offset = R.compile "(a"
    assert.is_nil(r)
    assert.are.equal("U_REGEX_MISMATCHED_PAREN", err)
    assert.are.equal(1, line)
    assert.are.equal(2, offset)
    local r2, err2 = R.compile("a", 0x10000)
    assert.is_nil(r2)
    assert.are.equal("U_REGEX_INVALID_FLAG", err2)
  end)
end)

describe("regex values", function()
  it("clones share the pattern but not the subject", function()
    local r = R("b+", "i")
    r:text(U "abbc")
    local c = r:clone()
    assert.are.same({ r:decompile() }, { c:decompile() })
    assert.is_nil(c:text())
    assert.are_not.equal(tostring(r), tostring(c))
    assert.matches("^icu%.regex: ", tostring(r))
  end)

  it("isregex tests the metatable", function()
    assert.is_true(R.isregex(R "a"))
    for _, v in ipairs { U "a", "a", {}, 1 } do assert.is_false(R.isregex(v)) end
    assert.is_false(R.isregex())
    assert.is_false(R.isregex(nil))
  end)

  it("escapes the pattern metacharacters", function()
    assert.are.equal("a\\.b\\*", R.escape "a.b*")
    assert.are.equal("abc", R.escape "abc")
    assert.are.equal("\\\\\\|\\*\\+\\?\\{\\}\\(\\)\\[\\]\\.\\^\\$", R.escape "\\|*+?{}()[].^$")
    assert.are.equal("a\\\0b\255", R.escape "a\0b\255")
    assert.are.equal("1\\.5", R.escape(1.5))
    local u = U "abc"
    assert.are.equal(u, R.escape(u))
    assert.are.equal(U "1\\+1", R.escape(U "1+1"))
    assert.are.equal(U "\\\0é", R.escape(U "\0é"))
    assert.matches("#1.*expecting ustring or string", errmsg(R.escape, {}))
    -- escaped text matches itself literally
    local s = "a+(b)?[c]$"
    assert.is_truthy(R(R.escape(s)):match(U(s)))
  end)

  it("the metatable's __gc and __tostring are safe with anything", function()
    local mt = getmetatable(R "a")
    local u = U "still here"
    for _, v in ipairs { 1, "x", {}, u, newproxy and newproxy(true) or io.stdout, R } do
      mt.__gc(v)
      assert.matches("expecting regex", errmsg(mt.__tostring, v))
    end
    mt.__gc()
    assert.are.equal("still here", tostring(u))

    local r = R "b"
    r:text(U "abc")
    mt.__gc(r)
    mt.__gc(r)  -- a second close does nothing
    assert.are.equal("icu.regex: closed", tostring(r))
    assert.is_true(R.isregex(r))
    local calls = {
      { "clone" }, { "decompile" }, { "match", U "b" }, { "gmatch", U "b" }, { "replace", U "b", U "x" },
      { "split", U "b" }, { "text" }, { "text", U "b" }, { "bounds" }, { "bounds", 1, 1 },
      { "transparentbounds" }, { "anchoringbounds", true }, { "matches" }, { "lookingat" }, { "find" },
      { "reset", 0 }, { "value" }, { "groupcount" }, { "range" },
    }
    for _, c in ipairs(calls) do
      local err = errmsg(R[c[1]], r, unpack(c, 2))
      assert.matches("#1 .*%(regex is closed%)", err, nil, c[1])
    end
    r = nil
    churn()  -- the collector's own __gc must not close it again
  end)
end)

describe("match objects", function()
  it("describe the match and its groups", function()
    local m = R "(a+)(x)?(b)":match(U "ccaab")
    assert.are.equal(getmetatable(m), getmetatable(m[1]))
    assert.are.equal(debug.getregistry()["icu.regex match"], getmetatable(m))
    assert.are.equal(m, m[0])
    assert.are.equal(U "aab", m.value)
    assert.are.equal(3, m.start)
    assert.are.equal(5, m.stop)
    assert.are.equal(U "aa", m[1].value)  -- made when first read, then a field like the others
    assert.are.same({ start = 3, stop = 4, value = U "aa" }, setmetatable(m[1], nil))
    assert.is_false(m[2])
    assert.are.equal(U "b", m[3].value)
    assert.are.equal(3, #m)
    assert.is_nil(rawget(m[3], 0))
  end)

  it("give the texts of their own match whenever they are read", function()
    local subject = U "one two three"
    local r = R "(\\w)(\\w+)"
    local kept = {}
    for m in r:gmatch(subject) do kept[#kept + 1] = m end
    r:text(U "other text"):find()
    local replaced = {}
    local other = R "(\\w+)"
    assert.are.equal(U "x x x", other:replace(subject, function(m) replaced[#replaced + 1] = m return U "x" end))
    other:text(U "zzz")
    subject = nil
    collectgarbage()
    collectgarbage()
    local want = { { "one", "o", "ne" }, { "two", "t", "wo" }, { "three", "t", "hree" } }
    for i, w in ipairs(want) do
      assert.are.equal(U(w[1]), kept[i].value)
      assert.are.equal(U(w[2]), kept[i][1].value)
      assert.are.equal(U(w[3]), kept[i][2].value)
      assert.are.equal(U(w[1]), replaced[i].value)
      assert.are.equal(U(w[1]), replaced[i][1].value)
      assert.are.equal("match: \"" .. w[1] .. "\"", tostring(kept[i]))
    end
    assert.are.equal(kept[2].value, rawget(kept[2], "value"))
    assert.is_nil(kept[1].other)
    assert.is_nil(kept[1][7])
  end)

  it("count UTF-16 code units", function()
    local m = R "b":match(U "𝄞ab")
    assert.are.equal(4, m.start)
    local e = R "x*":match(U "abc")
    assert.are.equal(1, e.start)
    assert.are.equal(0, e.stop)
    assert.are.equal(U.empty, e.value)
  end)

  it("print their text", function()
    assert.are.equal('match: "abc"', tostring(R "abc":match(U "xabc")))
    assert.are.equal('match: "é"', tostring(R "(é)":match(U "é")[1]))
    assert.has_error(function() getmetatable(R "a":match(U "a")).__tostring { value = {} } end)
  end)
end)

describe("match", function()
  it("finds the first match from a 0-based start", function()
    local r = R "a"
    assert.are.equal(1, r:match(U "aaa", 0).start)
    assert.are.equal(2, r:match(U "aaa", 1).start)
    assert.are.equal(2, r:match(U "aaa", "1").start)
    assert.are.equal(1, r:match(U "aaa", {}).start)  -- not a number: ignored
    local e = R "x*":match(U "aaa", 3)
    assert.are.same({ 4, 3 }, { e.start, e.stop })
    assert.are.equal("U_ILLEGAL_ARGUMENT_ERROR", errmsg(r.match, r, U "aaa", 4))
    assert.is_false(r:match(U "bbb"))
  end)

  it("leaves the regex alone", function()
    local r, s = R "a", U "xaxa"
    r:text(s)
    assert.is_true(r:find())
    assert.is_truthy(r:match(U "aaaa"))
    assert.is_false(r:match(U "bbb"))
    assert.are.equal(s, r:text())
    assert.are.same({ 2, 2 }, { r:range() })
    assert.is_true(r:find())
    assert.are.same({ 4, 4 }, { r:range() })
  end)

  it("checks its arguments", function()
    assert.matches("#1.*expecting regex", errmsg(R.match, U "a", U "a"))
    assert.matches("#2.*expecting ustring", errmsg(R.match, R "a", "a"))
  end)
end)

describe("gmatch", function()
  it("iterates over all matches", function()
    local r, got = R "(\\d+)", {}
    for m in r:gmatch(U "a1 b22 c333") do got[#got + 1] = tostring(m[1].value) .. "@" .. m.start end
    assert.are.same({ "1@2", "22@5", "333@9" }, got)
    for _ in R "z":gmatch(U "abc") do error "no match expected" end
    local n = 0
    for m in R "x*":gmatch(U "ab") do n = n + 1; assert.are.equal(U.empty, m.value) end
    assert.are.equal(3, n)
  end)

  it("ends its copy with the iteration", function()
    local f, copy = R "a":gmatch(U "a")
    assert.is_true(R.isregex(copy))
    assert.are.equal(U "a", copy:text())
    assert.are.equal(U "a", f(copy).value)
    assert.is_nil(f(copy))
    assert.is_false(R.isregex(copy))
    assert.matches("expecting regex", errmsg(f, copy))
  end)

  it("lets the script set a region on the copy", function()
    local f, copy = R "a":gmatch(U "aaaa")
    copy:bounds(3, 4)
    assert.are.equal(3, f(copy).start)
    assert.are.equal(4, f(copy).start)
    assert.is_nil(f(copy))
  end)

  it("does not touch the regex", function()
    local r = R "a"
    for _ in r:gmatch(U "aa") do end
    assert.is_nil(r:text())
  end)
end)

describe("the stateful matcher", function()
  it("sets and reads the subject", function()
    local r, s = R "b", U "abcde"
    assert.is_nil(r:text())
    assert.are.equal(r, r:text(s))
    assert.are.equal(s, r:text())
    assert.are.equal(s, r:text(nil))
    assert.matches("#2.*expecting ustring", errmsg(r.text, r, "abc"))
  end)

  it("walks through the matches with find", function()
    local r = R "a."
    r:text(U "a1xa2a3")
    local got = {}
    while r:find() do got[#got + 1] = tostring(r:value()) end
    assert.are.same({ "a1", "a2", "a3" }, got)
    assert.is_true(r:find(1))
    assert.are.same({ 1, 2 }, { r:range() })
    assert.is_true(r:find("5"))
    assert.are.same({ 6, 7 }, { r:range() })
    assert.matches("#2.*expecting number or nil", errmsg(r.find, r, {}))
    assert.are.equal("U_INDEX_OUTOFBOUNDS_ERROR", errmsg(r.find, r, 99))
  end)

  it("sets and reads the region", function()
    local r = R "."
    r:text(U "abcde")
    assert.are.same({ 1, 5 }, { r:bounds() })
    assert.are.equal(r, r:bounds(2, 4))
    assert.are.same({ 2, 4 }, { r:bounds() })
    local got = {}
    while r:find() do got[#got + 1] = tostring(r:value()) end
    assert.are.same({ "b", "c", "d" }, got)
    r:bounds(3)
    assert.are.same({ 3, 4 }, { r:bounds() })
    r:bounds(nil, 5)
    assert.are.same({ 3, 5 }, { r:bounds() })
    assert.matches("#2.*expecting number or nil", errmsg(r.bounds, r, true))
    assert.matches("#3.*expecting number or nil", errmsg(r.bounds, r, 1, {}))
  end)

  it("refuses a region outside the subject and keeps the old one", function()
    local r = R "(?s).*"
    r:text(U "aaaaa")
    for _, b in ipairs { { 2, 9 }, { 0, 3 }, { 4, 2 }, { -5, 2 } } do
      assert.are.equal("U_ILLEGAL_ARGUMENT_ERROR", errmsg(r.bounds, r, b[1], b[2]))
      assert.are.same({ 1, 5 }, { r:bounds() })
    end
    assert.is_true(r:find())
    assert.are.same({ 1, 5 }, { r:range() })
  end)

  it("sets and reads the bounds modes", function()
    local r = R "a"
    r:text(U "a")
    assert.is_false(r:transparentbounds())
    assert.is_true(r:anchoringbounds())
    assert.are.equal(r, r:transparentbounds(true))
    assert.are.equal(r, r:anchoringbounds(false))
    assert.is_true(r:transparentbounds())
    assert.is_false(r:anchoringbounds())
    assert.matches("#2.*boolean expected", errmsg(r.transparentbounds, r, nil))
    assert.matches("#2.*boolean expected", errmsg(r.anchoringbounds, r, 1))
  end)

  it("transparent bounds let lookaround see past the region", function()
    local r = R "\\bb"
    r:text(U "abc")
    r:bounds(2, 3)
    assert.is_true(r:lookingat())
    r:transparentbounds(true)
    assert.is_false(r:lookingat())
  end)

  it("tests the whole region or its start", function()
    local r = R "a+"
    r:text(U "aab")
    assert.is_false(r:matches())
    assert.is_true(r:lookingat())
    r:bounds(1, 2)
    assert.is_true(r:matches())
    -- an explicit start drops the region and looks at the rest of the text
    assert.is_false(r:matches(2))
    assert.is_true(r:matches(2) == r:matches(1))
    assert.is_false(r:lookingat(3))
    assert.is_true(r:lookingat(2))
    assert.matches("#2.*expecting number or nil", errmsg(r.matches, r, "x"))
  end)

  it("resets to a 0-based index", function()
    local r = R "a"
    r:text(U "aaa")
    assert.is_true(r:find())
    assert.is_true(r:find())
    assert.are.equal(0, select("#", r:reset(0)))
    assert.is_true(r:find())
    assert.are.same({ 1, 1 }, { r:range() })
    r:reset(2)
    assert.is_true(r:find())
    assert.are.same({ 3, 3 }, { r:range() })
    assert.matches("#2.*number expected", errmsg(r.reset, r))
    assert.are.equal("U_INDEX_OUTOFBOUNDS_ERROR", errmsg(r.reset, r, 9))
  end)

  it("reads groups of the current match", function()
    local r = R "(a)(x)?"
    r:text(U "ba")
    assert.is_true(r:find())
    assert.are.equal(U "a", r:value())
    assert.are.equal(U "a", r:value(1))
    assert.are.equal(r:value(), r:groupcount())
    assert.are.equal(U.empty, r:value(2))
    assert.are.same({ 0, -1 }, { r:range(2) })
    assert.are.same({ nil, "U_INDEX_OUTOFBOUNDS_ERROR" }, { r:value(9) })
    assert.are.equal("U_INDEX_OUTOFBOUNDS_ERROR", errmsg(r.range, r, 9))
    assert.matches("#2.*number expected", errmsg(r.value, r, {}))
    assert.is_false(r:find())
    assert.are.same({ nil, "U_REGEX_INVALID_STATE" }, { r:value() })
  end)

  it("fails with ICU's status before any subject", function()
    local r = R "a"
    assert.are.equal("U_REGEX_INVALID_STATE", errmsg(r.find, r))
    assert.are.equal("U_REGEX_INVALID_STATE", errmsg(r.range, r))
    assert.are.equal("U_REGEX_INVALID_STATE", errmsg(r.bounds, r))
    assert.are.equal("U_REGEX_INVALID_STATE", errmsg(r.bounds, r, 1, 1))
    assert.are.same({ nil, "U_REGEX_INVALID_STATE" }, { r:value() })
  end)
end)

describe("subjects", function()
  it("stay alive while a regex points into them", function()
    local r = R "(b+)#"
    r:text(fresh "abb")
    churn()
    assert.is_true(r:find())
    assert.are.equal(U "bb", r:value(1))
  end)

  it("stay alive for an unfinished gmatch and for replace", function()
    local it, copy = R "z+":gmatch(fresh "ab")
    churn()
    assert.are.equal(40, #it(copy).value)
    local r = R "z"
    local out = r:replace(fresh "cd", U "y")
    out = nil
    churn()
    assert.is_true(r:find(1))
    assert.are.equal(U "z", r:value())
    assert.matches("^cd#%d+#$", (tostring(r:text()):gsub("z", "")))
  end)

  it("are released with the regex", function()
    local weak = setmetatable({}, { __mode = "v" })
    local r = R "a"
    weak[1] = fresh "x"
    r:text(weak[1])
    r = nil
    churn()
    assert.is_nil(weak[1])
  end)

  it("stay protected when the module is opened again", function()
    local texts = debug.getregistry()["icu.regex text"]
    local r = R "(z+)"
    r:text(fresh "ab")
    local open = assert(package.loadlib(os.getenv("UW_BINARY_DIR") .. "/uniweave.so", "luaopen_icu_regex"))
    assert.are.equal(R, open())
    assert.are.equal(texts, debug.getregistry()["icu.regex text"])
    churn()
    assert.is_true(r:find())
    assert.are.equal(40, #r:value(1))
    -- the new closures share the table: r2:text is seen by r2's finalizer
    local r2 = R "q"
    r2:text(U "q")
    assert.are.equal(U "q", texts[r2])
  end)
end)

describe("replace", function()
  local s = U "a1b22c"

  it("returns the subject itself when nothing matches", function()
    local called = false
    assert.are.equal(s, R "x":replace(s, function() called = true end))
    assert.is_false(called)
    assert.are.equal(s, R "x":replace(s, U "y"))
  end)

  it("expands group references in a replacement ustring", function()
    local r = R "(\\d)(\\d)?"
    local cases = {
      { "<$1>", "a<1>b<2>c" },
      { "<$0>", "a<1>b<22>c" },
      { "[$2]", "a[]b[2]c" },
      { "$$", "a$b$c" },
      { "$x", "axbxc" },
      { "-$", "a-b-c" },
      { "$١", "a١b١c" },
      { "$01", "a1b2c" },
      { "no dollar", "ano dollarbno dollarc" },
    }
    for _, c in ipairs(cases) do assert.are.equal(U(c[2]), r:replace(s, U(c[1])), c[1]) end
    assert.are.equal(U "a1b22c", R "(.)(.)(.)(.)(.)(.)(.)(.)(.)(.)(.)(.)":replace(U "a1b22c", U "$12"))
    assert.are.equal("invalid capture index", errmsg(r.replace, r, s, U "$12"))
    assert.are.equal("invalid capture index", errmsg(r.replace, r, s, U "$99999999999999"))
  end)

  it("calls a function with the match object", function()
    local seen = {}
    local out = R "(\\d+)":replace(s, function(m)
      seen[#seen + 1] = { m.start, m.stop, m[1].start, tostring(m.value) }
      if m.value == U "1" then return nil end
      return U "<" .. m[1].value .. U ">"
    end)
    assert.are.equal(U "a1b<22>c", out)
    assert.are.same({ { 2, 2, 2, "1" }, { 4, 5, 4, "22" } }, seen)
    assert.are.equal(s, R "\\d":replace(s, function() return false end))
  end)

  it("looks matches up in a table", function()
    local t = setmetatable({ [U "1"] = U "one" }, { __index = function(_, k) if k == U "22" then return U "two" end end })
    assert.are.equal(U "aonebtwoc", R "\\d+":replace(s, t))
    assert.are.equal(U "a1b22c", R "\\d+":replace(s, {}))
  end)

  it("replaces empty matches, also at the start", function()
    assert.are.equal(U "-a1b22c", R "^":replace(s, U "-"))
    assert.are.equal(U "-a--b--c-", R "\\d*":replace(s, U "-"))
  end)

  it("builds long results exactly", function()
    local long = U(string.rep("x", 3000))
    local subject = U(string.rep("ab", 500))
    local out = R "b":replace(subject, long)
    assert.are.equal(1500500, #out)
    assert.are.equal(U(string.rep("a" .. string.rep("x", 3000), 500)), out)
    local f = R "a":replace(subject, function() return long end)
    assert.are.equal(U(string.rep(string.rep("x", 3000) .. "b", 500)), f)
  end)

  it("refuses other replacements and values", function()
    local r = R "\\d"
    assert.matches("#3.*expecting ustring/table/function", errmsg(r.replace, r, s, "x"))
    assert.matches("#3.*expecting ustring/table/function", errmsg(r.replace, r, s))
    for _, v in ipairs { 1, "x", {}, true } do
      assert.are.equal("replacement function/table must either yield a ustring or nil/false",
        errmsg(r.replace, r, s, function() return v end))
    end
    assert.are.equal("replacement function/table must either yield a ustring or nil/false",
      errmsg(r.replace, r, s, { [U "1"] = 1 }))
    assert.matches("#1.*expecting regex", errmsg(R.replace, s, s, s))
    assert.matches("#2.*expecting ustring", errmsg(R.replace, r, "a1", s))
  end)

  it("passes errors of the replacement through", function()
    local e = {}
    local ok, err = pcall(R.replace, R "\\d", s, function() error(e) end)
    assert.is_false(ok)
    assert.are.equal(e, err)
    ok, err = pcall(R.replace, R "\\d", s, setmetatable({}, { __index = function() error(e) end }))
    assert.are.equal(e, err)
  end)

  it("leaves the subject set and the search at its end", function()
    local r = R "\\d"
    r:replace(s, U "")
    assert.are.equal(s, r:text())
    assert.is_false(r:find())
    assert.is_true(r:find(1))
  end)

  it("refuses a regex closed or moved back by the replacement", function()
    local r = R "\\d"
    local mt = getmetatable(r)
    assert.matches("regex is closed", errmsg(r.replace, r, s, function() mt.__gc(r) end))
    r = R "\\d"
    assert.are.equal("regex changed during replace", errmsg(r.replace, r, s, function() r:text(U "9 9 9 9") end))
    assert.are.equal("regex changed during replace", errmsg(r.replace, r, s, function() r:reset(0) end))
    -- moving forward is allowed: the skipped match stays
    assert.are.equal(U "a<1>b<2>2c", r:replace(s, function(m) if m.start == 4 then r:find() end return U "<" .. m.value .. U ">" end))
  end)
end)

describe("split", function()
  local r = R ","

  it("cuts the subject at the matches", function()
    local function parts(t) local o = {} for i, v in ipairs(t) do o[i] = tostring(v) end return o end
    assert.are.same({ "a", "b", "c" }, parts(r:split(U "a,b,c")))
    assert.are.same({ "", "a", "", "b", "" }, parts(r:split(U ",a,,b,")))
    assert.are.same({ "a", "b,c" }, parts(r:split(U "a,b,c", 1)))
    assert.are.same({ "a", "b", "c" }, parts(r:split(U "a,b,c", -1)))
    assert.are.same({ "a", "c" }, parts(R "(,)(b,)?":split(U "a,b,c")))
    assert.are.same({ "", "" }, parts(r:split(U ",")))
  end)

  it("returns the subject itself without a match or with limit 0", function()
    local u = U "abc"
    assert.are.equal(u, r:split(u)[1])
    assert.are.equal(1, #r:split(u))
    local t = r:split(U "a,b", 0)
    assert.are.equal(1, #t)
    assert.are.equal(U "a,b", t[1])
  end)

  it("leaves the regex alone and checks its arguments", function()
    local x = R "b"
    x:text(U "abc")
    assert.are.equal(2, #x:split(U "abc"))
    assert.is_true(x:find())
    assert.are.same({ 2, 2 }, { x:range() })
    assert.matches("#3.*number expected", errmsg(r.split, r, U "a", "x"))
    assert.matches("#2.*expecting ustring", errmsg(r.split, r, "a"))
  end)
end)

describe("regex limits", function()
  -- Catastrophic backtracking: without a limit these run for hours.
  local catastrophic = {
    { "(a+)+$", ("a"):rep(40) .. "b" },
    { "(\\w+\\s?)+$", ("ab "):rep(40) .. "!" },
  }

  it("read ICU's defaults and set like strength, returning the regex", function()
    local r = R.compile "a"
    assert.are.equal(0, r:timelimit())
    assert.are.equal(8000000, r:stacklimit())
    assert.are.equal(r, r:timelimit(20))
    assert.are.equal(r, r:stacklimit(4096))
    assert.are.same({ 20, 4096 }, { r:timelimit(), r:stacklimit() })
    assert.are.equal(20, R.timelimit(r))
    assert.are.equal("U_ILLEGAL_ARGUMENT_ERROR", errmsg(r.timelimit, r, -1))
    assert.are.equal("U_ILLEGAL_ARGUMENT_ERROR", errmsg(r.stacklimit, r, -1))
    assert.matches("#2.*number expected", errmsg(r.timelimit, r, "x"))
    assert.matches("#1.*expecting regex", errmsg(R.timelimit, "a"))
  end)

  it("stop runaway matches with U_REGEX_TIME_OUT in every operation and leave the regex usable", function()
    for _, c in ipairs(catastrophic) do
      local r = R.compile(c[1]):timelimit(5)
      local s = U(c[2])
      local ops = {
        function() return r:match(s) end,
        function() return r:split(s) end,
        function() return r:replace(s, U "x") end,
        function() r:text(s); return r:find() end,
        function() r:text(s); return r:matches() end,
        function() r:text(s); return r:lookingat(1) end,
        function() return r:clone():match(s) end,
      }
      for i, op in ipairs(ops) do
        assert.are.equal("U_REGEX_TIME_OUT", errmsg(op), c[1] .. " #" .. i)
      end
      -- an iteration ends at the failure, as for every ICU failure there
      local n = 0
      for _ in r:gmatch(s) do n = n + 1 end
      assert.are.equal(0, n)
      assert.are.equal(U "aaa", r:match(U "aaa").value)
      assert.are.equal(5, r:timelimit())
    end
  end)

  it("stop deep backtracking at the stack limit with U_REGEX_STACK_OVERFLOW", function()
    local r = R.compile("(a|b)*c"):stacklimit(1024)
    local s = U(("ab"):rep(5000))
    assert.are.equal("U_REGEX_STACK_OVERFLOW", errmsg(r.match, r, s))
    assert.are.equal("U_REGEX_STACK_OVERFLOW", errmsg(r.split, r, s))
    assert.are.equal(U "abc", r:match(U "abc").value)
    r:stacklimit(0) -- no limit
    assert.is_false(r:match(s))
  end)

  it("are carried by clones", function()
    local r = R.compile("(a+)+$"):timelimit(7):stacklimit(5000)
    local c = r:clone()
    assert.are.same({ 7, 5000 }, { c:timelimit(), c:stacklimit() })
    c:timelimit(9)
    assert.are.equal(7, r:timelimit())
  end)

  it("have module-wide defaults for regexes compiled afterwards", function()
    local before = R.compile "a"
    assert.are.equal(0, R.settimelimit(30))
    assert.are.equal(8000000, R.setstacklimit(100000))
    local ok, err = pcall(function()
      local after = R.compile "a"
      assert.are.same({ 30, 100000 }, { after:timelimit(), after:stacklimit() })
      assert.are.same({ 0, 8000000 }, { before:timelimit(), before:stacklimit() })
      local slow = R.compile(catastrophic[1][1])
      assert.are.equal("U_REGEX_TIME_OUT", errmsg(slow.match, slow, U(catastrophic[1][2])))
      assert.are.equal("U_ILLEGAL_ARGUMENT_ERROR", errmsg(R.settimelimit, -1))
      assert.matches("#1.*number expected", errmsg(R.setstacklimit))
    end)
    assert.are.equal(30, R.settimelimit(0))
    assert.are.equal(100000, R.setstacklimit(8000000))
    assert(ok, err)
    assert.are.equal(0, R.compile("a"):timelimit())
  end)
end)
