-- The LuaJIT front (src/frame/front.h): under LuaJIT with its FFI, the hot
-- functions of icu.utf8 and icu.segment are Lua code calling C through the
-- FFI; the module's own functions stay in the registry ("icu.utf8 capi",
-- "icu.segment capi"). Both paths must give the same results and the same
-- errors, messages included, on any text and any position: compared here on
-- random texts (ill-formed bytes, supplementary characters, long texts that
-- use the position index), at and past both ends, in loops hot enough for
-- LuaJIT to compile the front. Elsewhere (Lua 5.1-5.4, UW_NOFFI=1) the
-- module's functions are its C functions and nothing is in the registry.
local registry = debug.getregistry()
local front = rawget(_G, "jit") ~= nil and (os.getenv("UW_NOFFI") or "") == "" and pcall(require, "ffi")

describe("the LuaJIT front", function()
  local utf8 = require "icu.utf8"
  local segment = require "icu.segment"
  local unpack = rawget(table, "unpack") or rawget(_G, "unpack")

  it("is installed exactly under LuaJIT with the FFI and without UW_NOFFI", function()
    local ustring, ufile = require "icu.ustring", require "icu.ufile"
    for _, m in ipairs { { utf8, "icu.utf8", "len" }, { segment, "icu.segment", "len" },
      { ustring, "icu.ustring", "gmatch" }, { ufile, "icu.ufile", "lines" } } do
      local capi, name = registry[m[2] .. " capi"], m[3]
      if front then
        assert.is_table(capi)
        assert.equal("Lua", debug.getinfo(m[1][name], "S").what)
        assert.equal("C", debug.getinfo(capi[name], "S").what)
      else
        assert.is_nil(capi)
        assert.equal("C", debug.getinfo(m[1][name], "S").what)
      end
    end
  end)

  if not front then return end

  local seed = 27
  local function rand(n)
    seed = (seed * 1103515245 + 12345) % 2147483648
    return math.floor(seed / 65536) % n + 1
  end
  local pieces = {
    "a", "Z", " ", "\r\n", "\n", "é", "e\204\129", "€", "中", "\240\159\152\128", "\244\143\191\191",
    "\240\159\135\169\240\159\135\170", "\240\159\145\141\240\159\143\189", "\224\164\184\224\165\141\224\164\164",
    "\225\132\128\225\133\161", "\240\159\145\168\226\128\141\240\159\145\169", "\239\188\161", "\206\177",
    "\128", "\195", "\226\130", "\224\128\128", "\237\160\128", "\240\159\152", "\255", "\192\175", "\0",
  }
  local function text(size)
    local t, n = {}, 0
    while n < size do
      local p = pieces[rand(#pieces)]
      if rand(8) == 1 then p = p:rep(rand(40)) end
      t[#t + 1] = p
      n = n + #p
    end
    return table.concat(t)
  end
  local texts = { "", "a", "é", "\240\159\152\128", "\255", "\240\159\152\128a" }
  for _ = 1, 60 do texts[#texts + 1] = text(rand(40) - 1) end
  for _ = 1, 12 do texts[#texts + 1] = text(256 + rand(3000)) end

  -- The outcome of f(...): ok and the results, or false and the message. f
  -- is called from the same line for both paths, so that the messages' names
  -- and positions are comparable.
  local function outcome(f, ...)
    local args, n = { ... }, select("#", ...)
    local r = { pcall(function() return select("#", f(unpack(args, 1, n))), f(unpack(args, 1, n)) end) }
    return r
  end
  local function same(name, mine, theirs, ...)
    local a, b = outcome(mine, ...), outcome(theirs, ...)
    local shown = {}
    for k = 1, select("#", ...) do
      local v = select(k, ...)
      shown[k] = type(v) == "string" and ("%q"):format(#v > 40 and v:sub(1, 40) .. "..." or v) or tostring(v)
    end
    local where = name .. "(" .. table.concat(shown, ", ") .. ")"
    assert(#a == #b, where .. ": " .. #a .. " values against " .. #b)
    for k = 1, #a do
      local nan = a[k] ~= a[k] and b[k] ~= b[k]
      local loops = type(a[k]) == "function" and type(b[k]) == "function"
      if a[k] ~= b[k] and not nan and not loops then
        error(where .. ": value " .. k .. " is " .. tostring(a[k]) .. ", not " .. tostring(b[k]), 0)
      end
    end
  end

  -- Positions around both ends and a few that are not plain integers.
  local function positions(s)
    local n = utf8.len(s) + 2
    local list = { 0, 1, 2, -1, -2, n, n + 1, n + 3, -n, -n - 1, -n - 3, 1.5, -1.5, 0.5, -0.5,
      2 ^ 31, -2 ^ 31, 2 ^ 53, -2 ^ 53, math.huge, -math.huge, 0 / 0 }
    for _ = 1, 6 do list[#list + 1] = rand(2 * n + 1) - n - 1 end
    return list
  end

  local function with_index_switch(f)
    f()
    registry["icu.utf8 positions"].switch(false)
    f()
    registry["icu.utf8 positions"].switch(true)
  end

  -- Every value of every step of a loop, and how it ends (an error's message).
  local function steps(open, ...)
    local args, n = { ... }, select("#", ...)
    local out = {}
    local ok, err = pcall(function()
      for a, b, c in open(unpack(args, 1, n)) do
        out[#out + 1] = tostring(a) .. "|" .. tostring(b) .. "|" .. tostring(c)
      end
    end)
    out[#out + 1] = tostring(ok) .. " " .. tostring(err)
    return table.concat(out, "\n")
  end

  it("gives utf8.len, sub, codepoint and char the results and errors of the module's functions", function()
    local capi = registry["icu.utf8 capi"]
    with_index_switch(function()
      for _, s in ipairs(texts) do
        same("len", utf8.len, capi.len, s)
        local ps = positions(s)
        for _, i in ipairs(ps) do
          same("codepoint", utf8.codepoint, capi.codepoint, s, i)
          same("sub", utf8.sub, capi.sub, s, i)
          for _ = 1, 3 do
            local j = ps[rand(#ps)]
            same("sub", utf8.sub, capi.sub, s, i, j)
            same("codepoint", utf8.codepoint, capi.codepoint, s, i, j)
          end
        end
        -- Every position in turn, as the loops of scripts go.
        for i = 1, utf8.len(s) + 2 do
          same("sub", utf8.sub, capi.sub, s, i, i)
          same("codepoint", utf8.codepoint, capi.codepoint, s, i)
        end
      end
    end)
    for _, c in ipairs { 0, 1, 0x41, 0x7F, 0x80, 0x7FF, 0x800, 0xD800, 0xDFFF, 0xFFFF, 0x10000, 0x10FFFF,
      0x110000, -1, -0.5, 0.5, 65.9, 0x10FFFF + 0.5, 2 ^ 31, 2 ^ 53, math.huge, -math.huge, 0 / 0 } do
      same("char", utf8.char, capi.char, c)
      same("char", utf8.char, capi.char, c, 0x41)
    end
    for c = 0, 0x10FFFF, 97 do same("char", utf8.char, capi.char, c) end
  end)

  it("gives utf8.units, byteindex, unitindex and codes the results and errors of the module's functions", function()
    local capi = registry["icu.utf8 capi"]
    assert.equal("Lua", debug.getinfo(utf8.codes, "S").what)
    with_index_switch(function()
      for _, s in ipairs(texts) do
        same("units", utf8.units, capi.units, s)
        local n = #s
        local ps = positions(s)
        for _, b in ipairs { 0, 1, 2, n, n + 1, n + 2, -1, -n, -n - 1, 1.5, -0.5, 2 ^ 31, -2 ^ 31, 2 ^ 53, 0 / 0 } do
          ps[#ps + 1] = b
        end
        for _, i in ipairs(ps) do
          same("byteindex", utf8.byteindex, capi.byteindex, s, i)
          same("unitindex", utf8.unitindex, capi.unitindex, s, i)
        end
        for b = 1, n + 1 do same("unitindex", utf8.unitindex, capi.unitindex, s, b) end
        for i = 1, utf8.units(s) + 1 do same("byteindex", utf8.byteindex, capi.byteindex, s, i) end
        assert.equal(steps(capi.codes, s), steps(utf8.codes, s))
      end
    end)
    for _, v in ipairs { true, {}, "2", "x", 12345, 1.5 } do
      same("units", utf8.units, capi.units, v)
      same("byteindex", utf8.byteindex, capi.byteindex, "héllo", v)
      same("unitindex", utf8.unitindex, capi.unitindex, "héllo", v)
      same("byteindex", utf8.byteindex, capi.byteindex, v, 1)
      assert.equal(steps(capi.codes, v), steps(utf8.codes, v))
    end
    same("units", utf8.units, capi.units)
    same("byteindex", utf8.byteindex, capi.byteindex, "abc")
    same("unitindex", utf8.unitindex, capi.unitindex, "abc")
    same("codes", utf8.codes, capi.codes)
    -- One step for every loop; a state of another kind is refused as the
    -- module's step refuses it.
    local step, state = utf8.codes("a\240\159\152\128")
    assert.equal(step, (utf8.codes("b")))
    assert.same({ 1, 97, 1 }, { step(state, 0) })
    assert.same({ 2, 0x1F600, 2 }, { step(state, 1) })
    assert.equal(0, select("#", step(state, 2)))
    local capi_step = capi.codes("")
    for _, bad in ipairs { {}, 1, "a", io.stdout } do same("step", step, capi_step, bad, 0) end
    same("step", step, capi_step)
  end)

  it("gives the errors of the module's functions for arguments of other types", function()
    local capi = registry["icu.utf8 capi"]
    local odd = { nil, true, false, {}, "2", "x", 12345, 1.5, print }
    for k = 1, 9 do
      local v = odd[k]
      same("len", utf8.len, capi.len, v)
      same("sub", utf8.sub, capi.sub, v)
      same("sub", utf8.sub, capi.sub, "héllo", v)
      same("sub", utf8.sub, capi.sub, "héllo", 2, v)
      same("sub", utf8.sub, capi.sub, "héllo", v, 3)
      same("codepoint", utf8.codepoint, capi.codepoint, v)
      same("codepoint", utf8.codepoint, capi.codepoint, "héllo", v)
      same("codepoint", utf8.codepoint, capi.codepoint, "héllo", 2, v)
      same("char", utf8.char, capi.char, v)
      same("char", utf8.char, capi.char, 65, v)
    end
    same("len", utf8.len, capi.len)
    same("sub", utf8.sub, capi.sub)
    same("codepoint", utf8.codepoint, capi.codepoint)
    same("char", utf8.char, capi.char)
    -- The name and the position of a message are the caller's, as for a C function.
    local ok, message = pcall(function() local n = utf8.len(nil) return n end)
    assert.is_false(ok)
    assert.matches("ffi_spec.lua:%d+: bad argument #1 to 'len' %(string expected, got nil%)", message)
  end)

  it("gives segment.len and width the results and errors of the module's functions", function()
    local capi = registry["icu.segment capi"]
    local ustring = require "icu.ustring"
    for _, s in ipairs(texts) do
      same("len", segment.len, capi.len, s)
      same("len", segment.len, capi.len, s, "th")
      same("width", segment.width, capi.width, s)
      same("width", segment.width, capi.width, s, 2)
      same("width", segment.width, capi.width, s, 1)
      same("width", segment.width, capi.width, s, 3)
    end
    local u = ustring("ab")
    for _, v in ipairs { true, false, {}, "2", 12345, 1.5, u } do
      same("len", segment.len, capi.len, v)
      same("len", segment.len, capi.len, "ab", v)
      same("width", segment.width, capi.width, v)
      same("width", segment.width, capi.width, "ab", v)
    end
    same("len", segment.len, capi.len)
    same("width", segment.width, capi.width)
    for _, s in ipairs(texts) do
      assert.equal(steps(capi.graphemes, s), steps(segment.graphemes, s))
      assert.equal(steps(capi.graphemes, s, "th"), steps(segment.graphemes, s, "th"))
    end
    for _, v in ipairs { true, {}, 12, u } do
      assert.equal(steps(capi.graphemes, v), steps(segment.graphemes, v))
      assert.equal(steps(capi.graphemes, "ab", v), steps(segment.graphemes, "ab", v))
    end
    -- One step for every loop; a state of another kind is refused as the
    -- module's step refuses it.
    local step, state = segment.graphemes("ae\204\129")
    assert.equal(step, (segment.graphemes("x")))
    assert.same({ "a", 1, 1 }, { step(state) })
    assert.same({ "e\204\129", 2, 4 }, { step(state) })
    assert.equal(0, select("#", step(state)))
    assert.equal(0, select("#", step(state)))
    local capi_step = capi.graphemes("")
    for _, bad in ipairs { {}, 1, "a", io.stdout, select(2, capi.words("a")) } do
      same("step", step, capi_step, bad)
    end
    same("step", step, capi_step)
    -- next and previous, at every position and around both ends, by every kind.
    for k = 1, 40 do
      local s = texts[k]
      for _, kind in ipairs { false, "grapheme", "word", "sentence", "line" } do
        for i = -2, #s + 3 do
          if kind then
            same("next", segment.next, capi.next, s, i, kind)
            same("previous", segment.previous, capi.previous, s, i, kind)
          else
            same("next", segment.next, capi.next, s, i)
            same("previous", segment.previous, capi.previous, s, i)
          end
        end
        for _, i in ipairs { 0.5, -0.5, 2 ^ 31, -2 ^ 31, 2 ^ 53, -2 ^ 63, math.huge, -math.huge, 0 / 0 } do
          same("next", segment.next, capi.next, s, i, kind or nil)
          same("previous", segment.previous, capi.previous, s, i, kind or nil)
        end
      end
      same("next", segment.next, capi.next, s, 2, "word", "th")
    end
    for _, v in ipairs { true, {}, "2", "x", 12345, u } do
      same("next", segment.next, capi.next, v, 1)
      same("next", segment.next, capi.next, "abc", v)
      same("previous", segment.previous, capi.previous, "abc", 2, v)
      same("previous", segment.previous, capi.previous, "abc", 2, "word", v)
    end
    same("next", segment.next, capi.next)
    same("previous", segment.previous, capi.previous, "abc")
    same("len", segment.len, capi.len, nil)
    same("width", segment.width, capi.width, "ab", nil)
  end)

  it("gives the loops of utf8.gmatch and ustring.gmatch the steps and errors of the module's", function()
    local ustring = require "icu.ustring"
    local capi8, capiu = registry["icu.utf8 capi"], registry["icu.ustring capi"]
    local patterns = { ".", "%a+", "(%w)(%w?)", "()", "", "[^%s]+", "x*", "\240\159\152\128", "(", "%", "[a", "%b", "(()" }
    for k = 1, 30 do
      local s = texts[k]
      for _, p in ipairs(patterns) do
        assert.equal(steps(capi8.gmatch, s, p), steps(utf8.gmatch, s, p))
        local u, up = ustring.decode(s), ustring.decode(p)
        if u and up then assert.equal(steps(capiu.gmatch, u, up), steps(ustring.gmatch, u, up)) end
      end
    end
    for _, v in ipairs { 12, true, {}, ustring("a") } do
      same("gmatch", utf8.gmatch, capi8.gmatch, v, ".")
      same("gmatch", utf8.gmatch, capi8.gmatch, "abc", v)
      same("gmatch", ustring.gmatch, capiu.gmatch, v, ustring("."))
      same("gmatch", ustring.gmatch, capiu.gmatch, ustring("abc"), v)
    end
    same("gmatch", utf8.gmatch, capi8.gmatch)
    same("gmatch", ustring.gmatch, capiu.gmatch)
    -- The function returned is one that can be called on its own; a step
    -- past the end gives nothing, again and again.
    local f = utf8.gmatch("a1b2", "%a(%d)")
    assert.same({ "1", "2" }, { f(), f() })
    assert.equal(0, select("#", f()))
    assert.equal(0, select("#", f()))
    local g = ("a1b2"):gmatch("x")
    assert.equal(0, select("#", g()))
    local h = ustring("xyz"):gmatch(ustring("."))
    assert.equal("x", tostring(h()))
    -- An error in a step names the script's line, as it does without the front.
    local ok, message = pcall(function() for _ in utf8.gmatch("abc", "%") do end end)
    assert.is_false(ok)
    assert.matches("ffi_spec.lua:%d+: malformed pattern", message)
  end)

  it("gives the loops of ufile lines the lines of the module's", function()
    local ustring, ufile = require "icu.ustring", require "icu.ufile"
    local capi = registry["icu.ufile capi"]
    local name = os.tmpname()
    local out = assert(io.open(name, "wb"))
    out:write("one\ntwo\r\nthree\n\nfünf")
    out:close()
    local function read_all(lines)
      local f = assert(ufile.open(name, "r", "utf-8"))
      local got = {}
      for l in lines(f) do got[#got + 1] = tostring(l) end
      local after = select("#", lines(f)())
      f:close()
      return table.concat(got, "|") .. " " .. after
    end
    assert.equal(read_all(capi.lines), read_all(ufile.lines))
    assert.equal(read_all(capi.lines), read_all(function(f) return f:lines() end))
    local f = assert(ufile.open(name, "r", "utf-8"))
    local step = f:lines()
    assert.equal("one", tostring(step()))
    f:close()
    assert.equal(0, select("#", step()))
    same("lines", ufile.lines, capi.lines, f)
    same("lines", ufile.lines, capi.lines, "x")
    same("lines", ufile.lines, capi.lines)
    os.remove(name)
    assert.is_true(ustring.isustring(ustring("a")))
  end)
end)
