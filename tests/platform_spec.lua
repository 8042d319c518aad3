-- What depends on the target's word size. The same file runs against the
-- 64-bit and the 32-bit module: where the results must agree it expects the
-- same on both, where they cannot (pointers) it expects what the target gives.
local unpack = table.unpack or unpack
local U = require "icu.ustring"
require "icu"
require "icu.utf8"
require "icu.regex"
require "icu.collator"
require "icu.stringprep"
require "icu.ufile"

local bits = assert(tonumber(os.getenv("UW_POINTER_BITS")), "UW_POINTER_BITS is not set")
local lib = os.getenv("UW_BINARY_DIR") .. "/uniweave.so"

-- The ELF class of a file: 32 or 64.
local function elf_bits(path)
  local f = assert(io.open(path, "rb"))
  local head = f:read(5)
  f:close()
  assert(head:sub(1, 4) == "\127ELF", path .. " is not an ELF file")
  return ({ 32, 64 })[head:byte(5)]
end

describe("the build under test", function()
  it("has the word size of its target, and so has the program running it", function()
    assert.are.equal(bits, elf_bits(lib))
    assert.are.equal(bits, elf_bits("/proc/self/exe"))
    local expected = tonumber(os.getenv("UW_EXPECT_BITS"))  -- set by the test presets
    if expected then assert.are.equal(expected, bits) end
    if _VERSION == "Lua 5.1" and not jit then
      -- A Lua 5.1 chunk header records sizeof(int), sizeof(size_t),
      -- sizeof(Instruction) and sizeof(lua_Number).
      assert.are.same({ 4, bits / 8, 4, 8 }, { string.dump(function() end):byte(8, 11) })
    end
  end)
end)

describe("integer arguments", function()
  -- Lua 5.1's own luaL_checkinteger gives 32 bits on a 32-bit target and
  -- there rounds and wraps (("abc"):sub(2^32) is "abc", ("abc"):sub(1, 1.5)
  -- is "ab"); the module truncates toward zero into 64 bits on every target.
  local hello = U"hello"

  it("are truncated toward zero and keep their 64-bit value in sub", function()
    for _, c in ipairs {
      { 1, 3.9, "hel" }, { 1, 2.5, "he" }, { 1, 3.5, "hel" }, { -2.9, nil, "lo" }, { 2.5, 3.5, "el" },
      { 2^31, nil, "" }, { 2^32 + 2, nil, "" }, { 1, 2^32 + 2, "hello" }, { -2^31 - 1, 2, "he" },
      { -2^32 + 2, nil, "hello" }, { -2^63, 2^63, "hello" }, { 2^53, nil, "" },
      { 1, math.huge, "hello" }, { -math.huge, 1, "h" }, { 0/0, 2, "he" }, { 1, 0/0, "" },
    } do
      assert.are.equal(U(c[3]), hello:sub(c[1], c[2]), ("sub(%.17g, %s)"):format(c[1], tostring(c[2])))
    end
  end)

  it("count the same in rep, codepoint and char", function()
    assert.are.equal(U"ababab", U"ab":rep(3.9))
    assert.are.equal(U.empty, U"ab":rep(0/0))
    assert.are.equal(U.empty, U"ab":rep(-math.huge))
    for _, count in ipairs { 2^31, 2^32 + 1, 2^40, math.huge } do
      assert.has_error(function() U"ab":rep(count) end, "not enough memory")
    end
    assert.are.same({ 101 }, { hello:codepoint(2.9) })
    assert.are.same({ 111 }, { hello:codepoint(-1.5) })
    assert.are.same({ 104, 101, 108, 108, 111 }, { hello:codepoint(1, 2^32) })
    assert.are.same({}, { hello:codepoint(2^32 + 1) })
    assert.are.equal(U"A€", U.char(65.9, 0x20AC + 0.5))
  end)

  it("are checked as Lua's string functions check them", function()
    -- From Lua 5.2 on, messages name functions by where they were found
    -- ('string.sub', 'icu.ustring.sub'); the rest must be the same.
    local function same(ok, err) return ok, (tostring(err):gsub("to '[^']*'", "to '?'")) end
    assert.are.same({ same(pcall(string.sub, "hello", "x")) }, { same(pcall(U.sub, hello, "x")) })
    assert.are.same({ same(pcall(string.rep, "ab", {})) }, { same(pcall(U.rep, U"ab", {})) })
    assert.are.equal(U"ell", hello:sub("2", "4.5"))
  end)
end)

