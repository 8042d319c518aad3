-- The data files the specs read, all in tests/data/ (origins, versions and
-- licences in tests/data/SOURCES.txt). The directory is found from this
-- file's own place, so the specs need nothing outside the repository.
local data = {}

local here = debug.getinfo(1, "S").source:match("^@(.*)[/\\]support[/\\][^/\\]*$")
data.dir = (here or assert(os.getenv("UW_SOURCE_DIR"), "UW_SOURCE_DIR is not set") .. "/tests") .. "/data/"

-- The path of a data file.
function data.path(name) return data.dir .. name end

-- An open handle (binary) on a data file; a missing file is an error.
function data.open(name)
  local path = data.path(name)
  return assert(io.open(path, "rb"), "test data file missing: " .. path)
end

-- The whole contents of a data file.
function data.read(name)
  local f = data.open(name)
  local text = f:read("*a")
  f:close()
  return text
end

return data
