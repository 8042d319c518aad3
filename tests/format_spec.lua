-- icu.ustring.format and icu.utf8.format: the directive grammar, the
-- conversions, the defined results for numbers that do not fit, and the
-- printf-true %g of the ustring twin.
local U = require "icu.ustring"
local utf8 = require "icu.utf8"

local nan, inf = 0 / 0, 1 / 0

-- ustring.format with a format given in UTF-8; the result back in UTF-8.
local function uf(fmt, ...)
  return tostring(U.format(U(fmt), ...))
end

-- The message of the error raised by f(...), or nil.
local function error_of(f, ...)
  local ok, err = pcall(f, ...)
  if ok then return nil end
  return err
end

-- printf's %g as string.format gives it, with ICU's three-digit exponent:
-- printf is asked for one unit of width less when a digit is added.
local function printf_g(flags, width, precision, conv, v)
  local function run(w)
    return string.format("%" .. flags .. (w or "") .. (precision and "." .. precision or "") .. conv, v)
  end
  local s = run(nil)
  if not s:find("[eE][-+]%d%d$") then return run(width) end
  s = run(width and width - 1)
  return (s:gsub("([eE][-+])(%d%d)", "%10%2"))
end

-- True when rounding v to p significant digits is an exact tie in its
-- shortest decimal form: printf implementations differ there (LuaJIT's
-- string.format rounds ties away from zero), ICU rounds half-even.
local function is_tie(v, p)
  if v == 0 then return false end
  local digits
  for n = 1, 17 do
    local s = string.format("%." .. (n - 1) .. "e", math.abs(v))
    if tonumber(s) == math.abs(v) then
      digits = s:sub(1, 1) .. (s:match("^%d%.(%d*)e") or "")
      break
    end
  end
  p = (p == nil and 6) or (p == 0 and 1) or p
  return #digits == p + 1 and digits:sub(-1) == "5"
end

