-- luacheck configuration: `luacheck .` from the source tree (./test.sh runs it
-- as the CTest test `luacheck`).

-- The Lua files run under Lua 5.1, LuaJIT, 5.2, 5.3 and 5.4 and test for each
-- version's functions (loadstring or load, setfenv, unpack, jit): every
-- version's standard globals are known.
std = "max"
-- Every module stores itself in the global table `icu`.
read_globals = { "icu" }
max_line_length = 140

exclude_files = {
  "build*/**",
  "tmp/**",
  -- chunks the loader tests read, malformed on purpose
  "tests/fixtures/**",
  "reliability/fuzz/corpus/**",
}

-- Specs run under busted. Tests and workloads drop references on purpose
-- (`x = nil` before a collection), evaluate expressions for their errors
-- only, loop for repetition and reuse names in nested blocks.
local test_idioms = { "213", "231", "241", "311", "431", "432", "512", "531" }
files["tests/**/*_spec.lua"] = { std = "+busted", ignore = test_idioms }
files["tests/support/**"] = { ignore = test_idioms }
-- The reliability hosts provide uw_* globals to their scripts.
files["reliability/**"] = { ignore = test_idioms, read_globals = { "uw_tmpname", "uw_fail", "uw_luaopen", "uw_refused" } }

-- Editor definitions describe functions without bodies and set the fields of
-- the global `icu`.
files["types/**"] = { globals = { "icu" }, unused_args = false, ignore = { "211", "241" } }
