// icu.collator: locale-aware comparison of ustrings.
//
// A collator is a full userdata holding one UCollator pointer, owned by the
// value and closed by __gc. Upvalues of every function: 1 the collator
// metatable, 2 the ustring metatable, 3 the ustring pool.
#include "frame/openers.h"
#include "services/services.h"

#include <unicode/ucol.h>

namespace {

constexpr const char* collator_registry = "icu.collator";
constexpr const char* collator_word = "collator";

const int collator_mt = lua_upvalueindex(1);
const int ustring_mt = lua_upvalueindex(2);

UCollator* check_collator(lua_State* L, int arg) {
    return uw::svc::check_handle<UCollator>(L, arg, collator_mt, collator_word);
}

int collator_open(lua_State* L) {
    const char* locale = luaL_checkstring(L, 1);
    UCollator** box = uw::svc::push_handle_box<UCollator>(L);
    UErrorCode status = U_ZERO_ERROR;
    UCollator* c = ucol_open(locale, &status);
    if (U_FAILURE(status)) {
        if (c) ucol_close(c);
        return uw::soft_failure(L, status);
    }
    uw::svc::seal_handle_box(L, box, c, collator_mt);
    return 1;
}

// The three comparisons read the collator and both ustrings in argument order.
template <class Compare>
int compare_with(lua_State* L, Compare compare) {
    UCollator* c = check_collator(L, 1);
    int32_t na, nb;
    const UChar* a = uw::check_ustring(L, 2, ustring_mt, &na);
    const UChar* b = uw::check_ustring(L, 3, ustring_mt, &nb);
    lua_pushboolean(L, compare(c, a, na, b, nb));
    return 1;
}

int collator_equals(lua_State* L) {
    return compare_with(L, [](UCollator* c, const UChar* a, int32_t na, const UChar* b, int32_t nb) {
        return ucol_equal(c, a, na, b, nb) != 0;
    });
}

int collator_lessthan(lua_State* L) {
    return compare_with(L, [](UCollator* c, const UChar* a, int32_t na, const UChar* b, int32_t nb) {
        return !ucol_greaterOrEqual(c, a, na, b, nb);
    });
}

int collator_lessorequal(lua_State* L) {
    return compare_with(L, [](UCollator* c, const UChar* a, int32_t na, const UChar* b, int32_t nb) {
        return !ucol_greater(c, a, na, b, nb);
    });
}

int collator_strength(lua_State* L) {
    UCollator* c = check_collator(L, 1);
    if (lua_gettop(L) == 1) {
        lua_pushinteger(L, ucol_getStrength(c));
        return 1;
    }
    int32_t n = uw::to_int32(luaL_checknumber(L, 2));
    // ICU ignores strengths it does not know. Values beyond the range of its
    // strength enumeration are not even converted to it (that conversion would
    // be undefined); they are ignored here just the same.
    if (n >= UCOL_DEFAULT && n <= UCOL_STRENGTH_LIMIT)
        ucol_setStrength(c, static_cast<UCollationStrength>(n));
    lua_settop(L, 1);
    return 1;
}

// The metamethods are plain functions a script can also reach and call with
// any value through getmetatable, so they test their argument themselves.
int collator_gc(lua_State* L) {
    UCollator** box;
    UCollator* c = uw::svc::check_handle_slot<UCollator>(L, 1, collator_registry, collator_word, &box);
    if (c) {
        *box = nullptr;
        ucol_close(c);
    }
    uw::svc::drop_metatable(L, 1);
    return 0;
}

int collator_tostring(lua_State* L) {
    UCollator* c = uw::svc::check_handle_slot<UCollator>(L, 1, collator_registry, collator_word, nullptr);
    lua_pushfstring(L, "icu.collator: %p", static_cast<void*>(c));
    return 1;
}

const luaL_Reg collator_meta[] = {
    {"__gc", collator_gc},
    {"__tostring", collator_tostring},
    {nullptr, nullptr},
};

const luaL_Reg collator_functions[] = {
    {"open", collator_open},
    {"equals", collator_equals},
    {"lessthan", collator_lessthan},
    {"lessorequal", collator_lessorequal},
    {"strength", collator_strength},
    {nullptr, nullptr},
};

const uw::constant collator_constants[] = {
    {"EQUAL", UCOL_EQUAL},
    {"GREATER", UCOL_GREATER},
    {"LESS", UCOL_LESS},
    {"DEFAULT", UCOL_DEFAULT},
    {"PRIMARY", UCOL_PRIMARY},
    {"SECONDARY", UCOL_SECONDARY},
    {"TERTIARY", UCOL_TERTIARY},
    {"DEFAULT_STRENGTH", UCOL_DEFAULT_STRENGTH},
    {"CE_STRENGTH_LIMIT", UCOL_CE_STRENGTH_LIMIT},
    {"QUATERNARY", UCOL_QUATERNARY},
    {"IDENTICAL", UCOL_IDENTICAL},
    {"STRENGTH_LIMIT", UCOL_STRENGTH_LIMIT},
    {"OFF", UCOL_OFF},
    {"ON", UCOL_ON},
    {"SHIFTED", UCOL_SHIFTED},
    {"NON_IGNORABLE", UCOL_NON_IGNORABLE},
    {"LOWER_FIRST", UCOL_LOWER_FIRST},
    {"UPPER_FIRST", UCOL_UPPER_FIRST},
    {"FRENCH_COLLATION", UCOL_FRENCH_COLLATION},
    {"ALTERNATE_HANDLING", UCOL_ALTERNATE_HANDLING},
    {"CASE_FIRST", UCOL_CASE_FIRST},
    {"CASE_LEVEL", UCOL_CASE_LEVEL},
    {"NORMALIZATION_MODE", UCOL_NORMALIZATION_MODE},
    {"DECOMPOSITION_MODE", UCOL_DECOMPOSITION_MODE},
    {"STRENGTH", UCOL_STRENGTH},
    {"HIRAGANA_QUATERNARY_MODE", UCOL_STRENGTH + 1},  // a retired attribute, kept as published
    {"NUMERIC_COLLATION", UCOL_NUMERIC_COLLATION},
    {"TAILORING_ONLY", UCOL_TAILORING_ONLY},
    {"FULL_RULES", UCOL_FULL_RULES},
    {"BOUND_LOWER", UCOL_BOUND_LOWER},
    {"BOUND_UPPER", UCOL_BOUND_UPPER},
    {"BOUND_UPPER_LONG", UCOL_BOUND_UPPER_LONG},
    {nullptr, 0},
};

}  // namespace

UW_EXPORT int luaopen_icu_collator(lua_State* L) {
    uw::require_ustring(L);
    luaL_newmetatable(L, collator_registry);
    int mt = lua_gettop(L);
    luaL_setfuncs(L, collator_meta, 0);
    int umt, pool;
    uw::svc::push_ustring_values(L, &umt, &pool);
    int table = uw::svc::push_module_table(L, collator_registry);
    const int upvalues[] = {mt, umt, pool};
    uw::set_closures(L, table, collator_functions, upvalues, 3);
    uw::set_constants(L, table, collator_constants);
    lua_pushvalue(L, table);
    lua_setfield(L, mt, "__index");
    lua_settop(L, table);
    return 1;
}
