// The exported module openers.
#pragma once

#include "frame/frame.h"

// Declares the C entry points through which Lua loads the modules: require looks up a C function
// named luaopen_ plus the module name, so renaming one of these breaks loading by that name.
UW_EXPORT int luaopen(lua_State* L);
UW_EXPORT int luaopen_uniweave(lua_State* L);
UW_EXPORT int luaopen_icu(lua_State* L);
// Lua turns each dot of a module name into an underscore, so require "icu.ustring" looks for
// luaopen_icu_ustring.
UW_EXPORT int luaopen_icu_ustring(lua_State* L);
UW_EXPORT int luaopen_icu_utf8(lua_State* L);
UW_EXPORT int luaopen_icu_regex(lua_State* L);
UW_EXPORT int luaopen_icu_collator(lua_State* L);
UW_EXPORT int luaopen_icu_normalizer(lua_State* L);
UW_EXPORT int luaopen_icu_idna(lua_State* L);
UW_EXPORT int luaopen_icu_stringprep(lua_State* L);
UW_EXPORT int luaopen_icu_ufile(lua_State* L);
UW_EXPORT int luaopen_icu_segment(lua_State* L);
UW_EXPORT int luaopen_icu_locale(lua_State* L);
UW_EXPORT int luaopen_icu_transliterator(lua_State* L);
UW_EXPORT int luaopen_icu_spoof(lua_State* L);
UW_EXPORT int luaopen_icu_char(lua_State* L);
UW_EXPORT int luaopen_icu_bidi(lua_State* L);
