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
    for _, m in ipairs { { utf8, "icu.utf8" }, { segment, "icu.segment" } } do
      local capi = registry[m[2] .. " capi"]
      if front then
        assert.is_table(capi)
        assert.equal("Lua", debug.getinfo(m[1].len, "S").what)
        assert.equal("C", debug.getinfo(capi.len, "S").what)
      else
        assert.is_nil(capi)
        assert.equal("C", debug.getinfo(m[1].len, "S").what)
      end
    end
  end)

  if not front then return end

  local seed = 27
  local function rand(n)
    seed = (seed * 1103515245 + 12345) % 2147483648
    return seed % n + 1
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
      if a[k] ~= b[k] and not (a[k] ~= a[k] and b[k] ~= b[k]) then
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
    same("len", segment.len, capi.len, nil)
    same("width", segment.width, capi.width, "ab", nil)
  end)
end)
