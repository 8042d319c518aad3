-- icu.utf8.loadstring, loadfile and dofile: chunks in UTF-8 with a byte-order
-- mark, a skipped '#' first line and precompiled chunks.
describe("icu.utf8 chunk loading", function()
  local utf8 = require "icu.utf8"
  local fixtures = os.getenv("UW_SOURCE_DIR") .. "/tests/fixtures/load/"
  local bom = "\239\187\191"

  -- A temporary file holding `bytes`; removed by the caller.
  local function tempfile(bytes)
    local name = os.tmpname()
    local f = assert(io.open(name, "wb"))
    f:write(bytes)
    f:close()
    return name
  end

  describe("loadstring", function()
    it("drops a complete byte-order mark and nothing else", function()
      assert.are.equal(1, utf8.loadstring(bom .. "return 1")())
      assert.are.equal(1, utf8.loadstring("return 1")())
      local f, err = utf8.loadstring("\239\187return 1")
      assert.is_nil(f)
      assert.is_string(err)
    end)

    it("names the chunk by the second argument, else by the source", function()
      local f, err = utf8.loadstring("x = = 1", "=mine")
      assert.is_nil(f)
      assert.matches("^mine:1:", err)
      f, err = utf8.loadstring("x = = 1")
      assert.is_nil(f)
      assert.matches('^%[string "x = = 1"%]:1:', err)
    end)

    it("takes a number as its source and checks its argument", function()
      local f, err = utf8.loadstring(42)
      assert.is_nil(f)
      assert.matches('^%[string "42"%]:1:', err)
      assert.has_error(function() utf8.loadstring() end)
      assert.has_error(function() utf8.loadstring({}) end)
    end)
  end)

  describe("loadfile", function()
    it("skips the mark and a # line, which still counts in line numbers", function()
      local f = assert(utf8.loadfile(fixtures .. "bom_shebang.lua"))
      assert.are.equal("loaded", f())
      local ok, err = pcall(f, "fail")
      assert.is_false(ok)
      assert.matches(":3: boom$", err)
    end)

    it("drops the first three bytes whenever the first is 0xEF", function()
      assert.are.equal("after three bytes", assert(utf8.loadfile(fixtures .. "ef_prefix.lua"))())
    end)

    it("names the chunk by the file name as given", function()
      local name = fixtures .. "syntax_error.lua"
      local f, err = utf8.loadfile(name)
      assert.is_nil(f)
      assert.matches('^%[string "', err)
      assert.matches(":1:", err)
    end)

    it("loads a precompiled chunk, with or without a # line", function()
      local dumped = string.dump(function(...) return "compiled", select("#", ...) end)
      for _, prefix in ipairs { "", "#!/usr/bin/env lua\n", bom .. "#!x\n" } do
        local name = tempfile(prefix .. dumped)
        local f, err = utf8.loadfile(name)
        os.remove(name)
        assert.is_function(f, err)
        assert.are.same({ "compiled", 2 }, { f(1, 2) })
      end
    end)

    it("reports the files it cannot open or read", function()
      local missing = fixtures .. "no-such-file.lua"
      assert.are.same({ nil, "could not open " .. missing }, { utf8.loadfile(missing) })
      -- A directory opens but cannot be read.
      assert.are.same({ nil, "unable to read from " .. fixtures }, { utf8.loadfile(fixtures) })
    end)

    it("requires a file name", function()
      local ok, err = pcall(utf8.loadfile)
      assert.is_false(ok)
      assert.matches("bad argument #1 to '.-' %(string expected, got no value%)", err)
    end)
  end)

  describe("dofile", function()
    it("returns every result of the chunk, or none", function()
      local function pack(...) return { n = select("#", ...), ... } end
      assert.are.same({ 1, nil, "three", n = 3 }, pack(utf8.dofile(fixtures .. "results.lua")))
      assert.are.equal(0, select("#", utf8.dofile(fixtures .. "no_results.lua")))
    end)

    it("runs the chunk without the extra arguments", function()
      assert.are.equal("loaded", utf8.dofile(fixtures .. "bom_shebang.lua", "fail"))
    end)

    it("raises the loader's messages and the chunk's errors", function()
      local missing = fixtures .. "no-such-file.lua"
      assert.has_error(function() utf8.dofile(missing) end, "could not open " .. missing)
      assert.has_error(function() utf8.dofile(fixtures) end, "unable to read from " .. fixtures)
      local ok, err = pcall(utf8.dofile, fixtures .. "syntax_error.lua")
      assert.is_false(ok)
      assert.matches(":1:", err)
      assert.has_error(function() utf8.dofile() end)
    end)
  end)

  it("closes every file it opens, on every path", function()
    local stat = io.open("/proc/self/stat")
    if not stat then return end -- no procfs: nothing to count with
    local pid = stat:read("*n")
    stat:close()
    local function open_files()
      local p = io.popen("ls /proc/" .. pid .. "/fd")
      local n = 0
      for _ in p:lines() do n = n + 1 end
      p:close()
      return n
    end
    local compiled = tempfile("#x\n" .. string.dump(function() return 1 end))
    local function round()
      utf8.loadfile(fixtures .. "bom_shebang.lua")
      utf8.loadfile(fixtures .. "syntax_error.lua")
      utf8.loadfile(fixtures)
      utf8.loadfile(compiled)
      pcall(utf8.dofile, fixtures .. "bom_shebang.lua")
      pcall(utf8.dofile, fixtures .. "syntax_error.lua")
    end
    -- One round first, so that anything opened once and kept (by the C
    -- library or ICU) is counted on both sides, and counts after collections,
    -- so that files earlier tests left to the collector are closed. A leak on
    -- any path adds a file in every one of the 20 rounds; the margin keeps a
    -- descriptor opened once by something else from failing the test.
    round()
    collectgarbage(); collectgarbage()
    local before = open_files()
    for _ = 1, 20 do round() end
    collectgarbage(); collectgarbage()
    local after = open_files()
    os.remove(compiled)
    assert.is_true(after < before + 20, ("%d files open before, %d after"):format(before, after))
  end)
end)
