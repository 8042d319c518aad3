-- The format functions of icu.ustring and icu.utf8.
local unpack = table.unpack or unpack
local maxn = table.maxn or function(t) local n = 0 for k in pairs(t) do if type(k) == "number" and k > n then n = k end end return n end
return function(W, add)
  local us, u8 = icu.ustring, icu.utf8
  local cases = {
    { "plain text" }, { "100%%" }, { "%5.2f|%05d|%x|%X", 3.14159, 42, 255, -1 },
    { "%c%c%3c", 65, 0x1F600, 66 }, { "%e %E %g %G", 1e300, -2.5e-300, 0 / 0, 1 / 0 },
    { "%d %i %o %u", 2 ^ 40, -2 ^ 40, -1, 2 ^ 63 }, { "%-+ #05.3f", -1.5 },
    { "%99.99f", 1e308 }, { "%99.99e", -1e-308 }, { "%#99.99g", 1e300 }, { "%99.99x", 0xFFFFFFFF },
    { "%123d", 1 }, { "%------d", 1 }, { "%y" }, { "tail %" }, { "%5", 1 }, { "%5.", 1 }, { "%.123f", 1 },
    { "%d" }, { "%d", "x" }, { "%c", -1 }, { "%c", 0x110000 }, { "%c", 2 ^ 53 }, { "%d", 1 / 0 },
  }
  if W.available(us.format, us.decode("x")) then
    add("ustring.format", function()
      local u = W.u
      local out = {}
      for _, c in ipairs(cases) do
        local args = { u(c[1]) }
        for i = 2, maxn(c) do args[i] = c[i] end
        out[#out + 1] = W.try(us.format, unpack(args, 1, maxn(c)))
      end
      out[#out + 1] = W.try(us.format, u"%s|%10s|%q", u"abc", u"x", u"a\nb\0c\"\\\r")
      out[#out + 1] = W.try(us.format, u"%q", us.fromraw("\0\216\0\220"))
      out[#out + 1] = W.try(us.format, u"%s", "lua string")
      out[#out + 1] = W.try(us.format, "not a ustring")
      out[#out + 1] = W.try(us.format, u(("%d,"):rep(300)), unpack((function()
        local t = {}
        for i = 1, 300 do t[i] = i end
        return t
      end)()))
      out[#out + 1] = W.try(us.format, u"%s", us.rep(u"long ", 2000))
      return table.concat(out, ";")
    end)
  end
  if u8 and W.available(u8.format, "x") then
    add("utf8.format", function()
      local out = {}
      for _, c in ipairs(cases) do out[#out + 1] = W.try(u8.format, unpack(c, 1, maxn(c))) end
      local long = ("é"):rep(150)
      out[#out + 1] = W.try(u8.format, "%s|%10s|%.3s|%s|%q", "abc", long, long, "a\0b", "a\nb\0c\"\\\r")
      out[#out + 1] = W.try(u8.format, "%c|%c|%c|%5c", 233, 0x20AC, 0x1F600, 65)
      out[#out + 1] = W.try(u8.format, "%-99s|", "short")
      out[#out + 1] = W.try(u8.format, "%s", {})
      out[#out + 1] = W.try(u8.format, ("%s"):rep(200), unpack((function()
        local t = {}
        for i = 1, 200 do t[i] = ("x"):rep(i) end
        return t
      end)()))
      return table.concat(out, ";")
    end)
  end
end
