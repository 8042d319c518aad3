-- Stringprep profile files: the input is a profile file (the corpus holds
-- ICU's own profiles and the test fixture). A file is either refused or
-- loaded and used; neither may read outside the file.
local F = require "fuzzlib"
require "icu.ustring"
local us = icu.ustring
local sp = require "icu.stringprep"
if not F.available(sp.open, "/nonexistent", "x") then return nil, "stringprep not built" end

-- ICU keeps every profile it loaded by path and name: every input gets a
-- name of its own.
local dir, stem = uw_tmpname:match("^(.*)/([^/]*)$")
local count = 0
local samples = {
  us.decode "ABC xyz", us.decode "Stra\195\159e \195\169", us.decode "a\204\129\204\150\204\128b",
  us.decode "\240\159\152\128\217\132\216\167", us.fromraw "\0\216\65\0", us.decode(("\204\129\204\150"):rep(40)),
}

return function(input)
  count = count + 1
  local name = stem .. "p" .. count
  local file = dir .. "/" .. name .. ".spp"
  F.write_file(file, input)
  local p, err = sp.open(dir, name)
  os.remove(file)
  if not p then
    F.check(type(err) == "string", "open failed without an error name")
    return
  end
  for _, u in ipairs(samples) do
    for _, options in ipairs { 0, 1 } do
      local r, e = sp.prepare(p, u, options)
      F.check(r == nil or us.isustring(r), "prepare result type")
      F.check(r ~= nil or type(e) == "string", "prepare failed without an error name")
    end
  end
  sp.close(p)
end
