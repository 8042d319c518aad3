-- icu.regex: compiling, matching, replacing and splitting.
return function(W, add)
  local re, us = icu.regex, icu.ustring
  if not (re and W.available(re.compile, "a")) then return end
  local u = W.u
  local subject = u("The year 1999 and 2024, then 😀 in 3000; end")

  add("regex.compile", function()
    local out = {}
    for _, c in ipairs { { "a+", "ix" }, { "a+", "xi" }, { "a+", "" }, { "a+", nil }, { "a+", "I" }, { "a+", true },
      { "(a", nil }, { "[z-a]" }, { "a{2,1}" }, { 42 }, { "a\0b" }, { "\\p{L}+", "w" }, { "a", 3 }, { "a", "2" },
      { "a", 0xFFFFFFFF }, { "(?<name>x)\\k<name>" }, { "\\", nil } } do
      local ok, r, e, line, off = pcall(re.compile, c[1], c[2])
      if not ok then
        if r == W.MEMERR then error(r, 0) end
        out[#out + 1] = "error:" .. tostring(r):gsub("^[^:]*:%d+: ", "")
      else
        if r == nil and e == nil then error("compile gave no result") end
        out[#out + 1] = r and W.try(re.decompile, r) or W.digest(r, e, line, off)
      end
    end
    out[#out + 1] = W.try(re.compile, u"a\0b")
    out[#out + 1] = W.try(re.compile, {})
    out[#out + 1] = W.try(re, "x+", "m") and "called"
    local r = re.compile("b+")
    local c = re.clone(r)
    out[#out + 1] = W.digest(re.isregex(r), re.isregex(c), re.isregex(u"x"), re.isregex(),
      W.try(re.decompile, c) == W.try(re.decompile, r), tostring(r):sub(1, 11))
    out[#out + 1] = W.try(re.clone, "x")
    for _, t in ipairs { "a.b*", "plain", 12, u"1+1", u"plain", "a\0b", u"a\0b" } do
      out[#out + 1] = W.try(re.escape, t)
    end
    out[#out + 1] = W.try(re.escape, {})
    return table.concat(out, ";")
  end)

  add("regex.match", function()
    local out = {}
    for _, p in ipairs { "\\d+", "(\\d)(\\d)(x)?", "(?i)THE", "$", "^", "\\p{So}", "(a)|(b)" } do
      local r = re.compile(p)
      out[#out + 1] = W.try(re.match, r, subject)
      out[#out + 1] = W.try(re.match, r, subject, 10)
      out[#out + 1] = W.try(re.match, r, subject, 1000)
      local all = {}
      for m in r:gmatch(subject) do
        all[#all + 1] = W.digest(m.value, m.start, m.stop, m[1], #m)
        if #all > 100 then break end
      end
      out[#out + 1] = table.concat(all, "|")
    end
    out[#out + 1] = W.try(re.match, "x", subject)
    out[#out + 1] = W.try(re.match, re.compile("x"), "lua string")
    local m = re.match(re.compile("(y)(e)"), subject)
    out[#out + 1] = W.digest(tostring(m), tostring(m[1]), m[0] == m)
    return table.concat(out, ";")
  end)

  add("regex.stepwise", function()
    local out = {}
    local r = re.compile("(\\d)(\\d+)")
    out[#out + 1] = W.try(re.find, r)
    out[#out + 1] = W.try(re.value, r)
    out[#out + 1] = W.try(re.range, r)
    out[#out + 1] = W.digest(re.text(r))
    W.check(re.text(r, subject) == r)
    out[#out + 1] = W.digest(re.text(r) == subject, re.bounds(r))
    while re.find(r) do
      out[#out + 1] = W.digest(re.value(r), re.value(r, 1), re.groupcount(r), re.range(r), re.range(r, 2))
    end
    out[#out + 1] = W.try(re.value, r, 9)
    out[#out + 1] = W.try(re.range, r, 9)
    out[#out + 1] = W.digest(re.find(r, 1), re.matches(r), re.lookingat(r), re.lookingat(r, 10))
    out[#out + 1] = W.try(re.bounds, r, 2, 8)
    out[#out + 1] = W.digest(re.bounds(r))
    out[#out + 1] = W.try(re.bounds, r, nil, 4)
    out[#out + 1] = W.try(re.bounds, r, 100, 2)
    out[#out + 1] = W.try(re.bounds, r, true)
    out[#out + 1] = W.digest(re.transparentbounds(r), re.anchoringbounds(r))
    out[#out + 1] = W.try(re.transparentbounds, r, true)
    out[#out + 1] = W.try(re.anchoringbounds, r, false)
    out[#out + 1] = W.try(re.transparentbounds, r, nil)
    out[#out + 1] = W.try(re.reset, r, 0)
    out[#out + 1] = W.try(re.reset, r, -5)
    out[#out + 1] = W.try(re.reset, r, 1e9)
    out[#out + 1] = W.try(re.find, r, -3)
    out[#out + 1] = W.try(re.find, r, 1e12)
    out[#out + 1] = W.try(re.matches, r, 0 / 0)
    out[#out + 1] = W.try(re.text, r, "lua string")
    return table.concat(out, ";")
  end)

  local repls = { u"<$0>", u"$2$1", u"$$", u"$x", u"x$", u"$12", u"plain", u"", { [u"1999"] = u"Y2K" },
    function(m) return m[1] and m[1].value or nil end, function() return false end,
    function() return 1 end, "lua string", 5 }
  for i, p in ipairs { "(\\d)(\\d*)", "\\s", "", "zzz", "(a)|(\\d)" } do
    add("regex.replace_split:" .. i, function()
      local out = {}
      local r = re.compile(p) or re.compile("(?:)")
      for _, rep in ipairs(repls) do out[#out + 1] = W.try(re.replace, r, subject, rep) end
      for _, lim in ipairs { "none", 0, 1, 2, -1, 1e10 } do
        if lim == "none" then lim = nil end
        out[#out + 1] = W.try(re.split, r, subject, lim)
      end
      out[#out + 1] = W.digest(re.text(r) == subject, re.find(r))
      return table.concat(out, ";")
    end)
  end

  add("regex.replace_big", function()
    local out = {}
    local big = us.rep(u"ab1 ", 3000)
    out[#out + 1] = W.try(re.replace, re.compile("\\d"), big, us.rep(u"long", 20))
    out[#out + 1] = W.digest(#re.split(re.compile(" "), big))
    out[#out + 1] = W.try(re.split, re.compile(" "), big, "x")
    return table.concat(out, ";")
  end)
end
