// icu.transliterator: ICU transforms (script conversion, accent removal,
// compound ids, rule-based transforms) over text of either type.
//
// A transliterator is a full userdata holding one UTransliterator pointer,
// owned by the value and closed by __gc. Opening a system transform parses
// and links its rules, which costs far more than running it on a short text,
// so `open` keeps the values it made in a cache of the Lua state, per id and
// direction, and hands out the same value again. A transform is not changed by
// running it, so one value serves every caller. The cache is bounded: when it
// is full it is emptied (the values stay alive as long as scripts hold them).
//
// Upvalues of every function: 1 the transliterator metatable, 2 the ustring
// metatable, 3 the ustring pool, 4 the cache, 5 the metatable of the buffers
// long texts are transformed in (gap.h).
#include "frame/handles.h"
#include "frame/openers.h"
#include "frame/text.h"
#include "transliterator/bounds.h"
#include "transliterator/gap.h"
#include "ustring/ustring.h"

#include <new>

#include <unicode/uenum.h>
#include <unicode/ustring.h>
#include <unicode/utrans.h>

namespace {

constexpr const char* trans_registry = "icu.transliterator";
constexpr const char* cache_registry = "icu.transliterator cache";
constexpr const char* trans_word = "transliterator";

const int trans_mt = lua_upvalueindex(1);
const int ustring_mt = lua_upvalueindex(2);
const int ustring_pool = lua_upvalueindex(3);
const int trans_cache = lua_upvalueindex(4);
const int gap_mt = lua_upvalueindex(5);

// Entries of the cache before it is emptied.
constexpr int cache_limit = 64;
// The cache table: [1] forward values by id, [2] reverse values by id,
// [3] the number of entries.
enum { cache_forward = 1, cache_reverse = 2, cache_count = 3 };

UTransliterator* check_trans(lua_State* L, int arg) {
    return uw::svc::check_handle<UTransliterator>(L, arg, trans_mt, trans_word);
}

// Pushes the UTF-16 form of a text argument (see push_units_of).
const UChar* push_units_arg(lua_State* L, int arg, int32_t* n) {
    uw::text t = uw::check_any_text(L, arg, ustring_mt);
    return uw::push_units_of(L, t, n);
}

// Opens a transform into a new value left on the stack; on failure nothing is
// pushed and the status (and parse error) are returned.
UErrorCode open_value(lua_State* L, const UChar* id, int32_t nid, UTransDirection dir,
                      const UChar* rules, int32_t nrules, UParseError* pe) {
    UTransliterator** box = uw::svc::push_handle_box<UTransliterator>(L);
    UErrorCode status = U_ZERO_ERROR;
    UTransliterator* t = utrans_openU(id, nid, dir, rules, nrules, pe, &status);
    if (U_FAILURE(status) || !t) {
        if (t) utrans_close(t);
        lua_pop(L, 1);
        return U_FAILURE(status) ? status : U_INTERNAL_PROGRAM_ERROR;
    }
    uw::svc::seal_handle_box(L, box, t, trans_mt);
    return status;
}

int trans_open(lua_State* L) {
    uw::check_any_text(L, 1, ustring_mt);
    bool reverse = lua_toboolean(L, 2) != 0;
    lua_settop(L, 1);
    // A live value made earlier for this id and direction.
    lua_rawgeti(L, trans_cache, reverse ? cache_reverse : cache_forward);
    int bucket = lua_gettop(L);
    lua_pushvalue(L, 1);
    lua_rawget(L, bucket);
    if (uw::has_type(L, -1, trans_mt) && *static_cast<UTransliterator**>(lua_touserdata(L, -1)))
        return 1;
    lua_pop(L, 1);

    int32_t nid;
    const UChar* id = push_units_arg(L, 1, &nid);
    UParseError pe{};
    UErrorCode status = open_value(L, id, nid, reverse ? UTRANS_REVERSE : UTRANS_FORWARD, nullptr, 0, &pe);
    if (U_FAILURE(status)) return uw::soft_failure(L, status);
    int value = lua_gettop(L);

    lua_rawgeti(L, trans_cache, cache_count);
    lua_Integer count = lua_tointeger(L, -1) + 1;
    lua_pop(L, 1);
    if (count > cache_limit) {
        lua_newtable(L);
        lua_rawseti(L, trans_cache, cache_forward);
        lua_newtable(L);
        lua_rawseti(L, trans_cache, cache_reverse);
        lua_rawgeti(L, trans_cache, reverse ? cache_reverse : cache_forward);
        lua_replace(L, bucket);
        count = 1;
    }
    lua_pushvalue(L, 1);
    lua_pushvalue(L, value);
    lua_rawset(L, bucket);
    lua_pushinteger(L, count);
    lua_rawseti(L, trans_cache, cache_count);
    lua_settop(L, value);
    return 1;
}

int trans_openrules(lua_State* L) {
    uw::check_any_text(L, 1, ustring_mt);
    uw::check_any_text(L, 2, ustring_mt);
    bool reverse = lua_toboolean(L, 3) != 0;
    int32_t nid, nrules;
    const UChar* id = push_units_arg(L, 1, &nid);
    const UChar* rules = push_units_arg(L, 2, &nrules);
    // Rules ICU cannot parse safely, or only in time far beyond their length,
    // are refused before it sees them (bounds.h).
    int32_t entries = uw::translit::table_entries(rules, nrules);
    auto* table = static_cast<uw::translit::variable*>(
        uw::push_scratch(L, sizeof(uw::translit::variable) * static_cast<size_t>(entries)));
    int32_t at = 0;
    uw::translit::rules_check bound = uw::translit::check_rules(rules, nrules, table, entries, &at);
    if (bound != uw::translit::rules_check::ok) {
        lua_pushnil(L);
        lua_pushstring(L, bound == uw::translit::rules_check::too_deep ? "rules nested too deeply" : "rules too large");
        lua_pushinteger(L, 0);
        lua_pushinteger(L, at);
        return 4;
    }
    lua_pop(L, 1);
    UParseError pe{};
    UErrorCode status =
        open_value(L, id, nid, reverse ? UTRANS_REVERSE : UTRANS_FORWARD, rules, nrules, &pe);
    if (U_FAILURE(status)) return uw::svc::parse_failure(L, status, pe);
    return 1;
}

// ICU's C handle of a transform is its C++ object (utrans_openU returns the
// Transliterator it made); the buffer of long texts needs the C++ interface.
const icu::Transliterator& as_transliterator(const UTransliterator* t) {
    return *reinterpret_cast<const icu::Transliterator*>(t);
}

// Every text is transformed in a gap buffer (gap.h), which keeps the cost
// linear and the growth of the text bounded. It lives in a userdata whose
// __gc releases it, so that an error raised while it is on the stack leaks
// nothing.
int gap_gc(lua_State* L) {
    auto* g = static_cast<uw::translit::gap_text*>(lua_touserdata(L, 1));
    if (g) g->~gap_text();
    return 0;
}

int transform_text(lua_State* L, const UTransliterator* tr, const uw::text& t) {
    int32_t n;
    const UChar* units = uw::push_units_of(L, t, &n);
    void* block = lua_newuserdata(L, sizeof(uw::translit::gap_text));
    auto* g = new (block) uw::translit::gap_text();
    lua_pushvalue(L, gap_mt);
    lua_setmetatable(L, -2);
    UErrorCode status = U_MEMORY_ALLOCATION_ERROR;
    if (g->load(units, n, n / 2 + 16)) status = g->transliterate(as_transliterator(tr));
    if (U_FAILURE(status)) {
        g->release();
        uw::hard_failure(L, status);
    }
    int32_t len;
    const UChar* out = g->contents(&len);
    uw::push_text(L, t, out, len, ustring_mt, ustring_pool);
    g->release();
    return 1;
}

int trans_transliterate(lua_State* L) {
    UTransliterator* tr = check_trans(L, 1);
    uw::text t = uw::check_any_text(L, 2, ustring_mt);
    lua_settop(L, 2);
    return transform_text(L, tr, t);
}

int trans_id(lua_State* L) {
    UTransliterator* tr = check_trans(L, 1);
    int32_t n = 0;
    const UChar* id = utrans_getUnicodeID(tr, &n);
    uw::push_utf8(L, id, n);
    return 1;
}

// Copies the ids of ICU's transform registry into dest (each ended by a zero
// byte) while they fit in cap bytes; returns the bytes they need in all and
// their number in *count.
size_t copy_ids(char* dest, size_t cap, int32_t* count, UErrorCode* status) {
    *count = 0;
    UEnumeration* e = utrans_openIDs(status);
    if (U_FAILURE(*status)) return 0;
    size_t need = 0;
    const char* s;
    int32_t n;
    while ((s = uenum_next(e, &n, status)) && U_SUCCESS(*status)) {
        size_t m = static_cast<size_t>(n) + 1;
        if (dest && need + m <= cap) {
            std::memcpy(dest + need, s, static_cast<size_t>(n));
            dest[need + static_cast<size_t>(n)] = '\0';
            ++*count;
        }
        need += m;
    }
    uenum_close(e);
    return need;
}

int trans_ids(lua_State* L) {
    // Measured first, then copied into memory from Lua, so that no Lua
    // allocation happens while the enumeration is open.
    int32_t count;
    UErrorCode status = U_ZERO_ERROR;
    size_t need = copy_ids(nullptr, 0, &count, &status);
    if (U_FAILURE(status)) uw::hard_failure(L, status);
    char* ids = static_cast<char*>(uw::push_scratch(L, need));
    status = U_ZERO_ERROR;
    copy_ids(ids, need, &count, &status);
    if (U_FAILURE(status)) uw::hard_failure(L, status);
    lua_createtable(L, count, 0);
    const char* p = ids;
    for (int32_t i = 1; i <= count; ++i) {
        size_t n = std::strlen(p);
        lua_pushlstring(L, p, n);
        lua_rawseti(L, -2, i);
        p += n + 1;
    }
    return 1;
}

// The metamethods __gc and __tostring are plain functions a script can also
// reach through getmetatable, so they test their argument themselves. A
// closed value keeps its metatable with a null handle: a second __gc finds
// nothing to close, and every function refuses the value.
int trans_gc(lua_State* L) {
    UTransliterator** box;
    UTransliterator* t =
        uw::svc::check_handle_slot<UTransliterator>(L, 1, trans_registry, trans_word, &box);
    if (t) {
        *box = nullptr;
        utrans_close(t);
    }
    return 0;
}

int trans_tostring(lua_State* L) {
    UTransliterator* t =
        uw::svc::check_handle_slot<UTransliterator>(L, 1, trans_registry, trans_word, nullptr);
    if (t)
        lua_pushfstring(L, "icu.transliterator: %p", static_cast<void*>(t));
    else
        lua_pushliteral(L, "icu.transliterator (closed)");
    return 1;
}

const luaL_Reg trans_meta[] = {
    {"__gc", trans_gc},
    {"__tostring", trans_tostring},
    {nullptr, nullptr},
};

// Metamethods that need the upvalues.
const luaL_Reg trans_meta_closures[] = {
    {"__call", trans_transliterate},
    {nullptr, nullptr},
};

const luaL_Reg trans_functions[] = {
    {"open", trans_open},
    {"openrules", trans_openrules},
    {"transliterate", trans_transliterate},
    {"id", trans_id},
    {"ids", trans_ids},
    {nullptr, nullptr},
};

}  // namespace

