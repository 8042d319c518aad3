-- icu.ufile: reading with every format and writing, in several encodings.
local unpack = table.unpack or unpack
return function(W, add)
  local uf = icu.ufile
  if not (uf and W.available(uf.open, "/nonexistent/file")) then return end
  local u = W.u
  local contents = {
    { "ab\ncd", nil }, { "\n", nil }, { "l1\r\nl2\r\n", nil }, { ("x"):rep(1000) .. "\n" .. ("y"):rep(300), nil },
    { "\240\159\152\128xy", nil }, { "42 3.5e2 nan x", nil }, { "a\0b\nc", nil }, { "\255\254a\0\n\0", "utf-16le" },
    { "\233t\233\n", "latin1" }, { "\\u0041 back\\slash\n", nil }, { "", nil }, { "\237\160\128\255\n", "utf-8" },
  }
  for ci, c in ipairs(contents) do
    add("ufile.read:" .. ci, function()
      local out = {}
      local name = W.tmpfile(c[1])
      for _, formats in ipairs { {}, { "*l", "*l", "*l" }, { "*a", "*a" }, { 3, 5, 0, 1000 }, { "*n", "*n", "*l" },
        { 0, "*line", "*all" }, { 256, 257, 1 }, { -1 }, { 2 ^ 40 } } do
        local f = uf.open(name, "r", c[2])
        if not f then
          out[#out + 1] = "open failed"
        else
          out[#out + 1] = W.try(uf.read, f, unpack(formats))
          uf.close(f)
        end
      end
      local f = uf.open(name, "r", c[2], "de_DE")
      if f then
        local lines = {}
        for l in f:lines() do lines[#lines + 1] = W.digest(l) end
        out[#out + 1] = table.concat(lines, "|")
        f:rewind()
        out[#out + 1] = W.try(f.read, f, "*a")
        out[#out + 1] = W.digest(f:locale(), f:encoding())
        out[#out + 1] = W.try(f.read, f, "x")
        out[#out + 1] = W.try(f.read, f, "*z")
        out[#out + 1] = W.try(f.read, f, true)
        f:close()
        out[#out + 1] = W.try(f.read, f)
        out[#out + 1] = W.try(f.close, f)
        out[#out + 1] = tostring(f)
      end
      os.remove(name)
      if ci == 1 then out[#out + 1] = W.digest(uf.open("/nonexistent/dir/file")) end
      return table.concat(out, ";")
    end)
  end
  add("ufile.write", function()
    local out = {}
    for _, enc in ipairs { "utf-8", "utf-16le", "latin1", "shift_jis" } do
      local name = W.tmpfile("")
      local f = assert(uf.open(name, "w", enc))
      out[#out + 1] = W.try(uf.write, f, u"héllo ", 3, u" 😀\n", 1 / 3, icu.ustring.rep(u"z", 3000))
      out[#out + 1] = W.try(uf.write, f)
      out[#out + 1] = W.try(uf.write, f, "lua string")
      out[#out + 1] = W.try(f.encoding, f, "no-such-encoding")
      out[#out + 1] = W.try(f.locale, f, "fr_FR") and W.digest(f:locale())
      uf.close(f)
      local h = io.open(name, "rb")
      out[#out + 1] = W.digest(h:read("*a"))
      h:close()
      os.remove(name)
    end
    return table.concat(out, ";")
  end)
end
