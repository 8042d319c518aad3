// icu.idna: internationalized domain names, after RFC 3490 through ICU's
// original IDNA interface, and after UTS #46 through ICU's UIDNA handles.
// Upvalues of every function: 1 the ustring metatable, 2 the ustring pool;
// the UTS #46 functions have a third, the state's table of UIDNA handles.
#include "frame/handles.h"
#include "frame/legacy.h"
#include "frame/openers.h"
#include "frame/text.h"
#include "services/marks.h"
#include "services/uts46.h"
#include "ustring/ustring.h"

#include <unicode/uidna.h>
#include <unicode/usprep.h>

#include <cstdio>

namespace {

const int ustring_mt = lua_upvalueindex(1);
const int ustring_pool = lua_upvalueindex(2);
const int uts46_cache = lua_upvalueindex(3);

constexpr const char* uts46_registry = "icu.idna uts46";

namespace marks = uw::svc::marks;

// Long runs of combining marks. ICU prepares every label with nameprep,
// whose normalization reorders marks in quadratic time: the text ICU gets
// has them in order already where that is certain to change nothing (see
// marks.h), and where ICU's answer is known without preparing, it is given
// at once.
//
// The nameprep profile for that is opened once per state, in a userdata of
// the registry that closes it when the state closes.
constexpr const char* nameprep_registry = "icu.idna nameprep";

int nameprep_gc(lua_State* L) {
    auto** box = static_cast<UStringPrepProfile**>(lua_touserdata(L, 1));
    if (box && *box) {
        usprep_close(*box);
        *box = nullptr;
    }
    return 0;
}

void open_nameprep(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, nameprep_registry);
    bool present = lua_type(L, -1) == LUA_TUSERDATA;
    lua_pop(L, 1);
    if (present) return;
    auto** box = static_cast<UStringPrepProfile**>(lua_newuserdata(L, sizeof(UStringPrepProfile*)));
    *box = nullptr;
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, nameprep_gc);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_setfield(L, LUA_REGISTRYINDEX, nameprep_registry);
    UErrorCode st = U_ZERO_ERROR;
    UStringPrepProfile* p = usprep_openByType(USPREP_RFC3491_NAMEPREP, &st);
    if (U_FAILURE(st)) {
        if (p) usprep_close(p);
        p = nullptr;
    }
    *box = p;  // the box is already kept by the registry: nothing can fail in between
}

const UChar* ordered_for_nameprep(lua_State* L, const UChar* s, int32_t n, int32_t options) {
    if (!marks::has_long_run(s, n)) return s;
    lua_getfield(L, LUA_REGISTRYINDEX, nameprep_registry);
    auto** box = static_cast<UStringPrepProfile**>(lua_touserdata(L, -1));
    const UStringPrepProfile* nameprep = box ? *box : nullptr;
    bool pushed;
    return marks::ordered_for_profile(L, nameprep, options & UIDNA_ALLOW_UNASSIGNED, s, n, &pushed);
}

enum class conversion { to_ascii, to_unicode, idn_to_ascii, idn_to_unicode };

// Labels are separated by these full stops.
bool label_separator(UChar u) { return u == 0x002E || u == 0x3002 || u == 0xFF0E || u == 0xFF61; }

// A conversion of a label or name: on failure nil, the ICU error name, and the
// line and offset ICU left in the parse-error record.
int convert_with(lua_State* L, uw::legacy::idna_conversion convert, conversion kind) {
    int32_t n;
    const UChar* s = uw::check_ustring(L, 1, ustring_mt, &n);
    int32_t options = static_cast<int32_t>(uw::opt_bits32(L, 2, 0));
    lua_settop(L, 2);
    if (kind == conversion::to_unicode || kind == conversion::idn_to_unicode) {
        // ToUnicode gives back a label it cannot decode as it is, and a label
        // with a mark in it, being no ASCII after nameprep, cannot be decoded.
        // So a label with a long run comes back unchanged, and a name with
        // such a label longer than a whole name may be is refused.
        if (marks::has_long_run(s, n)) {
            if (kind == conversion::to_unicode) {
                lua_pushvalue(L, 1);
                return 1;
            }
            for (int32_t a = 0; a < n;) {
                int32_t b = a;
                while (b < n && !label_separator(s[b])) ++b;
                if (b - a > 255 && marks::has_long_run(s + a, b - a)) {
                    UParseError none;
                    std::memset(&none, 0, sizeof none);
                    return uw::svc::parse_failure(L, U_IDNA_DOMAIN_NAME_TOO_LONG_ERROR, none);
                }
                a = b + 1;
            }
        }
    } else {
        s = ordered_for_nameprep(L, s, n, options);
    }
    UParseError pe;
    std::memset(&pe, 0, sizeof pe);
    UErrorCode status = uw::sized_call<UChar>(
        L, [&](UChar* dest, int32_t cap, UErrorCode* st) { return convert(s, n, dest, cap, options, &pe, st); },
        [&](const UChar* out, int32_t m) { uw::svc::push_result(L, out, m, 1, ustring_mt, ustring_pool); });
    if (U_FAILURE(status)) return uw::svc::parse_failure(L, status, pe);
    return 1;
}

