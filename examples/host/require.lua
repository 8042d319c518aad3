-- Loading uniweave through require, as any script run by uwhost (or by the
-- lua5.1 and luajit interpreters) does:
--   build/uwhost examples/host/require.lua build
--   build32/uwhost examples/host/require.lua build32
-- The argument is the build directory. It holds uniweave.so and icu.so, a
-- link to the same file: for "icu.regex" Lua's C loader looks for icu/regex.so
-- and then, as its all-in-one loader, for luaopen_icu_regex in icu.so.
local dir = arg[1] or "build"
package.cpath = dir .. "/?.so;" .. package.cpath

local ustring = require "icu.ustring"
local regex = require "icu.regex"
assert(icu.ustring == ustring and icu.regex == regex, "the modules are fields of the global icu")

local word = ustring.decode("Straße")
print(word, word:upper(), #word)
