// Pieces shared by the functions of more.h: the closing of their cached
// handles, times, zones and parts.
#include "locale/more.h"

#include <unicode/ucal.h>
#include <unicode/udat.h>
#include <unicode/udatpg.h>
#include <unicode/udateintervalformat.h>
#include <unicode/uldnames.h>
#include <unicode/ustring.h>

#include <cmath>
#include <cstdlib>

namespace uw::loc {

// Releases cached handles by kind, checks time and zone arguments coming from Lua, and turns words
// and formatted text into Lua results. The kind byte alone decides how a pointer is closed, so it
// must match the call that made the handle: ICU objects go to their own ICU closer, plain blocks
// to free, and an unlisted kind is left alone. The argument checks raise Lua errors, while the
// push functions each leave one value on the stack.
void close_more(uint8_t k, void* h) {
    switch (k) {
        case kind_message: close_message(h); break;
        case kind_interval: udtitvfmt_close(static_cast<UDateIntervalFormat*>(h)); break;
        case kind_range: close_range(h); break;
        case kind_duration: close_duration(h); break;
        case kind_names: uldn_close(static_cast<ULocaleDisplayNames*>(h)); break;
        case kind_facts: std::free(h); break;
        case kind_calendar: ucal_close(static_cast<UCalendar*>(h)); break;
        case kind_zonename: udat_close(static_cast<UDateFormat*>(h)); break;
        case kind_zonelist: std::free(h); break;
        case kind_nameop: std::free(h); break;
        default: break;
    }
}

double check_time(lua_State* L, int arg) {
    double t = luaL_checknumber(L, arg);
    // Written as a negated range test because NaN fails both comparisons and so lands in the error
    // too. The limit is 100,000,000 days * 86,400 s.
    if (!(t >= -8.64e12 && t <= 8.64e12)) luaL_argerror(L, arg, "time out of range");
    return t * 1000.0;
}

bool check_zone(lua_State* L, int arg, zone_name* z) {
    if (lua_isnoneornil(L, arg)) return false;
    if (!read_name(L, arg, &z->n)) luaL_argerror(L, arg, "unknown time zone");
    u_charsToUChars(z->n.s, z->units, z->n.len);
    UChar canonical[name_capacity];
    UBool system = false;
    UErrorCode st = U_ZERO_ERROR;
    // Called only for its status: the canonical name is dropped, and z keeps the name as it was
    // read.
    ucal_getCanonicalTimeZoneID(z->units, z->n.len, canonical, name_capacity, &system, &st);
    if (U_FAILURE(st)) luaL_argerror(L, arg, "unknown time zone");
    return true;
}

void push_word(lua_State* L, const char* w, bool ustring) {
    size_t n = std::strlen(w);
    if (!ustring) {
        lua_pushlstring(L, w, n);
        return;
    }
    UChar units[64];
    // Going through unsigned char keeps a byte above 127 from being sign-extended into a wrong
    // unit.
    for (size_t i = 0; i < n && i < 64; ++i) units[i] = static_cast<UChar>(static_cast<unsigned char>(w[i]));
    push_units(L, units, n < 64 ? n : 64, ustring_mt, ustring_pool);
}

void push_parts(lua_State* L, const UChar* u, const uint8_t* ids, int32_t n, const char* const types[],
                bool ustring) {
    int32_t count = 0;
    // Counts runs, not distinct types, to size the array: ids 0 0 3 3 0 give 3 parts.
    for (int32_t i = 0; i < n; ++i)
        if (i == 0 || ids[i] != ids[i - 1]) ++count;
    // The keys and the type names (always Lua strings) are pushed once,
    // below the result.
    luaL_checkstack(L, 40, "too many part types");
    lua_pushliteral(L, "type");
    int type_key = lua_gettop(L);
    lua_pushliteral(L, "value");
    int pushed[256] = {};  // 1 + the stack slot of a type name, or 0
    lua_createtable(L, count, 0);
    int result = lua_gettop(L);
    int32_t part = 0;
    for (int32_t i = 0; i < n;) {
        int32_t j = i + 1;
        while (j < n && ids[j] == ids[i]) ++j;
        lua_createtable(L, 0, 2);
        lua_pushvalue(L, type_key);
        // Lua stack indexes start at 1, so 0 can mean that this type's name is not on the stack
        // yet.
        if (!pushed[ids[i]]) {
            lua_pushstring(L, types[ids[i]]);
            lua_pushvalue(L, -1);
            // With "type" at slot 1, "value" at 2 and the result at 3, the first name takes slot 3
            // and the result moves to 4. Names already stored stay where they are, so their saved
            // indexes remain valid; the part table and its key also move up, but are reached from
            // the top.
            lua_insert(L, result);  // below the result, with the other names
            ++result;
            pushed[ids[i]] = result - 1;
        } else {
            lua_pushvalue(L, pushed[ids[i]]);
        }
        lua_rawset(L, -3);
        lua_pushvalue(L, type_key + 1);
        text like{nullptr, nullptr, 0, ustring};
        push_result(L, like, u + i, j - i);
        lua_rawset(L, -3);
        lua_rawseti(L, result, ++part);
        i = j;
    }
    // Only the result stays.
    lua_replace(L, type_key);
    // The result now sits in the slot of "type", so this cut drops "value" and the names above it.
    lua_settop(L, type_key);
}

}  // namespace uw::loc