describe("icu.ustring.format", function()
  it("formats numbers, characters and text", function()
    local cases = {
      { "%5.2f", 3.14159, " 3.14" }, { "%05d", 42, "00042" }, { "%x", 255, "ff" }, { "%X", -1, "FFFFFFFF" },
      { "%o", 8, "10" }, { "%u", -1, "4294967295" }, { "%+d", 5, "+5" }, { "% d", 5, " 5" },
      { "%-5d|", 7, "7    |" }, { "%#x", 255, "0xff" }, { "%.3d", 5, "005" }, { "%i", -7.9, "-7" },
      { "%e", 12345, "1.234500e+004" }, { "%.3E", -0.5, "-5.000E-001" }, { "%f", 1 / 3, "0.333333" },
      { "%c", 65, "A" }, { "%3c", 65, "  A" }, { "%-3c|", 65, "A  |" },
      { "x=%s!", U"é😀", "x=é😀!" }, { "%10s", U"ab", "ab" }, { "%.1s", U"abc", "abc" },
      { "😀%d😀", 1, "😀1😀" }, { "100%%", nil, "100%" }, { "%d%%", 5, "5%" }, { "%%%d", 5, "%5" },
    }
    for _, c in ipairs(cases) do
      assert.are.equal(c[3], uf(c[1], c[2]), c[1])
    end
  end)

  it("returns the interned format when there is nothing to replace", function()
    local fmt = U"no directives, é😀"
    assert.are.equal(fmt, U.format(fmt))
    assert.are.equal(U"%", U.format(U"%%"))
    assert.are.equal(U.empty, U.format(U.empty))
  end)

  it("copies long runs and arguments whole", function()
    local long = ("é✓😀 "):rep(100)
    assert.are.equal(U(long .. "1" .. long .. "|"), U.format(U(long .. "%d%s|"), 1, U(long)))
    assert.are.equal(U('"' .. long .. '\\\\\\\n' .. long .. '"'), U.format(U"%q", U(long .. "\\\n" .. long)))
  end)

  it("is a method of ustrings", function()
    assert.are.equal(U"n=5", U"n=%d":format(5))
  end)

  it("writes c as one code unit, NUL included", function()
    assert.are.equal(U"\239\152\128", U.format(U"%c", 0x1F600)) -- low 16 bits: U+F600
    assert.are.equal(U"a\0b", U.format(U"a%cb", 0))
    assert.are.equal(U"A", U.format(U"%c", 65 + 65536 * 7))
  end)

  it("quotes code units with %q", function()
    assert.are.equal('"a\\\nb"', uf("%q", U"a\nb"))
    assert.are.equal('"\\000\\"\\\\\r😀"', uf("%q", U"\0\"\\\r😀"))
  end)

  it("pads as printf does, sign first", function()
    local cases = {
      { "%05d", -42, "-0042" }, { "%-05d|", 42, "42   |" }, { "%+05d", 42, "+0042" },
      { "%08.2f", -3.14159, "-0003.14" }, { "%010.2e", -3.14159, "-3.14e+000" }, { "%012.2e", 3.5, "0003.50e+000" },
      { "%#06x", 255, "0x00ff" }, { "%05.3d", 5, "  005" }, { "%05f", inf, "  INF" }, { "%-6f|", -inf, "-INF  |" },
    }
    for _, c in ipairs(cases) do
      assert.are.equal(c[3], uf(c[1], c[2]), c[1])
    end
  end)

  describe("g and G", function()
    it("follow printf for every precision, sign and magnitude", function()
      local values = { 0, -0.0, 1, -1, -2.5, 12345, -12345, 1e6, -1e6, 999999.4, 1e-5, -1e-5, 0.0001, 0.00012345,
        123456789, math.pi, -2 / 3, 1e15, 1e100, -1e-100, 6.02214076e23, 100, 0.1 }
      local precisions = { false, 0, 1, 2, 3, 5, 6, 10, 14 }
      for _, v in ipairs(values) do
        for _, p in ipairs(precisions) do
          p = p or nil
          for _, conv in ipairs { "g", "G" } do
            if is_tie(v, p) then break end
            local dir = "%" .. (p and "." .. p or "") .. conv
            assert.are.equal(printf_g("", nil, p, conv, v), uf(dir, v), dir .. " of " .. v)
          end
        end
      end
    end)

    it("follow printf with flags and widths", function()
      for _, flags in ipairs { "", "-", "+", " ", "#", "0", "-0", "+0", "#0" } do
        for _, width in ipairs { false, 1, 12 } do
          for _, v in ipairs { -2.5, 12345, 1e-5, -1e20, 0 } do
            width = width or nil
            local dir = "%" .. flags .. (width or "") .. "g"
            if not is_tie(v, nil) then
              assert.are.equal(printf_g(flags, width, nil, "g", v), uf(dir, v), dir .. " of " .. v)
            end
          end
        end
      end
    end)

    it("give none of ICU's own %g faults", function()
      assert.are.equal("-2.5", uf("%g", -2.5))
      assert.are.equal("-1", uf("%g", -1))
      assert.are.equal("-12345", uf("%.14g", -12345))
      assert.are.equal("1.23e+004", uf("%.3g", 12345))
      assert.are.equal("1e+006", uf("%g", 1000000))
      assert.matches("^%-?NaN INF %-INF$", uf("%g %G %g", nan, inf, -inf))
      assert.matches("^ *%-?NaN$", uf("%06g", nan))
      assert.are.equal(6, #uf("%06g", nan))
    end)
  end)

  it("gives defined results for numbers that do not fit", function()
    local cases = {
      { "%d", 2 ^ 31, "2147483648" }, { "%d", -2 ^ 40, "-1099511627776" }, { "%i", nan, "0" },
      { "%d", 2 ^ 40, "1099511627776" }, { "%i", -2 ^ 31 - 1.5, "-2147483649" }, { "%d", 2 ^ 53, "9007199254740992" },
      { "%+.15d", 2 ^ 40, "+001099511627776" }, { "%-15d|", -2 ^ 40, "-1099511627776 |" },
      { "%016d", -2 ^ 40, "-001099511627776" }, { "%d", 2 ^ 63, "9223372036854775807" },
      { "%d", -2 ^ 64, "-9223372036854775808" },
      { "%d", inf, "9223372036854775807" }, { "%d", -inf, "-9223372036854775808" },
      { "%x", 2 ^ 32 + 255, "ff" }, { "%x", -2 ^ 63, "0" }, { "%X", 2 ^ 70, "0" }, { "%u", -2 ^ 31 - 1, "2147483647" },
      { "%x", nan, "0" }, { "%o", inf, "0" }, { "%u", -inf, "0" },
    }
    for _, c in ipairs(cases) do
      assert.are.equal(c[3], uf(c[1], c[2]), c[1] .. " of " .. c[2])
    end
    assert.are.equal(U"\0", U.format(U"%c", nan))
    assert.are.equal(U"\0", U.format(U"%c", inf))
  end)

  it("rejects bad directives and arguments", function()
    local cases = {
      { "%123d", "invalid format %(width or precision too long%)" },
      { "%1.123f", "invalid format %(width or precision too long%)" },
      { "%------d", "invalid format %(repeated flags%)" },
      { "%y", "invalid option to 'format'" }, { "abc%", "invalid option to 'format'" },
      { "%5", "invalid option to 'format'" }, { "%-", "invalid option to 'format'" },
      { "%😀", "invalid option to 'format'" },
      { "%d", "bad argument #2 to '.-' %(number expected, got no value%)" },
      { "%d %d", "bad argument #3 to '.-' %(number expected, got no value%)", 1 },
      { "%s", "bad argument #2 to '.-' %(expecting ustring%)", "text" },
      { "%q", "bad argument #2 to '.-' %(expecting ustring%)" },
    }
    for _, c in ipairs(cases) do
      local err = c[3] == nil and error_of(U.format, U(c[1])) or error_of(U.format, U(c[1]), c[3])
      assert.matches(c[2], err, 1, false, c[1])
    end
    assert.matches("bad argument #1 to '.-' %(expecting ustring%)", error_of(U.format, "%d", 1))
  end)
end)

describe("icu.utf8.format", function()
  it("formats numbers and text as the C library does", function()
    local cases = {
      { "x=%d", 42, "x=42" }, { "%5.1f", 2.25, "  2.2" }, { "%X", 255, "FF" }, { "%x", -1, "ffffffff" },
      { "%05d", -42, "-0042" }, { "%-5d|", 7, "7    |" }, { "%+.3e", 12345.678, "+1.235e+04" },
      { "%g", -2.5, "-2.5" }, { "%.14g", 0.1, "0.1" }, { "%#o", 8, "010" }, { "%u", -1, "4294967295" },
      { "%5s|", "ab", "   ab|" }, { "%-5s|", "ab", "ab   |" }, { "%.3s", ("x"):rep(150), "xxx" },
      { "%s", 12, "12" }, { "é%dü", 1, "é1ü" }, { "100%%", nil, "100%" },
    }
    for _, c in ipairs(cases) do
      assert.are.equal(c[3], utf8.format(c[1], c[2]), c[1])
    end
  end)

  it("inserts long strings whole and short ones up to a zero byte", function()
    local long = ("é"):rep(75) .. "\0!"
    assert.are.equal(long, utf8.format("%5s", long))
    assert.are.equal(long, utf8.format("%-99s", long))
    assert.are.equal("ab", utf8.format("%s", "ab\0cd"))
  end)

  it("copies long runs whole", function()
    local long = ("é✓😀 "):rep(100)
    assert.are.equal(long .. "1" .. long .. "|", utf8.format(long .. "%d%s|", 1, long))
    assert.are.equal('"' .. long .. '\\\\\\\n' .. long .. '"', utf8.format("%q", long .. "\\\n" .. long))
  end)

  it("writes c as UTF-8, flags and width ignored", function()
    local cases = {
      { 65, "A" }, { 0, "\0" }, { 233, "\195\169" }, { 0x7FF, "\223\191" }, { 0x20AC, "\226\130\172" },
      { 0xD800, "\237\160\128" }, { 0xFFFF, "\239\191\191" }, { 0x1F600, "\240\159\152\128" },
      { 0x10FFFF, "\244\143\191\191" }, { 65.9, "A" },
    }
    for _, c in ipairs(cases) do
      assert.are.equal(c[2], utf8.format("%c", c[1]), c[1])
    end
    assert.are.equal("A", utf8.format("%5c", 65))
    assert.are.equal("A", utf8.format("%-05c", 65))
  end)

  it("rejects code points out of range, NaN and infinities included", function()
    for _, v in ipairs { -1, 0x110000, 2 ^ 40, -2 ^ 40, nan, inf, -inf } do
      assert.matches("bad argument #3 to '.-' %(invalid codepoint%)", error_of(utf8.format, "%c%c", 65, v), 1,
        false, tostring(v))
    end
  end)

  it("quotes bytes with %q", function()
    assert.are.equal('"a\\\nb"', utf8.format("%q", "a\nb"))
    assert.are.equal('"\\000\\"\\\\\ré"', utf8.format("%q", "\0\"\\\ré"))
    assert.are.equal('"12"', utf8.format("%q", 12))
  end)

  it("gives the same defined results as ustring.format for numbers that do not fit", function()
    for _, dir in ipairs { "%d", "%i", "%x", "%X", "%o", "%u" } do
      for _, v in ipairs { 2 ^ 31, -2 ^ 40, 2 ^ 32 + 255, -2 ^ 63, 2 ^ 70, nan, inf, -inf } do
        assert.are.equal(uf(dir, v), utf8.format(dir, v), dir .. " of " .. v)
      end
    end
  end)

  it("rejects bad directives and arguments", function()
    local cases = {
      { "%100d", "invalid format %(width or precision too long%)" },
      { "%.100f", "invalid format %(width or precision too long%)" },
      { "%------d", "invalid format %(repeated flags%)" },
      { "%y", "invalid option to 'format'" }, { "abc%", "invalid option to 'format'" },
      { "%5", "invalid option to 'format'" }, { "%\0d", "invalid option to 'format'" },
      { "%d", "bad argument #2 to '.-' %(number expected, got no value%)" },
      { "%s", "bad argument #2 to '.-' %(string expected, got no value%)" },
      { "%d", "bad argument #2 to '.-' %(number expected, got table%)", {} },
    }
    for _, c in ipairs(cases) do
      local err = c[3] == nil and error_of(utf8.format, c[1]) or error_of(utf8.format, c[1], c[3])
      assert.matches(c[2], err, 1, false, c[1])
    end
    assert.matches("bad argument #1 to '.-' %(string expected, got nil%)", error_of(utf8.format, nil))
  end)
end)
