rockspec_format = "3.0"
package = "uniweave"
version = "0.1.0-1"

-- `luarocks make` builds the checked-out tree and never fetches this.
source = {
   url = "git+https://example.invalid/uniweave.git",
   tag = "v0.1.0",
}

description = {
   summary = "Unicode strings, patterns, regexes, collation, normalization, IDNA, text segmentation, locale formatting and more for Lua 5.1-5.4 and LuaJIT, over ICU",
   detailed = [[
A native module for Lua 5.1 to 5.4 and LuaJIT giving Lua the Unicode services of ICU:
icu.ustring (interned UTF-16 strings with a string library shaped like Lua's own),
icu.utf8 (the same library over UTF-8 Lua strings, with Lua patterns over code
points and Unicode classes), icu.regex (ICU regular expressions), icu.collator
(collation, sort keys and sorting), icu.normalizer (normalization), icu.idna
(IDNA2003 and UTS #46), icu.stringprep, icu.ufile (Unicode text files in any
encoding and locale), icu.segment (graphemes, words, sentences, line breaking,
terminal width and wrapping), icu.locale (numbers, currencies, dates, plurals,
lists, relative times and locale names), icu.transliterator, icu.spoof
(confusables, UTS #39), icu.char (character names and properties) and
icu.bidi (right-to-left text for display: bidi levels, reordering, Arabic shaping).
Each is opened by require "icu.<name>"; require "uniweave" opens them all.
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
      -- Only the module is installed: the project's host program is not built.
      UW_HOST = "OFF",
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
