-- icu.utf8 positions over long strings: every positional function gives the
-- same results with the state's position index as without it (the cache
-- table, registry "icu.utf8 positions", has a function that switches it off),
-- whatever the order of the calls, the collections in between and the
-- strings made at the addresses of collected ones.
describe("icu.utf8 positions", function()
  local utf8 = require "icu.utf8"
  local registry = debug.getregistry()
  local field = "icu.utf8 positions"

  -- A small deterministic generator, the same under every interpreter.
  local seed = 14
  local function rand(n)
    seed = (seed * 1103515245 + 12345) % 2147483648
    return seed % n + 1
  end

  local pieces = {
    "a", "w", " ", "x", "é", "ö", "€", "中", "\240\159\152\128", "\244\143\191\191", -- well-formed
    "\128", "\195", "\226\130", "\224\128\128", "\237\160\128", "\240\159\152", "\255", "\192\175", -- ill-formed
  }
  local function text(size)
    local t, n = {}, 0
    while n < size do
      local p = pieces[rand(#pieces)]
      if rand(4) == 1 then p = p:rep(rand(60)) end
      t[#t + 1] = p
      n = n + #p
    end
    return table.concat(t)
  end

  local function switch(on)
    registry[field].switch(on)
  end

  -- Every result of f, with the index in use and switched off.
  local function both(f)
    local on = { pcall(f) }
    switch(false)
    local off = { pcall(f) }
    switch(true)
    return on, off
  end

  local function same(on, off, what)
    assert.are.same(off, on, what)
  end

  local function position(len)
    local r = rand(10)
    if r <= 2 then return rand(8) - 4 end -- near the start, 0 and negatives
    if r <= 4 then return len - 5 + rand(10) end -- near the end and past it
    if r <= 5 then return -rand(len + 10) end -- from the end
    return rand(len + 2) - 1
  end

  local calls = {
    function(s, i, j) return utf8.sub(s, i, j) end,
    function(s, i) return utf8.sub(s, i) end,
    function(s, i, j) return utf8.codepoint(s, i, i + (j % 5)) end,
    function(s, i) return utf8.codepoint(s, i) end,
    function(s, i) return utf8.find(s, "w", i) end,
    function(s, i) return utf8.find(s, "%a+", i) end,
    function(s, i) return utf8.find(s, "()\240\159\152\128()", i) end,
    function(s, i) return utf8.match(s, "()(.)()", i) end,
    function(s, i) return utf8.find(s, "", i) end,
    function(s, i) return utf8.match(s, "(%a)(%a*)()$", i) end,
    function(s) local r = {} for a, b in utf8.gmatch(s, "()w+()") do r[#r + 1] = a .. ":" .. b end return table.concat(r, ",") end,
    function(s) return utf8.gsub(s, "é", "e") end,
  }

  it("gives the same results with the index and without", function()
    for round = 1, 12 do
      local size = round <= 8 and 200 + rand(3000) or 5000 + rand(20000)
      local s = text(size)
      local len = 0
      for _ in s:gmatch("[^\128-\191]") do len = len + 2 end -- an upper bound of the UTF-16 length
      for step = 1, 150 do
        local kind = rand(4)
        local i, j
        if kind == 1 then -- forward
          i = step * 7 % (len + 3); j = i + rand(3) - 1
        elseif kind == 2 then -- backward
          i = len - step * 5; j = i + 1
        else
          i, j = position(len), position(len)
        end
        local k = rand(#calls)
        local on, off = both(function() return calls[k](s, i, j) end)
        same(on, off, ("call %d (%s, %s) on a text of %d bytes"):format(k, tostring(i), tostring(j), #s))
        if step % 40 == 0 then
          collectgarbage()
          -- strings of the same length, possibly where collected ones were
          local junk = {}
          for m = 1, 5 do junk[m] = text(#s):sub(1, #s) end
          junk = nil
          collectgarbage()
        end
      end
    end
  end)

  it("steps through every position of a long text in order and back", function()
    local s = text(3000)
    local n = 0
    for _ in s:gmatch("[^\128-\191]") do n = n + 2 end
    local forward, backward = {}, {}
    for i = 1, n do forward[#forward + 1] = utf8.sub(s, i, i) .. "|" .. tostring((utf8.codepoint(s, i))) end
    for i = n, 1, -1 do backward[#backward + 1] = utf8.sub(s, i, i) .. "|" .. tostring((utf8.codepoint(s, i))) end
    switch(false)
    for i = 1, n do assert.are.equal(forward[i], utf8.sub(s, i, i) .. "|" .. tostring((utf8.codepoint(s, i)))) end
    for k, i in ipairs(backward) do
      local p = n - k + 1
      assert.are.equal(i, utf8.sub(s, p, p) .. "|" .. tostring((utf8.codepoint(s, p))))
    end
    switch(true)
  end)

  -- The cache's walked() counts the bytes walked to find positions. A loop
  -- over every position walks a bounded number of bytes per call with the
  -- index, from either end; a walk from the end per call (what negative
  -- positions cost without it) is thousands of bytes per call here.
  it("reaches every position from either end without walking the text", function()
    local s = text(40000)
    local units = 0
    for _ in s:gmatch("[^\128-\191]") do units = units + 2 end
    local loops = {
      { "sub(s, -i, -i)", function(i) return utf8.sub(s, -i, -i) end },
      { "sub(s, -i)", function(i) return #utf8.sub(s, -i) end },
      { "sub(s, 1, -i)", function(i) return #utf8.sub(s, 1, -i) end },
      { "codepoint(s, -i)", function(i) return utf8.codepoint(s, -i) end },
      { "codepoint(s, -i - 1, -i)", function(i) return utf8.codepoint(s, -i - 1, -i) end },
      { "sub(s, i, i)", function(i) return utf8.sub(s, i, i) end },
      { "codepoint(s, i)", function(i) return utf8.codepoint(s, i) end },
    }
    for _, loop in ipairs(loops) do
      local name, f = loop[1], loop[2]
      local results = {}
      registry[field].walked()
      for i = 1, units, 7 do results[#results + 1] = f(i) end
      local per_call = registry[field].walked() / #results
      assert.is_true(per_call < 300, name .. " walked " .. per_call .. " bytes per call")
      -- and the same results as without the index (which walks)
      switch(false)
      local k = 0
      for i = 1, units, 7 do
        k = k + 1
        if f(i) ~= results[k] then
          switch(true)
          error(name .. " differs at " .. i)
        end
      end
      switch(true)
    end
  end)

  it("finds literals far away in texts it has seen before", function()
    local s = ("é wörd "):rep(3000) .. "\240\159\152\128needle" .. ("x"):rep(100)
    local expect = { utf8.find(s, "needle") }
    switch(false)
    assert.are.same({ utf8.find(s, "needle") }, expect)
    switch(true)
    for _ = 1, 3 do
      assert.are.same(expect, { utf8.find(s, "needle") })
      assert.are.same(expect, { utf8.find(s, "needle", -200) })
    end
    assert.are.equal(3000 * 7 + 3, expect[1])
  end)

  it("is switched off by the cache's switch", function()
    local s = text(2000) .. "switch"
    local function cached()
      for _, v in pairs(registry[field]) do
        if v == s then return true end
      end
      return false
    end
    -- The cache lets go of entries at collections: none may run between a
    -- call and the look at the cache (the collector-stress runs collect at
    -- every step).
    collectgarbage("stop")
    switch(false)
    utf8.sub(s, 700, 701)
    local off = cached()
    switch(true)
    utf8.sub(s, 700, 701)
    local on = cached()
    collectgarbage("restart")
    assert.is_false(off)
    assert.is_true(on)
  end)

  it("keeps a bounded cache that lets go of dropped strings", function()
    local texts = {}
    collectgarbage("stop")  -- as above
    for m = 1, 30 do
      texts[m] = text(1000) .. m
      utf8.sub(texts[m], 500, 501)
    end
    local cache = registry[field]
    local held = 0
    for _, v in pairs(cache) do
      if type(v) == "string" then held = held + 1 end
    end
    collectgarbage("restart")
    assert.is_true(held > 0 and held <= 8)
    texts = nil
    collectgarbage(); collectgarbage(); collectgarbage()
    held = 0
    for _, v in pairs(cache) do
      if type(v) == "string" then held = held + 1 end
    end
    assert.are.equal(0, held)
  end)
end)