UW_EXPORT int luaopen_icu_transliterator(lua_State* L) {
    uw::require_ustring(L);
    luaL_newmetatable(L, trans_registry);
    int mt = lua_gettop(L);
    luaL_setfuncs(L, trans_meta, 0);
    int umt, pool;
    uw::svc::push_ustring_values(L, &umt, &pool);
    lua_getfield(L, LUA_REGISTRYINDEX, cache_registry);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_createtable(L, 3, 0);
        lua_newtable(L);
        lua_rawseti(L, -2, cache_forward);
        lua_newtable(L);
        lua_rawseti(L, -2, cache_reverse);
        lua_pushinteger(L, 0);
        lua_rawseti(L, -2, cache_count);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, cache_registry);
    }
    int cache = lua_gettop(L);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, gap_gc);
    lua_setfield(L, -2, "__gc");
    int gaps = lua_gettop(L);
    int table = uw::svc::push_module_table(L, trans_registry);
    const int upvalues[] = {mt, umt, pool, cache, gaps};
    uw::set_closures(L, table, trans_functions, upvalues, 5);
    uw::set_closures(L, mt, trans_meta_closures, upvalues, 5);
    lua_pushvalue(L, table);
    lua_setfield(L, mt, "__index");
    lua_settop(L, table);
    return 1;
}
