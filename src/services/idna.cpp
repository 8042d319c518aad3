// icu.idna: internationalized domain names after RFC 3490, through ICU's
// original IDNA interface. Upvalues of every function: 1 the ustring
// metatable, 2 the ustring pool.
#include "frame/openers.h"
#include "services/legacy.h"
#include "services/services.h"

namespace {

const int ustring_mt = lua_upvalueindex(1);
const int ustring_pool = lua_upvalueindex(2);

// A conversion of a label or name: on failure nil, the ICU error name, and the
// line and offset ICU left in the parse-error record.
int convert_with(lua_State* L, uw::legacy::idna_conversion convert) {
    int32_t n;
    const UChar* s = uw::check_ustring(L, 1, ustring_mt, &n);
    int32_t options = static_cast<int32_t>(uw::opt_bits32(L, 2, 0));
    UParseError pe;
    std::memset(&pe, 0, sizeof pe);
    UErrorCode status = uw::sized_call<UChar>(
        L, [&](UChar* dest, int32_t cap, UErrorCode* st) { return convert(s, n, dest, cap, options, &pe, st); },
        [&](const UChar* out, int32_t m) { uw::svc::push_result(L, out, m, 1, ustring_mt, ustring_pool); });
    if (U_FAILURE(status)) return uw::svc::parse_failure(L, status, pe);
    return 1;
}

int idna_toascii(lua_State* L) { return convert_with(L, uw::legacy::to_ascii()); }
int idna_tounicode(lua_State* L) { return convert_with(L, uw::legacy::to_unicode()); }
int idna_idntoascii(lua_State* L) { return convert_with(L, uw::legacy::idn_to_ascii()); }
int idna_idntounicode(lua_State* L) { return convert_with(L, uw::legacy::idn_to_unicode()); }

template <class Test>
int compare_with(lua_State* L, Test test) {
    int32_t na, nb;
    const UChar* a = uw::check_ustring(L, 1, ustring_mt, &na);
    const UChar* b = uw::check_ustring(L, 2, ustring_mt, &nb);
    int32_t options = static_cast<int32_t>(uw::opt_bits32(L, 3, 0));
    UErrorCode status = U_ZERO_ERROR;
    int32_t r = uw::legacy::idna_compare(a, na, b, nb, options, &status);
    lua_pushboolean(L, test(r));
    if (U_FAILURE(status)) uw::hard_failure(L, status);
    return 1;
}

int idna_lessthan(lua_State* L) {
    return compare_with(L, [](int32_t r) { return r < 0; });
}

int idna_equals(lua_State* L) {
    return compare_with(L, [](int32_t r) { return r == 0; });
}

int idna_lessorequal(lua_State* L) {
    return compare_with(L, [](int32_t r) { return r <= 0; });
}

const luaL_Reg idna_functions[] = {
    {"toascii", idna_toascii},
    {"tounicode", idna_tounicode},
    {"idntoascii", idna_idntoascii},
    {"idntounicode", idna_idntounicode},
    {"lessthan", idna_lessthan},
    {"equals", idna_equals},
    {"lessorequal", idna_lessorequal},
    {nullptr, nullptr},
};

const uw::constant idna_constants[] = {
    {"DEFAULT", UIDNA_DEFAULT},
    {"ALLOW_UNASSIGNED", UIDNA_ALLOW_UNASSIGNED},
    {"USE_STD3_RULES", UIDNA_USE_STD3_RULES},
    {nullptr, 0},
};

}  // namespace

UW_EXPORT int luaopen_icu_idna(lua_State* L) {
    uw::require_ustring(L);
    int umt, pool;
    uw::svc::push_ustring_values(L, &umt, &pool);
    int table = uw::svc::push_module_table(L, "icu.idna");
    const int upvalues[] = {umt, pool};
    uw::set_closures(L, table, idna_functions, upvalues, 2);
    uw::set_constants(L, table, idna_constants);
    lua_settop(L, table);
    return 1;
}
