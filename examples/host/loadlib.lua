-- Loading uniweave through package.loadlib and its exported luaopen, which
-- opens every module at once and returns the icu.utf8 table:
--   build/uwhost examples/host/loadlib.lua build/uniweave.so
--   build32/uwhost examples/host/loadlib.lua build32/uniweave.so
-- The module takes the Lua API from the program that loads it: this works in
-- uwhost because it exports its statically linked Lua (-Wl,-E).
local path = arg[1] or "build/uniweave.so"
local luaopen = assert(package.loadlib(path, "luaopen"))
local utf8 = luaopen()
assert(utf8 == icu.utf8, "luaopen returns icu.utf8")

-- Every module is open now; require finds each in package.loaded.
local ustring = require "icu.ustring"
local word = ustring.decode("Grüße")
print(icu._VERSION, word:upper(), utf8.bom == "\239\187\191")
