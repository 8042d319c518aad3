// icu.spoof: ICU's spoof checker (UTS #39): skeletons, confusable pairs and
// the identifier checks with a restriction level.
//
// One checker per Lua state does all the work. It lives in a userdata of its
// own (registry "icu.spoof checker", its __gc closes the checker), made when
// the module is opened; ICU opens the checker at the first call that needs it.
// `check` sets the restriction level it is given before each check.
//
// Upvalues of every function: 1 the ustring metatable, 2 the ustring pool,
// 3 the checker userdata.
#include "frame/handles.h"
#include "frame/openers.h"
#include "frame/text.h"
#include "services/marks.h"
#include "ustring/ustring.h"

#include <unicode/uspoof.h>
#include <unicode/ustring.h>

#include <cstdio>

namespace {

constexpr const char* checker_registry = "icu.spoof checker";

const int ustring_mt = lua_upvalueindex(1);
const int ustring_pool = lua_upvalueindex(2);
const int checker_box = lua_upvalueindex(3);

// The state's checker, opened on first use. Raises the ICU error name when
// ICU cannot open one.
USpoofChecker* checker(lua_State* L) {
    USpoofChecker** box = static_cast<USpoofChecker**>(lua_touserdata(L, checker_box));
    if (!*box) {
        UErrorCode status = U_ZERO_ERROR;
        USpoofChecker* sc = uspoof_open(&status);
        if (U_FAILURE(status)) {
            if (sc) uspoof_close(sc);
            uw::hard_failure(L, status);
        }
        *box = sc;
    }
    return *box;
}

namespace marks = uw::svc::marks;

// Long runs of combining marks. The skeleton and the checks start from the
// text's canonical decomposition (NFD), which ICU makes by reordering marks in
// quadratic time. A text with a long run goes to ICU's UTF-16 functions with
// the run put in order beforehand, moving only marks without a decomposition
// (marks.h): the same characters, the same NFD, the same results.
// The UTF-16 text to hand to ICU in place of t when it has a long run (pushed
// on the stack with whatever it needs), or null when t goes as it is.
const UChar* ordered_units(lua_State* L, const uw::text& t, int32_t* n) {
    if (t.is_ustring() ? !marks::has_long_run(t.units, t.len) : t.len < marks::long_run) return nullptr;
    const UChar* u = uw::push_units_of(L, t, n);
    bool pushed;
    const UChar* o = marks::ordered_undecomposed(L, u, *n, n, &pushed);
    if (!pushed) {
        lua_pop(L, 1);
        return nullptr;
    }
    return o;
}

// ICU's UTF-8 entry points refuse ill-formed UTF-8 (U_INVALID_CHAR_FOUND);
// such text is read as UTF-16 with U+FFFD in place of each ill-formed
// sequence, as every text function of the library reads it.
bool refused_utf8(UErrorCode status) { return status == U_INVALID_CHAR_FOUND; }

int spoof_skeleton(lua_State* L) {
    uw::text t = uw::check_any_text(L, 1, ustring_mt);
    USpoofChecker* sc = checker(L);
    lua_settop(L, 1);
    int32_t on;
    const UChar* ou = ordered_units(L, t, &on);
    if (ou) {
        UErrorCode st = uw::sized_call<UChar>(
            L,
            [&](UChar* dest, int32_t cap, UErrorCode* e) { return uspoof_getSkeleton(sc, 0, ou, on, dest, cap, e); },
            [&](const UChar* out, int32_t m) { uw::push_text(L, t, out, m, ustring_mt, ustring_pool); });
        if (U_FAILURE(st)) uw::hard_failure(L, st);
        return 1;
    }
    UErrorCode status = U_INVALID_CHAR_FOUND;
    if (!t.is_ustring()) {
        status = uw::sized_call<char>(
            L,
            [&](char* dest, int32_t cap, UErrorCode* st) {
                return uspoof_getSkeletonUTF8(sc, 0, t.bytes, t.len, dest, cap, st);
            },
            [&](const char* out, int32_t n) { lua_pushlstring(L, out, static_cast<size_t>(n)); });
    }
    if (refused_utf8(status)) {
        int32_t n;
        const UChar* u = uw::push_units_of(L, t, &n);
        int base = lua_gettop(L);
        status = uw::sized_call<UChar>(
            L,
            [&](UChar* dest, int32_t cap, UErrorCode* st) {
                return uspoof_getSkeleton(sc, 0, u, n, dest, cap, st);
            },
            [&](const UChar* out, int32_t m) { uw::push_text(L, t, out, m, ustring_mt, ustring_pool); });
        if (U_SUCCESS(status)) lua_remove(L, base);
    }
    if (U_FAILURE(status)) uw::hard_failure(L, status);
    return 1;
}

int spoof_confusable(lua_State* L) {
    uw::text a = uw::check_any_text(L, 1, ustring_mt);
    uw::text b = uw::check_any_text(L, 2, ustring_mt);
    USpoofChecker* sc = checker(L);
    lua_settop(L, 2);
    UErrorCode status = U_INVALID_CHAR_FOUND;
    int32_t result = 0;
    // Two skeletons compared: texts with long runs go in order (see above).
    int32_t na, nb;
    const UChar* oa = ordered_units(L, a, &na);
    const UChar* ob = ordered_units(L, b, &nb);
    if (oa || ob) {
        if (!oa) oa = uw::push_units_of(L, a, &na);
        if (!ob) ob = uw::push_units_of(L, b, &nb);
        status = U_ZERO_ERROR;
        result = uspoof_areConfusable(sc, oa, na, ob, nb, &status);
    } else if (!a.is_ustring() && !b.is_ustring()) {
        status = U_ZERO_ERROR;
        result = uspoof_areConfusableUTF8(sc, a.bytes, a.len, b.bytes, b.len, &status);
    }
    if (refused_utf8(status)) {
        const UChar* ua = uw::push_units_of(L, a, &na);
        const UChar* ub = uw::push_units_of(L, b, &nb);
        status = U_ZERO_ERROR;
        result = uspoof_areConfusable(sc, ua, na, ub, nb, &status);
    }
    if (U_FAILURE(status)) uw::hard_failure(L, status);
    lua_pushboolean(L, result != 0);
    return 1;
}

const char* const level_names[] = {"ascii",    "single",  "high", "moderate", "minimal",
                                   "unrestrictive", nullptr};
const URestrictionLevel level_values[] = {
    USPOOF_ASCII,
    USPOOF_SINGLE_SCRIPT_RESTRICTIVE,
    USPOOF_HIGHLY_RESTRICTIVE,
    USPOOF_MODERATELY_RESTRICTIVE,
    USPOOF_MINIMALLY_RESTRICTIVE,
    USPOOF_UNRESTRICTIVE,
};

// The names of ICU's checks, in bit order.
const uw::constant check_names[] = {
    {"SINGLE_SCRIPT_CONFUSABLE", USPOOF_SINGLE_SCRIPT_CONFUSABLE},
    {"MIXED_SCRIPT_CONFUSABLE", USPOOF_MIXED_SCRIPT_CONFUSABLE},
    {"WHOLE_SCRIPT_CONFUSABLE", USPOOF_WHOLE_SCRIPT_CONFUSABLE},
    {"ANY_CASE", USPOOF_ANY_CASE},
    {"RESTRICTION_LEVEL", USPOOF_RESTRICTION_LEVEL},
    {"INVISIBLE", USPOOF_INVISIBLE},
    {"CHAR_LIMIT", USPOOF_CHAR_LIMIT},
    {"MIXED_NUMBERS", USPOOF_MIXED_NUMBERS},
    {"HIDDEN_OVERLAY", USPOOF_HIDDEN_OVERLAY},
    {nullptr, 0},
};

int spoof_check(lua_State* L) {
    uw::text t = uw::check_any_text(L, 1, ustring_mt);
    int level = luaL_checkoption(L, 2, "high", level_names);
    USpoofChecker* sc = checker(L);
    uspoof_setRestrictionLevel(sc, level_values[level]);
    lua_settop(L, 2);
    int32_t on;
    const UChar* ou = ordered_units(L, t, &on);
    UErrorCode status = U_INVALID_CHAR_FOUND;
    int32_t result = 0;
    if (ou) {
        status = U_ZERO_ERROR;
        result = uspoof_check2(sc, ou, on, nullptr, &status);
    } else if (!t.is_ustring()) {
        status = U_ZERO_ERROR;
        result = uspoof_check2UTF8(sc, t.bytes, t.len, nullptr, &status);
    }
    if (refused_utf8(status)) {
        int32_t n;
        const UChar* u = uw::push_units_of(L, t, &n);
        status = U_ZERO_ERROR;
        result = uspoof_check2(sc, u, n, nullptr, &status);
    }
    if (U_FAILURE(status)) uw::hard_failure(L, status);
    result &= USPOOF_ALL_CHECKS;
    if (result == 0) {
        lua_pushboolean(L, 1);
        return 1;
    }
    char names[256];
    size_t len = 0;
    int32_t named = 0;
    for (const uw::constant* c = check_names; c->name; ++c) {
        if (!(result & c->value)) continue;
        named |= c->value;
        size_t n = std::strlen(c->name);
        if (len) names[len++] = ',';
        std::memcpy(names + len, c->name, n);
        len += n;
    }
    // Bits of checks added to ICU after this list was written.
    for (int32_t bit = 1; bit <= USPOOF_ALL_CHECKS; bit <<= 1) {
        if ((result & bit) && !(named & bit)) {
            if (len) names[len++] = ',';
            len += static_cast<size_t>(std::snprintf(names + len, sizeof names - len, "%d", bit));
        }
    }
    lua_pushboolean(L, 0);
    lua_pushlstring(L, names, len);
    return 2;
}

// The checker's userdata is the one value in the registry under
// checker_registry; its metatable is hidden from getmetatable, and __gc
// closes nothing but that value's checker.
int checker_gc(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, checker_registry);
    bool ours = lua_type(L, 1) == LUA_TUSERDATA && lua_rawequal(L, 1, -1);
    lua_pop(L, 1);
    if (!ours) return 0;
    USpoofChecker** box = static_cast<USpoofChecker**>(lua_touserdata(L, 1));
    if (*box) {
        uspoof_close(*box);
        *box = nullptr;
    }
    return 0;
}

const luaL_Reg spoof_functions[] = {
    {"skeleton", spoof_skeleton},
    {"confusable", spoof_confusable},
    {"check", spoof_check},
    {nullptr, nullptr},
};

}  // namespace

UW_EXPORT int luaopen_icu_spoof(lua_State* L) {
    uw::require_ustring(L);
    int umt, pool;
    uw::svc::push_ustring_values(L, &umt, &pool);
    lua_getfield(L, LUA_REGISTRYINDEX, checker_registry);
    if (lua_type(L, -1) != LUA_TUSERDATA) {
        lua_pop(L, 1);
        uw::svc::push_handle_box<USpoofChecker>(L);
        lua_createtable(L, 0, 2);
        lua_pushcfunction(L, checker_gc);
        lua_setfield(L, -2, "__gc");
        lua_pushliteral(L, "icu.spoof");
        lua_setfield(L, -2, "__metatable");
        lua_setmetatable(L, -2);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, checker_registry);
    }
    int box = lua_gettop(L);
    int table = uw::svc::push_module_table(L, "icu.spoof");
    const int upvalues[] = {umt, pool, box};
    uw::set_closures(L, table, spoof_functions, upvalues, 3);
    lua_settop(L, table);
    return 1;
}
