// The Lua functions of icu.locale, by file.
#pragma once

#include "locale/locale.h"

namespace uw::loc {

// numbers.cpp
int locale_number(lua_State* L);
int locale_parse(lua_State* L);
int locale_plural(lua_State* L);
int locale_list(lua_State* L);
int locale_relative(lua_State* L);

// dates.cpp
int locale_date(lua_State* L);
int locale_parsedate(lua_State* L);

// names.cpp
int locale_displayname(lua_State* L);
int locale_tag(lua_State* L);
int locale_fromtag(lua_State* L);
int locale_available(lua_State* L);
int locale_accept(lua_State* L);

}  // namespace uw::loc
