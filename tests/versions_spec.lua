-- What must read the same under every Lua version the module builds for
-- (5.1, LuaJIT, 5.2, 5.3, 5.4), and the few things that follow the host.
describe("the module under " .. (jit and jit.version or _VERSION), function()
  local U = require "icu.ustring"
  local utf8 = require "icu.utf8"
  local R = require "icu.regex"
  local C = require "icu.collator"
  local ufile = require "icu.ufile"
  require "icu"

  it("is stored in package.loaded and in the global icu table", function()
    for _, name in ipairs { "ustring", "utf8", "regex", "collator", "normalizer", "idna", "stringprep", "ufile" } do
      local m = require("icu." .. name)
      assert.are.equal(m, package.loaded["icu." .. name])
      assert.are.equal(m, icu[name])
    end
    assert.are.equal(icu, package.loaded.icu)
  end)

  -- From Lua 5.3 on, numbers are integers or floats: every position, count,
  -- code point, constant and group number comes back as an integer.
  if math.type then
    it("gives integers for positions, counts, code points and constants", function()
      local u = U"h\195\169llo w\195\182rld"
      local m = R.compile("(w)(\\S+)"):match(u)
      local values = {
        { "find", utf8.find("h\195\169llo w\195\182rld", "w") },
        { "ustring find", u:find(U"w") },
        { "len", utf8.len("h\195\169llo"), #u, u:len() },
        { "codepoint", utf8.codepoint("\195\169a", 1, -1) },
        { "ustring codepoint", u:codepoint(1, 3) },
        { "gsub count", select(2, utf8.gsub("aaa", "a", "b")) },
        { "position capture", utf8.match("abc", "()b()") },
        { "match positions", m.start, m.stop, m[1].start, m[2].stop },
        { "constants", R.CASE_INSENSITIVE, C.PRIMARY, C.LESS },
        { "strength", C.open("en"):strength() },
        { "poolsize", U.poolsize() },
      }
      for _, case in ipairs(values) do
        for i = 2, #case do
          assert.are.equal("integer", math.type(case[i]), case[1] .. " #" .. (i - 1))
        end
      end
    end)
  end

  it("takes float positions that hold integers", function()
    assert.are.equal("b", utf8.sub("abc", 2.0, 2.0))
    assert.are.equal(U"b", U"abc":sub(2.0, 2.0))
  end)

  it("refuses mixed comparisons with its own message", function()
    -- Lua 5.1 refuses them before any metamethod runs; later versions call
    -- __lt and __le, which must refuse them the same way.
    for _, f in ipairs {
      function() return U"a" < 1 end, function() return 1 <= U"a" end,
      function() return U"a" < "b" end, function() return {} <= U"a" end,
    } do
      local ok, err = pcall(f)
      assert.is_false(ok)
      if _VERSION ~= "Lua 5.1" then
        assert.matches("ustrings can only be compared to other ustrings", err, 1, true)
      end
    end
  end)

  it("loads UTF-8 chunks into the global environment", function()
    local f = assert(utf8.loadstring("\239\187\191return x_from_globals, ..."))
    _G.x_from_globals = 42
    assert.are.same({ 42, "arg" }, { f("arg") })
    _G.x_from_globals = nil
  end)

  if _VERSION == "Lua 5.4" then
    it("closes a ufile held in a to-be-closed variable", function()
      local path = os.tmpname()
      local chunk = assert(load([[
        local ufile, path, text = ...
        local held
        do
          local f <close> = assert(ufile.open(path, "w", "utf-8"))
          f:write(text)
          held = f
        end
        return tostring(held)
      ]]))
      assert.are.equal("ufile (closed)", chunk(ufile, path, U"x"))
      -- Closing it early is fine: the scope's end closes nothing twice.
      chunk = assert(load([[
        local ufile, path = ...
        local f <close> = assert(ufile.open(path, "r", "utf-8"))
        f:close()
      ]]))
      assert.has_no_error(function() chunk(ufile, path) end)
      os.remove(path)
    end)
  end
end)
