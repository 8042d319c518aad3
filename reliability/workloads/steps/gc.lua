-- Lifetimes under the collector: texts that only the module keeps alive,
-- iterations interrupted by full collections, the pool's weak entries, and
-- handles finalised or closed by hand before further use.
return function(W, add)
  local us, u8, re = icu.ustring, icu.utf8, icu.regex
  local u = W.u

  add("gc.pool", function()
    local out = {}
    local keep = {}
    for i = 1, 300 do
      local t = u("transient " .. i)
      if i % 3 == 0 then keep[#keep + 1] = t end
    end
    collectgarbage()
    collectgarbage()
    for i = 1, 300 do
      local t = u("transient " .. i)
      if i % 3 == 0 then W.check(t == keep[i / 3], "pooled ustring not reused") end
    end
    local before = us.poolsize()
    keep = nil
    collectgarbage()
    collectgarbage()
    W.check(us.poolsize() <= before, "pool grew after a collection")
    out[#out + 1] = W.digest(u("transient 3") == u("transient 3"))
    return table.concat(out, ";")
  end)

  if W.available(us.gmatch, u"a", u"a") then
    add("gc.ustring_gmatch", function()
      local out = {}
      local it = us.gmatch(us.rep(u"word ", 50) .. u(tostring(#out)), u"(%a+)()")
      for w, p in it do
        collectgarbage()
        out[#out + 1] = W.digest(w, p)
      end
      out[#out + 1] = W.digest(it())
      return table.concat(out, ";")
    end)
  end

  if u8 and W.available(u8.gmatch, "a", "a") then
    add("gc.utf8_gmatch", function()
      local out = {}
      local it = u8.gmatch(("wörd "):rep(50) .. #out, "(%!a+)()")
      for w, p in it do
        collectgarbage()
        out[#out + 1] = W.digest(w, p)
      end
      return table.concat(out, ";")
    end)
  end

  if re and W.available(re.compile, "a") then
    add("gc.regex_text", function()
      local out = {}
      local r = re.compile("(\\d+)")
      -- the subject is referenced only by the regex's text record
      re.text(r, us.rep(u"x12 ", 40) .. u("end" .. #out))
      collectgarbage()
      collectgarbage()
      while re.find(r) do
        collectgarbage()
        out[#out + 1] = W.digest(re.value(r, 1), re.range(r))
      end
      -- a new text replaces the old one, which is then collected
      re.text(r, u"99 and 100")
      collectgarbage()
      W.check(re.find(r, 1))
      out[#out + 1] = W.digest(re.value(r))
      return table.concat(out, ";")
    end)

    add("gc.regex_gmatch", function()
      local out = {}
      local r = re.compile("\\w+")
      local it, copy = re.gmatch(r, us.rep(u"alpha beta ", 20) .. u(tostring(#out)))
      r = nil
      collectgarbage()
      for m in it, copy do
        collectgarbage()
        out[#out + 1] = W.digest(m.value, m.start, m.stop)
      end
      out[#out + 1] = W.try(it, copy)
      copy = nil
      collectgarbage()
      -- an iteration abandoned halfway: its copy is finalised by the collector
      for m in re.gmatch(re.compile("."), u"abcdef") do
        out[#out + 1] = W.digest(m.value)
        break
      end
      collectgarbage()
      return table.concat(out, ";")
    end)

    add("gc.regex_hostile", function()
      local out = {}
      local r = re.compile("\\d")
      -- the replacement function gives the regex another subject mid-replace
      out[#out + 1] = W.try(re.replace, r, u"1a2b3c4d", function()
        re.text(r, us.rep(u"9", 500))
        collectgarbage()
        return u"#"
      end)
      out[#out + 1] = W.try(re.replace, r, us.rep(u"5", 300), function()
        re.text(r, u"1")
        collectgarbage()
        return nil
      end)
      -- finalisers called by hand, then the values used again
      local mt = getmetatable(r)
      local r2 = re.compile("x")
      re.text(r2, u"xxx")
      out[#out + 1] = W.try(mt.__gc, r2)
      out[#out + 1] = W.try(mt.__gc, r2)
      out[#out + 1] = W.try(mt.__gc, u"not a regex")
      out[#out + 1] = W.try(mt.__gc, {})
      out[#out + 1] = W.try(re.find, r2) .. W.try(re.match, r2, u"x") .. W.try(re.clone, r2)
      out[#out + 1] = W.try(mt.__tostring, u"x")
      collectgarbage()
      return table.concat(out, ";")
    end)
  end

  if icu.collator and W.available(icu.collator.open, "en") then
    add("gc.collator_hostile", function()
      local c = icu.collator.open("en")
      local mt = getmetatable(c)
      local out = { W.try(mt.__gc, u"x"), W.try(mt.__tostring, u"x") }
      c = nil
      collectgarbage()
      return table.concat(out, ";")
    end)
  end

  if icu.ufile and W.available(icu.ufile.open, "/nonexistent/file") then
    add("gc.ufile", function()
      local out = {}
      local name = W.tmpfile("one\ntwo\nthree\n")
      local f = icu.ufile.open(name)
      local it = f:lines()
      f = nil
      collectgarbage()
      out[#out + 1] = W.digest(it())
      collectgarbage()
      out[#out + 1] = W.digest(it())
      local g = icu.ufile.open(name)
      for l in g:lines() do
        out[#out + 1] = W.digest(l)
        g:close()
      end
      local mt = getmetatable(g)
      out[#out + 1] = W.try(mt.__gc, g) .. W.try(mt.__gc, u"x")
      it = nil
      collectgarbage()
      os.remove(name)
      return table.concat(out, ";")
    end)
  end

  if icu.stringprep and W.available(icu.stringprep.openbytype, 0) then
    add("gc.stringprep", function()
      local p = icu.stringprep.openbytype(0)
      local mt = getmetatable(p)
      local out = {}
      if mt then
        out[#out + 1] = W.try(mt.__gc, p) .. W.try(mt.__gc, p) .. W.try(icu.stringprep.prepare, p, u"x")
        out[#out + 1] = W.try(mt.__gc, u"x")
      end
      p = nil
      collectgarbage()
      return table.concat(out, ";")
    end)
  end
end
