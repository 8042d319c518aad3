-- The data files of the specs: all in tests/data/, each named in
-- tests/data/SOURCES.txt with its origin and licence, and no busted file or test
-- helper reads a data file from outside the repository.
local lfs = require "lfs"
local testdata = require "data"

describe("the test data", function()
  local tests = testdata.dir:gsub("data/$", "")

  local function files(dir, pattern)
    local list = {}
    for name in lfs.dir(dir) do
      if name:find(pattern) and lfs.attributes(dir .. name, "mode") == "file" then list[#list + 1] = name end
    end
    table.sort(list)
    return list
  end

  it("is in tests/data and listed in SOURCES.txt", function()
    local sources = testdata.read("SOURCES.txt")
    local names = files(testdata.dir, "^[^.]")
    local missing = {}
    for _, name in ipairs(names) do
      if name ~= "SOURCES.txt" and not sources:find("\n" .. name:gsub("%p", "%%%0") .. "[ \n]") then
        missing[#missing + 1] = name
      end
    end
    assert.are.same({}, missing)
    -- every name SOURCES.txt lists is there
    local absent = {}
    for name in sources:gmatch("\n([%w_.-]+%.%a%a%a)[ \n]") do
      if not lfs.attributes(testdata.path(name)) then absent[#absent + 1] = name end
    end
    assert.are.same({}, absent)
    assert.truthy(#names >= 15, "data files: " .. #names)
  end)

  it("is read through the helper, never from outside the repository", function()
    -- system data directories, and paths that leave the checkout (this
    -- file, which names them, is left out)
    local function outside(line)
      return line:find("/usr/share/", 1, true) or line:find("\"%.%./") or line:find("/%.%./")
        or line:find("shared/testdata", 1, true)
    end
    local found = {}
    for _, dir in ipairs { tests, tests .. "support/" } do
      for _, name in ipairs(files(dir, "%.lua$")) do
        if name ~= "data_spec.lua" then
          local n = 0
          for line in io.lines(dir .. name) do
            n = n + 1
            if outside(line) then found[#found + 1] = name .. ":" .. n end
          end
        end
      end
    end
    assert.are.same({}, found)
  end)
end)
