// icu.locale: numbers, currencies, units, dates, plural categories, lists,
// relative times and the names of locales, as a locale writes them.
#include "frame/openers.h"
#include "locale/functions.h"
#include "locale/more.h"
#include "ustring/ustring.h"

namespace {

// Maps each Lua field name to its C function; the null pair ends the list. The functions find the
// cache and the ustring values through upvalues, so an entry works only as a closure made with
// them.
const luaL_Reg locale_functions[] = {
    {"number", uw::loc::locale_number},
    {"parse", uw::loc::locale_parse},
    {"date", uw::loc::locale_date},
    {"parsedate", uw::loc::locale_parsedate},
    {"plural", uw::loc::locale_plural},
    {"list", uw::loc::locale_list},
    {"relative", uw::loc::locale_relative},
    {"displayname", uw::loc::locale_displayname},
    {"tag", uw::loc::locale_tag},
    {"fromtag", uw::loc::locale_fromtag},
    {"available", uw::loc::locale_available},
    {"accept", uw::loc::locale_accept},
    {"message", uw::loc::locale_message},
    {"interval", uw::loc::locale_interval},
    {"range", uw::loc::locale_range},
    {"duration", uw::loc::locale_duration},
    {"numberparts", uw::loc::locale_numberparts},
    {"dateparts", uw::loc::locale_dateparts},
    {"maximize", uw::loc::locale_maximize},
    {"minimize", uw::loc::locale_minimize},
    {"canonical", uw::loc::locale_canonical},
    {"info", uw::loc::locale_info},
    {"zones", uw::loc::locale_zones},
    {"zoneinfo", uw::loc::locale_zoneinfo},
    {"zonename", uw::loc::locale_zonename},
    {nullptr, nullptr},
};

}  // namespace

UW_EXPORT int luaopen_icu_locale(lua_State* L) {
    uw::require_ustring(L);
    uw::loc::push_cache(L);
    // push_cache leaves the userdata on top of the stack, so its index is taken here, before later
    // pushes move the top.
    int cache = lua_gettop(L);
    int umt, pool;
    uw::svc::push_ustring_values(L, &umt, &pool);
    int table = uw::open_module(L, "icu.locale", nullptr);
    // The order is fixed by locale.h: cache_index, ustring_mt and ustring_pool read upvalues 1, 2
    // and 3.
    const int upvalues[] = {cache, umt, pool};
    uw::set_closures(L, table, locale_functions, upvalues, 3);
    // Drops whatever lies above the module table, since returning 1 hands Lua the top value.
    lua_settop(L, table);
    return 1;
}
