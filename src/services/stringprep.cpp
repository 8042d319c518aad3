// icu.stringprep: stringprep profiles, ICU's built-in ones or profile data
// files, and the preparation of ustrings with them.
//
// A profile is a full userdata holding one UStringPrepProfile pointer. Its
// metatable marks it live: close (or __gc) releases the handle and removes the
// metatable, so a released profile is refused everywhere. Upvalues of every
// function: 1 the profile metatable, 2 the ustring metatable, 3 the pool.
#include "frame/openers.h"
#include "services/services.h"

#include <unicode/usprep.h>

namespace {

constexpr const char* profile_registry = "icu.stringprep";
constexpr const char* profile_word = "stringprep profile";

const int profile_mt = lua_upvalueindex(1);
const int ustring_mt = lua_upvalueindex(2);
const int ustring_pool = lua_upvalueindex(3);

// Largest value the profile-type enumeration can hold; ICU refuses the types
// it does not know, and so does openbytype for numbers beyond this range.
constexpr int32_t profile_type_bound = 15;

UStringPrepProfile* check_profile(lua_State* L, int arg) {
    return uw::svc::check_handle<UStringPrepProfile>(L, arg, profile_mt, profile_word);
}

template <class Open>
int open_profile(lua_State* L, Open open) {
    UStringPrepProfile** box = uw::svc::push_handle_box<UStringPrepProfile>(L);
    UErrorCode status = U_ZERO_ERROR;
    UStringPrepProfile* p = open(&status);
    if (U_FAILURE(status)) {
        if (p) usprep_close(p);
        return uw::soft_failure(L, status);
    }
    uw::svc::seal_handle_box(L, box, p, profile_mt);
    return 1;
}

int stringprep_open(lua_State* L) {
    const char* name = luaL_checkstring(L, 2);
    const char* path = luaL_checkstring(L, 1);
    return open_profile(L, [&](UErrorCode* st) { return usprep_open(path, name, st); });
}

int stringprep_openbytype(lua_State* L) {
    int32_t type = uw::to_int32(luaL_checknumber(L, 1));
    if (type < 0 || type > profile_type_bound) return uw::soft_failure(L, U_ILLEGAL_ARGUMENT_ERROR);
    return open_profile(L, [&](UErrorCode* st) {
        return usprep_openByType(static_cast<UStringPrepProfileType>(type), st);
    });
}

// Releases the handle of the profile at arg once and leaves the value
// without metatable.
void release(lua_State* L, int arg, UStringPrepProfile** box) {
    UStringPrepProfile* p = *box;
    *box = nullptr;
    if (p) usprep_close(p);
    uw::svc::drop_metatable(L, arg);
}

int stringprep_close(lua_State* L) {
    check_profile(L, 1);
    release(L, 1, static_cast<UStringPrepProfile**>(lua_touserdata(L, 1)));
    return 0;
}

int stringprep_prepare(lua_State* L) {
    UStringPrepProfile* p = check_profile(L, 1);
    int32_t n;
    const UChar* s = uw::check_ustring(L, 2, ustring_mt, &n);
    int32_t options = static_cast<int32_t>(uw::opt_bits32(L, 3, 0));
    UParseError pe;
    std::memset(&pe, 0, sizeof pe);
    UErrorCode status = uw::sized_call<UChar>(
        L, [&](UChar* dest, int32_t cap, UErrorCode* st) { return usprep_prepare(p, s, n, dest, cap, options, &pe, st); },
        [&](const UChar* out, int32_t m) { uw::svc::push_result(L, out, m, 2, ustring_mt, ustring_pool); });
    if (U_FAILURE(status)) return uw::svc::parse_failure(L, status, pe);
    return 1;
}

// The metamethods are plain functions a script can also reach and call with
// any value through getmetatable, so they test their argument themselves.
int stringprep_gc(lua_State* L) {
    UStringPrepProfile** box;
    uw::svc::check_handle_slot<UStringPrepProfile>(L, 1, profile_registry, profile_word, &box);
    release(L, 1, box);
    return 0;
}

int stringprep_tostring(lua_State* L) {
    UStringPrepProfile* p =
        uw::svc::check_handle_slot<UStringPrepProfile>(L, 1, profile_registry, profile_word, nullptr);
    lua_pushfstring(L, "icu.stringprep profile: %p", static_cast<void*>(p));
    return 1;
}

const luaL_Reg profile_meta[] = {
    {"__gc", stringprep_gc},
    {"__tostring", stringprep_tostring},
    {nullptr, nullptr},
};

const luaL_Reg stringprep_functions[] = {
    {"open", stringprep_open},
    {"openbytype", stringprep_openbytype},
    {"close", stringprep_close},
    {"prepare", stringprep_prepare},
    {nullptr, nullptr},
};

const uw::constant stringprep_constants[] = {
    {"RFC3491_NAMEPREP", USPREP_RFC3491_NAMEPREP},
    {"RFC3530_NFS4_CS_PREP", USPREP_RFC3530_NFS4_CS_PREP},
    {"RFC3530_NFS4_CS_PREP_CI", USPREP_RFC3530_NFS4_CS_PREP_CI},
    {"RFC3530_NFS4_CIS_PREP", USPREP_RFC3530_NFS4_CIS_PREP},
    {"RFC3530_NFS4_MIXED_PREP_PREFIX", USPREP_RFC3530_NFS4_MIXED_PREP_PREFIX},
    {"RFC3530_NFS4_MIXED_PREP_SUFFIX", USPREP_RFC3530_NFS4_MIXED_PREP_SUFFIX},
    {"RFC3722_ISCSI", USPREP_RFC3722_ISCSI},
    {"RFC3920_NODEPREP", USPREP_RFC3920_NODEPREP},
    {"RFC3920_RESOURCEPREP", USPREP_RFC3920_RESOURCEPREP},
    {"RFC4011_MIB", USPREP_RFC4011_MIB},
    {"RFC4013_SASLPREP", USPREP_RFC4013_SASLPREP},
    {"RFC4505_TRACE", USPREP_RFC4505_TRACE},
    {"RFC4518_LDAP", USPREP_RFC4518_LDAP},
    {"RFC4518_LDAP_CI", USPREP_RFC4518_LDAP_CI},
    {"DEFAULT", USPREP_DEFAULT},
    {"ALLOW_UNASSIGNED", USPREP_ALLOW_UNASSIGNED},
    {nullptr, 0},
};

}  // namespace

UW_EXPORT int luaopen_icu_stringprep(lua_State* L) {
    uw::require_ustring(L);
    int umt, pool;
    uw::svc::push_ustring_values(L, &umt, &pool);
    luaL_newmetatable(L, profile_registry);
    int mt = lua_gettop(L);
    luaL_setfuncs(L, profile_meta, 0);
    int table = uw::svc::push_module_table(L, profile_registry);
    const int upvalues[] = {mt, umt, pool};
    uw::set_closures(L, table, stringprep_functions, upvalues, 3);
    lua_pushvalue(L, table);
    lua_setfield(L, mt, "__index");
    uw::set_constants(L, table, stringprep_constants);
    lua_settop(L, table);
    return 1;
}