int idna_toascii(lua_State* L) { return convert_with(L, uw::legacy::to_ascii(), conversion::to_ascii); }
int idna_tounicode(lua_State* L) { return convert_with(L, uw::legacy::to_unicode(), conversion::to_unicode); }
int idna_idntoascii(lua_State* L) { return convert_with(L, uw::legacy::idn_to_ascii(), conversion::idn_to_ascii); }
int idna_idntounicode(lua_State* L) {
    return convert_with(L, uw::legacy::idn_to_unicode(), conversion::idn_to_unicode);
}

template <class Test>
int compare_with(lua_State* L, Test test) {
    int32_t na, nb;
    const UChar* a = uw::check_ustring(L, 1, ustring_mt, &na);
    const UChar* b = uw::check_ustring(L, 2, ustring_mt, &nb);
    int32_t options = static_cast<int32_t>(uw::opt_bits32(L, 3, 0));
    lua_settop(L, 3);
    // Both names are compared by their ASCII forms.
    a = ordered_for_nameprep(L, a, na, options);
    b = ordered_for_nameprep(L, b, nb, options);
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

// UTS #46. One UIDNA handle per option set, opened on first use and kept in
// the cache table (upvalue 3) under its option bits; a handle is a userdata
// whose __gc closes it. Only the seven option bits ICU knows are kept, so the
// cache holds at most 128 handles.
constexpr uint32_t uts46_known = UIDNA_ALLOW_UNASSIGNED | UIDNA_USE_STD3_RULES | UIDNA_CHECK_BIDI |
                                 UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                 UIDNA_NONTRANSITIONAL_TO_UNICODE | UIDNA_CHECK_CONTEXTO;
// Without options: what the URL standard asks for.
constexpr uint32_t uts46_default =
    UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE;

int uts46_gc(lua_State* L) {
    UIDNA** box = static_cast<UIDNA**>(lua_touserdata(L, 1));
    if (box && *box) {
        uidna_close(*box);
        *box = nullptr;
    }
    return 0;
}

// The handle for `options`, or null with *status set when ICU cannot open one.
const UIDNA* uts46_handle(lua_State* L, uint32_t options, UErrorCode* status) {
    lua_rawgeti(L, uts46_cache, static_cast<int>(options));
    if (lua_type(L, -1) == LUA_TUSERDATA) {
        const UIDNA* h = *static_cast<UIDNA**>(lua_touserdata(L, -1));
        lua_pop(L, 1);
        return h;
    }
    lua_pop(L, 1);
    UIDNA** box = uw::svc::push_handle_box<UIDNA>(L);
    luaL_getmetatable(L, uts46_registry);
    lua_setmetatable(L, -2);
    UIDNA* h = uidna_openUTS46(options, status);
    if (U_FAILURE(*status)) {
        if (h) uidna_close(h);
        lua_pop(L, 1);
        return nullptr;
    }
    *box = h;
    lua_rawseti(L, uts46_cache, static_cast<int>(options));
    return h;
}

const char* const uts46_error_names[] = {
    "UIDNA_ERROR_EMPTY_LABEL",          "UIDNA_ERROR_LABEL_TOO_LONG",
    "UIDNA_ERROR_DOMAIN_NAME_TOO_LONG", "UIDNA_ERROR_LEADING_HYPHEN",
    "UIDNA_ERROR_TRAILING_HYPHEN",      "UIDNA_ERROR_HYPHEN_3_4",
    "UIDNA_ERROR_LEADING_COMBINING_MARK", "UIDNA_ERROR_DISALLOWED",
    "UIDNA_ERROR_PUNYCODE",             "UIDNA_ERROR_LABEL_HAS_DOT",
    "UIDNA_ERROR_INVALID_ACE_LABEL",    "UIDNA_ERROR_BIDI",
    "UIDNA_ERROR_CONTEXTJ",             "UIDNA_ERROR_CONTEXTO_PUNCTUATION",
    "UIDNA_ERROR_CONTEXTO_DIGITS",
};

// Pushes the names of the error bits, joined by "," in ascending bit order.
void push_error_names(lua_State* L, uint32_t errors) {
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    bool first = true;
    for (uint32_t bit = 0; bit < 32; ++bit) {
        if (!(errors & (1u << bit))) continue;
        if (!first) luaL_addchar(&b, ',');
        first = false;
        if (bit < sizeof uts46_error_names / sizeof uts46_error_names[0]) {
            luaL_addstring(&b, uts46_error_names[bit]);
        } else {
            char other[32];
            std::snprintf(other, sizeof other, "UIDNA_ERROR_0x%x", 1u << bit);
            luaL_addstring(&b, other);
        }
    }
    luaL_pushresult(&b);
}

using uts46_units = uw::svc::uts46::convert_units;

enum class uts46_kind { name_to_ascii, name_to_unicode, label };

// Long runs of combining marks. UTS #46 maps a text with a normalization of
// its own (ICU's "uts46" data: the mapping table, then NFC), which reorders
// marks in quadratic time, so the runs are put in order beforehand, moving
// only the marks the mapping keeps (marks.h).
// A UTS #46 conversion in the type of its argument. ICU's UTF-8 functions
// give other answers than its UTF-16 ones for some texts (characters mapped
// away at the end of a name), so both types go through the UTF-16 ones; a
// Lua string is read as UTF-8 (U+FFFD for each ill-formed sequence) and the
// result given back as UTF-8. Names of many labels are converted in chunks
// (uts46.h). On errors in the name: nil, the error names and ICU's output
// (U+FFFD where it refused).
int uts46_with(lua_State* L, uts46_units convert, uts46_kind kind) {
    uw::text t = uw::check_any_text(L, 1, ustring_mt);
    uint32_t options = uw::opt_bits32(L, 2, uts46_default) & uts46_known;
    lua_settop(L, 2);
    UErrorCode status = U_ZERO_ERROR;
    const UIDNA* h = uts46_handle(L, options, &status);
    if (!h) return uw::soft_failure(L, status);
    int32_t n;
    const UChar* u = uw::push_units_of(L, t, &n);
    bool reordered;
    u = marks::ordered_for_uts46(L, u, n, &n, &reordered);
    UChar* probe = nullptr;
    bool chunks = kind != uts46_kind::label && uw::svc::uts46::chunked(n);
    if (chunks) probe = static_cast<UChar*>(uw::push_scratch(L, (static_cast<size_t>(n) + 4) * sizeof(UChar)));
    uint32_t errors = 0;
    status = uw::sized_call<UChar>(
        L,
        [&](UChar* dest, int32_t cap, UErrorCode* st) {
            if (chunks)
                return uw::svc::uts46::convert_name(h, convert, kind == uts46_kind::name_to_ascii,
                                                    (options & UIDNA_CHECK_BIDI) != 0, u, n, probe, dest, cap,
                                                    &errors, st);
            UIDNAInfo info = UIDNA_INFO_INITIALIZER;
            int32_t m = convert(h, u, n, dest, cap, &info, st);
            errors = info.errors;
            return m;
        },
        [&](const UChar* out, int32_t m) {
            if (t.is_ustring())
                uw::svc::push_result(L, out, m, 1, ustring_mt, ustring_pool);
            else
                uw::push_utf8(L, out, m);
        });
    if (U_FAILURE(status)) return uw::soft_failure(L, status);
    lua_replace(L, 3);
    lua_settop(L, 3);
    if (errors == 0) return 1;
    lua_pushnil(L);
    push_error_names(L, errors);
    lua_pushvalue(L, 3);
    return 3;
}

int idna_nametoascii(lua_State* L) { return uts46_with(L, uidna_nameToASCII, uts46_kind::name_to_ascii); }
int idna_nametounicode(lua_State* L) { return uts46_with(L, uidna_nameToUnicode, uts46_kind::name_to_unicode); }
int idna_labeltoascii(lua_State* L) { return uts46_with(L, uidna_labelToASCII, uts46_kind::label); }
int idna_labeltounicode(lua_State* L) { return uts46_with(L, uidna_labelToUnicode, uts46_kind::label); }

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

const luaL_Reg uts46_functions[] = {
    {"nametoascii", idna_nametoascii},
    {"nametounicode", idna_nametounicode},
    {"labeltoascii", idna_labeltoascii},
    {"labeltounicode", idna_labeltounicode},
    {nullptr, nullptr},
};

const uw::constant idna_constants[] = {
    {"DEFAULT", UIDNA_DEFAULT},
    {"ALLOW_UNASSIGNED", UIDNA_ALLOW_UNASSIGNED},
    {"USE_STD3_RULES", UIDNA_USE_STD3_RULES},
    {nullptr, 0},
};

const uw::constant uts46_constants[] = {
    {"CHECK_BIDI", UIDNA_CHECK_BIDI},
    {"CHECK_CONTEXTJ", UIDNA_CHECK_CONTEXTJ},
    {"NONTRANSITIONAL_TO_ASCII", UIDNA_NONTRANSITIONAL_TO_ASCII},
    {"NONTRANSITIONAL_TO_UNICODE", UIDNA_NONTRANSITIONAL_TO_UNICODE},
    {"CHECK_CONTEXTO", UIDNA_CHECK_CONTEXTO},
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
    open_nameprep(L);
    // __gc is stored at every opening: a memory error right after the
    // metatable was made must not leave it without one for good.
    luaL_newmetatable(L, uts46_registry);
    lua_pushcfunction(L, uts46_gc);
    lua_setfield(L, -2, "__gc");
    lua_pop(L, 1);
    lua_newtable(L);
    const int more[] = {umt, pool, lua_gettop(L)};
    uw::set_closures(L, table, uts46_functions, more, 3);
    uw::set_constants(L, table, uts46_constants);
    lua_settop(L, table);
    return 1;
}
