rockspec_format = "3.0"
package = "uniweave"
version = "0.1.0-1"

-- `luarocks make` builds the checked-out tree and never fetches this.
source = {
   url = "git+https://example.invalid/uniweave.git",
   tag = "v0.1.0",
}

description = {
   summary = "Unicode strings, patterns, regexes, collation, normalization, IDNA and files for Lua 5.1-5.4 and LuaJIT, over ICU",
   detailed = [[
A native module for Lua 5.1 to 5.4 and LuaJIT: interned UTF-16 strings with a string
library shaped like Lua's own, the same library over UTF-8 Lua strings, Lua
patterns with Unicode classes, ICU regular expressions, collators,
normalization, IDNA, stringprep and Unicode text files.
require "icu.ustring", "icu.utf8", "icu.regex", "icu.collator",
"icu.normalizer", "icu.idna", "icu.stringprep" or "icu.ufile".
require "icu.bidi" for right-to-left text laid out for display.
]],
   license = "MIT",
   labels = { "unicode", "icu", "utf8", "regex", "i18n" },
}

dependencies = {
   "lua >= 5.1, < 5.5",
}

-- The build finds ICU (icu-uc, icu-i18n, icu-io) with pkg-config and takes
-- the Lua headers from LuaRocks (the version it builds for); these entries
-- let LuaRocks say early that ICU is missing.
external_dependencies = {
   ICU = {
      header = "unicode/uregex.h",
      library = "icui18n",
   },
}

build = {
   type = "cmake",
   variables = {
      CMAKE_BUILD_TYPE = "Release",
      CMAKE_INSTALL_PREFIX = "$(PREFIX)",
      -- The headers of the Lua this rock is built for: one module per Lua ABI.
      UW_LUA_INCDIR = "$(LUA_INCDIR)",
      -- Both uniweave.so and icu.so land in the rock's lib directory, which
      -- LuaRocks deploys to the tree's C module directory (lib/lua/5.x).
      UW_INSTALL_CMOD = "$(LIBDIR)",
      -- LuaRocks moves the deployed files one by one: icu.so is a copy.
      UW_ICU_SYMLINK = "OFF",
      UW_TESTS = "OFF",
      UW_BENCH = "OFF",
      -- A module takes the Lua API from the interpreter that loads it.
      UW_LINK_LUA = "OFF",
   },
   platforms = {
      -- Not tested: a DLL links the Lua library of the interpreter it serves.
      windows = {
         variables = {
            UW_LINK_LUA = "ON",
            UW_LUA_LIBRARY = "$(LUA_LIBDIR)/$(LUALIB)",
         },
      },
   },
}
