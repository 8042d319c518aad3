-- The chunk loaders of icu.utf8.
return function(W, add)
  local u8 = icu.utf8
  if not (u8 and W.available(u8.loadstring, "return 1")) then return end
  add("utf8.loadstring", function()
    local out = {}
    for _, src in ipairs { "return 1", "\239\187\191return 2", "\239\187return 3", "return (", "",
      "local s = 'é' return #s", string.dump(function() return 4 end), ("x = 1\n"):rep(500) .. "return x" } do
      local f, err = u8.loadstring(src, "=chunk")
      if not f and err == W.MEMERR then error(err, 0) end
      out[#out + 1] = f and W.try(f) or ("compile error:" .. tostring(err))
    end
    local f, err = u8.loadstring("return (")
    if not f and err == W.MEMERR then error(err, 0) end
    out[#out + 1] = W.digest(f, err)
    out[#out + 1] = W.try(u8.loadstring, {})
    return table.concat(out, ";")
  end)
  add("utf8.loadfile", function()
    local out = {}
    for _, src in ipairs { "return 1", "\239\187\191#!/usr/bin/lua\nreturn 2", "#comment\nreturn 3",
      "\239xxreturn 5", "#x\n\n error('line 3')", string.dump(function() return 6 end),
      "#!shebang\n" .. string.dump(function() return 7 end), "return (" } do
      local name = W.tmpfile(src)
      local f, err = u8.loadfile(name)
      if not f and err == W.MEMERR then os.remove(name) error(err, 0) end
      out[#out + 1] = W.scrub(f and W.try(f) or ("nil:" .. tostring(err)), name)
      out[#out + 1] = W.scrub(W.try(u8.dofile, name, "ignored"), name)
      os.remove(name)
    end
    out[#out + 1] = W.digest(u8.loadfile("/nonexistent/dir/file.lua"))
    out[#out + 1] = W.try(u8.dofile, "/nonexistent/dir/file.lua")
    out[#out + 1] = W.try(u8.loadfile)
    return table.concat(out, ";")
  end)
end
