-- The scripted workload shared by the allocation-failure injector, the
-- collector stress and the many-states run. Steps are self-contained
-- functions that return a digest of what they computed; they are gathered
-- from steps/*.lua, each of which adds steps only for the functions that are
-- built, so the workload grows with the modules.
local runner = {}

runner.modules = {
  "icu", "icu.ustring", "icu.utf8", "icu.regex", "icu.collator",
  "icu.normalizer", "icu.idna", "icu.stringprep", "icu.ufile", "icu.segment",
  "icu.locale", "icu.transliterator", "icu.spoof", "icu.char", "icu.bidi",
}

local step_files = {
  "core", "ustring", "format", "pattern", "utf8", "load", "regex",
  "collator", "normalizer", "idna", "stringprep", "ufile", "segment", "locale", "texttools", "bidi", "hostile", "gc",
}

-- Opens every module with require, as scripts do.
function runner.open()
  for _, name in ipairs(runner.modules) do require(name) end
end

-- Opens everything at once through the aggregate opener.
function runner.open_all()
  uw_luaopen()
end

-- Forgets every opened module, so that they can be opened again.
function runner.reset()
  for _, name in ipairs(runner.modules) do package.loaded[name] = nil end
  _G.icu = nil
  package.loaded.lib = nil
  for _, f in ipairs(step_files) do package.loaded["steps." .. f] = nil end
end

-- The list of steps: { name = ..., file = ..., run = function() return digest end },
-- those whose name contains `filter` (or, with `only_file`, the one step of
-- that file whose name is `filter`).
function runner.steps(filter, only_file)
  local W = require "lib"
  local list = {}
  for _, f in ipairs(step_files) do
    if not only_file or f == only_file then
      require("steps." .. f)(W, function(name, fn)
        if not filter or (only_file and name == filter) or (not only_file and name:find(filter, 1, true)) then
          list[#list + 1] = { name = name, file = f, run = fn }
        end
      end)
    end
  end
  return list
end

-- The pool invariant: every ustring entry is the interned value of its text
-- (its key is a number, the hash of its units, or in the overflow table its
-- raw bytes followed by eight bytes), no text has two values, every cached
-- length (a ustring key) is the ustring's length in code points, and
-- producing the same text again gives the pooled value.
function runner.check_pool()
  local reg = debug.getregistry()
  local pool, mt = reg["icu.ustring pool"], reg["icu.ustring"]
  if not pool then return "no pool" end
  local us = icu.ustring
  local n, seen = 0, {}
  local function check_value(v)
    if getmetatable(v) ~= mt then error("pool entry of the wrong kind", 0) end
    local raw = us.toraw(v)
    if seen[raw] and seen[raw] ~= v then error("two ustrings of one text", 0) end
    seen[raw] = v
    if us.fromraw(raw) ~= v then error("pooled text not interned", 0) end
    n = n + 1
    return raw
  end
  for k, v in pairs(pool) do
    if type(k) == "number" then
      check_value(v)
    elseif type(v) == "number" then
      if getmetatable(k) ~= mt then error("pool entry of the wrong kind", 0) end
      if icu.utf8.len(tostring(k)) ~= v then error("cached length wrong", 0) end
    else
      error("pool entry of the wrong kind", 0)
    end
  end
  local overflow = getmetatable(pool)[1]
  if overflow then
    for k, v in pairs(overflow) do
      local raw = check_value(v)
      if type(k) ~= "string" or k:sub(1, #raw) ~= raw or #k ~= #raw + 8 then
        error("overflow entry whose key is not its text", 0)
      end
    end
  end
  if us.decode("") ~= us.empty then error("empty ustring not interned", 0) end
  local a = us.decode("pool check " .. n)
  if us.decode("pool check " .. n) ~= a or us.fromraw(us.toraw(a)) ~= a then
    error("interning broken", 0)
  end
  return n
end

-- Removes the temporary files that steps made (also those of a step that
-- an injected failure cut short).
function runner.cleanup()
  local W = package.loaded.lib
  if type(W) == "table" and W.tmpfiles then
    for name in pairs(W.tmpfiles) do os.remove(name) end
    W.tmpfiles = {}
  end
end

return runner