describe("conversions to 32- and 64-bit integers", function()
  -- d and i take the number truncated to 32 bits; o, u, x and X the low 32
  -- bits of the number truncated to 64 bits: the same results on every target.
  local cases = {
    { "%d", 3.9, "3" }, { "%d", -3.9, "-3" }, { "%i", 2^31 - 1, "2147483647" }, { "%d", -2^31, "-2147483648" },
    { "%x", -1, "ffffffff" }, { "%x", -2.9, "fffffffe" }, { "%x", 2^32 + 5, "5" }, { "%x", 3e9, "b2d05e00" },
    { "%X", 2^40 + 0xABC, "ABC" }, { "%x", -2^32 - 1, "ffffffff" }, { "%u", 2^32 - 1, "4294967295" },
    { "%u", 2^52 + 2^32 + 7, "7" }, { "%o", 8.9, "10" },
  }

  it("in icu.utf8.format", function()
    local format = icu.utf8.format
    for _, c in ipairs(cases) do
      assert.are.equal(c[3], format(c[1], c[2]), ("%s of %.17g"):format(c[1], c[2]))
    end
    assert.are.equal("A", format("%c", 65.9))
  end)

  it("in icu.ustring.format", function()
    local format = U.format
    for _, c in ipairs(cases) do
      assert.are.equal(U(c[3]), format(U(c[1]), c[2]), ("%s of %.17g"):format(c[1], c[2]))
    end
    assert.are.equal(U"A", format(U"%c", 0x10041))  -- the low 16 bits
  end)

  it("in regex flags", function()
    local compile = icu.regex.compile
    -- 2 is CASE_INSENSITIVE, in the low 32 bits of the 64-bit integer.
    assert.is_truthy(compile("a", 2^32 + 2.7):match(U"A"))
    assert.is_false(compile("a", 2^32):match(U"A"))
  end)
end)

describe("pointers in tostring", function()
  -- lua_pushfstring's %p: 0x and at most one hex digit per 4 bits of the target's pointers.
  local function address(text, prefix, suffix)
    assert.are.equal(prefix, text:sub(1, #prefix), text)
    local hex = text:sub(#prefix + 1, #text - #(suffix or "")):match("^0x(%x+)$")
    assert.is_truthy(hex, text)
    assert.is_true(#hex <= bits / 4, text)
    local n = tonumber(hex, 16)
    assert.is_true(n > 0, text)
    return n
  end

  it("of Lua's own values", function()
    local t, u = {}, {}
    assert.are_not.equal(address(tostring(t), "table: "), address(tostring(u), "table: "))
    address(tostring(io.stdout), "file (", ")")
  end)

  local tmp = os.tmpname()
  teardown(function() os.remove(tmp) end)

  -- Each handle type: its constructor, the prefix and suffix of its text, and
  -- whether two values have two handles (ICU shares one profile per type).
  local handles = {
    { "icu.collator", function() return icu.collator.open("en") end, "icu.collator: ", "", true },
    { "icu.regex", function() return icu.regex.compile("a+") end, "icu.regex: ", "", true },
    { "icu.stringprep", function() return icu.stringprep.openbytype(0) end, "icu.stringprep profile: ", "", false },
    { "icu.ufile", function() return icu.ufile.open(tmp, "w") end, "ufile (", ")", true },
  }
  for _, h in ipairs(handles) do
    local name, open, prefix, suffix, distinct = unpack(h)
    it("of " .. name .. " values, which show their ICU handles", function()
      local a, b = open(), open()
      assert.is_truthy(a, name .. ": no value")
      assert.is_truthy(b, name .. ": no value")
      local pa, pb = address(tostring(a), prefix, suffix), address(tostring(b), prefix, suffix)
      if distinct then assert.are_not.equal(pa, pb) end
    end)
  end
end)
