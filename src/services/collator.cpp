// icu.collator: locale-aware comparison, sort keys and sorting.
//
// A collator is a full userdata holding one UCollator pointer, owned by the
// value and closed by __gc. Upvalues of every function: 1 the collator
// metatable, 2 the ustring metatable, 3 the ustring pool.
#include "frame/handles.h"
#include "frame/openers.h"
#include "frame/text.h"
#include "services/marks.h"
#include "services/rulebounds.h"
#include "services/sortkeys.h"
#include "ustring/ustring.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <climits>

namespace {

// Binds ICU collation to Lua: a script opens a collator for a locale or from rule text, tunes it,
// then compares texts, makes byte keys or sorts part of a table with it. Functions that work on a
// collator resolve argument 1 through check_collator before they read anything else. Strength and
// attribute changes alter the UCollator itself, so they affect every later call, and keys made
// before a change do not compare meaningfully with keys made after it. Buffers too large for the C
// stack are userdata on the Lua stack, so an error raised midway leaves nothing to free by hand.
constexpr const char* collator_registry = "icu.collator";
constexpr const char* collator_word = "collator";

const int collator_mt = lua_upvalueindex(1);
const int ustring_mt = lua_upvalueindex(2);
const int ustring_pool = lua_upvalueindex(3);

// Callers use the result without testing it for null, so an argument that is no open collator has
// to end in a Lua error here.
UCollator* check_collator(lua_State* L, int arg) {
    return uw::svc::check_handle<UCollator>(L, arg, collator_mt, collator_word);
}

int collator_open(lua_State* L) {
    const char* locale = luaL_checkstring(L, 1);
    // The box is allocated before ICU opens anything, because a Lua allocation can raise. In the
    // other order that error would leave an open collator without an owner.
    UCollator** box = uw::svc::push_handle_box<UCollator>(L);
    UErrorCode status = U_ZERO_ERROR;
    UCollator* c = ucol_open(locale, &status);
    // Fallback warnings do not count as failure: a locale ICU has no data for still yields a
    // collator, with the root rules.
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
    // Lengths are passed explicitly in UTF-16 units, so a zero unit inside a text is compared like
    // any other.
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
        // A comparison has three outcomes, so "not greater or equal" is exactly "less": for "a"
        // and "b" ICU answers false and the negation gives true.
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
    // The argument count selects reading or setting, so an explicit nil as second argument is not
    // a read: it reaches luaL_checknumber and raises.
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
    // Setting returns the collator itself, so calls can be chained.
    lua_settop(L, 1);
    return 1;
}

// The UTF-16 of a text: a ustring's own units; UTF-8 converted into `local`
// (room for `cap` units) when it fits, otherwise into a scratch block pushed on
// the stack. Ill-formed UTF-8 reads as U+FFFD, as ICU's UTF-8 collation reads it.
const UChar* units_of(lua_State* L, const uw::text& t, UChar* local, int32_t cap, int32_t* n) {
    // These units belong to the ustring, so the pointer holds only while that value stays
    // reachable, here as an argument on the stack.
    if (t.is_ustring()) {
        *n = t.len;
        return t.units;
    }
    // Comparing bytes with units is enough, since UTF-8 never turns into more UTF-16 units than it
    // has bytes: one to three bytes give one unit, four bytes give two. So 256 bytes always fit
    // 256 units, while 257 go to a scratch block even if they would have shrunk enough.
    if (t.len > cap) return uw::push_units_of(L, t, n);
    UErrorCode status = U_ZERO_ERROR;
    int32_t m = 0;
    u_strFromUTF8WithSub(local, cap, &m, t.bytes, t.len, 0xFFFD, nullptr, &status);
    *n = U_SUCCESS(status) ? m : 0;
    return local;
}

// Attributes are 0 (FRENCH_COLLATION) to 7 (NUMERIC_COLLATION); their values
// run from -1 (DEFAULT) to 25 (UPPER_FIRST). Numbers outside those ranges are
// refused here as ICU refuses the unknown ones inside them.
constexpr int32_t attribute_count = UCOL_NUMERIC_COLLATION + 1;
constexpr int32_t value_min = UCOL_DEFAULT, value_max = UCOL_UPPER_FIRST;

// luaL_argerror does not return, but its declaration does not say so; the endless loop is what
// satisfies [[noreturn]].
[[noreturn]] void refused(lua_State* L, int arg, UErrorCode status) {
    luaL_argerror(L, arg, u_errorName(status));
    for (;;) {}
}

int collator_attribute(lua_State* L) {
    UCollator* c = check_collator(L, 1);
    int32_t attr = uw::to_int32(luaL_checknumber(L, 2));
    if (attr < 0 || attr >= attribute_count) refused(L, 2, U_ILLEGAL_ARGUMENT_ERROR);
    UErrorCode status = U_ZERO_ERROR;
    if (lua_gettop(L) < 3) {
        UColAttributeValue v = ucol_getAttribute(c, static_cast<UColAttribute>(attr), &status);
        if (U_FAILURE(status)) refused(L, 2, status);
        lua_pushinteger(L, v);
        return 1;
    }
    int32_t value = uw::to_int32(luaL_checknumber(L, 3));
    if (value < value_min || value > value_max) refused(L, 3, U_ILLEGAL_ARGUMENT_ERROR);
    ucol_setAttribute(c, static_cast<UColAttribute>(attr), static_cast<UColAttributeValue>(value), &status);
    // The attribute has passed its range test by now, so a refusal is reported against the value,
    // argument 3; when reading, there is only argument 2 to report.
    if (U_FAILURE(status)) refused(L, 3, status);
    lua_settop(L, 1);
    return 1;
}

int collator_compare(lua_State* L) {
    UCollator* c = check_collator(L, 1);
    uw::text a = uw::check_any_text(L, 2, ustring_mt);
    uw::text b = uw::check_any_text(L, 3, ustring_mt);
    UCollationResult r;
    // Two Lua strings are compared directly as UTF-8 without conversion. As soon as one side is a
    // ustring, both are brought to UTF-16.
    if (!a.is_ustring() && !b.is_ustring()) {
        UErrorCode status = U_ZERO_ERROR;
        r = ucol_strcollUTF8(c, a.bytes, a.len, b.bytes, b.len, &status);
        if (U_FAILURE(status)) uw::hard_failure(L, status);
    } else {
        int32_t na, nb;
        UChar la[256], lb[256];
        // Each call may push a scratch block. The blocks stay on the stack until the comparison is
        // done, which keeps both pointers valid.
        const UChar* ua = units_of(L, a, la, 256, &na);
        const UChar* ub = units_of(L, b, lb, 256, &nb);
        r = ucol_strcoll(c, ua, na, ub, nb);
    }
    // The result is -1, 0 or 1, matching the constants LESS, EQUAL and GREATER.
    lua_pushinteger(L, r);
    return 1;
}

// The key of u[0, n) with its terminator, in `local` (room for `cap` bytes)
// when it fits, otherwise in a scratch block pushed on the stack.
const uint8_t* key_of(lua_State* L, const UCollator* c, const UChar* u, int32_t n, uint8_t* local, int32_t cap,
                      int32_t* k) {
    *k = ucol_getSortKey(c, u, n, local, cap);
    if (*k <= cap) return local;
    uint8_t* big = static_cast<uint8_t*>(uw::push_scratch(L, static_cast<size_t>(*k)));
    int32_t need = *k;
    *k = ucol_getSortKey(c, u, n, big, need);
    if (*k > need) *k = 0;
    return big;
}

// The key at IDENTICAL strength of a text with a long run of marks
// (sortkeys.h), pushed as a string; false when it could not be made that way.
bool push_identical_key(lua_State* L, const UCollator* c, const UChar* u, int32_t n) {
    int32_t m;
    bool pushed;
    const UChar* o = uw::svc::marks::ordered(L, u, n, uw::svc::marks::form::canonical, &m, &pushed);
    if (!pushed) return false;
    UErrorCode status = U_ZERO_ERROR;
    if (ucol_getAttribute(c, UCOL_NORMALIZATION_MODE, &status) == UCOL_ON && U_SUCCESS(status)) {
        // With normalization, canonically equivalent texts have one key.
        int32_t k;
        const uint8_t* key = key_of(L, c, o, m, nullptr, 0, &k);
        if (k <= 0) return false;
        lua_pushlstring(L, reinterpret_cast<const char*>(key), static_cast<size_t>(k - 1));
        return true;
    }
    // The levels before the identical one, from a copy of the collator at
    // QUATERNARY strength; the copy is a collator value, closed by __gc.
    UCollator** box = uw::svc::push_handle_box<UCollator>(L);
    UCollator* q = ucol_clone(c, &status);
    if (U_FAILURE(status)) {
        if (q) ucol_close(q);
        return false;
    }
    uw::svc::seal_handle_box(L, box, q, collator_mt);
    ucol_setStrength(q, UCOL_QUATERNARY);
    int32_t nl, ni;
    const uint8_t* levels = key_of(L, q, u, n, nullptr, 0, &nl);
    const uint8_t* identical = key_of(L, c, o, m, nullptr, 0, &ni);
    if (nl <= 0 || ni <= 0) return false;
    uint8_t* out = static_cast<uint8_t*>(uw::push_scratch(L, static_cast<size_t>(nl) + static_cast<size_t>(ni)));
    int32_t k = uw::svc::join_identical_level(levels, nl, identical, ni, out);
    if (k < 0) return false;
    lua_pushlstring(L, reinterpret_cast<const char*>(out), static_cast<size_t>(k));
    return true;
}

// The key ICU gives for a text ends in one zero byte, the only zero byte in
// it; keys are stored and compared without it. At IDENTICAL strength a text
// with long runs of marks is handled apart (sortkeys.h), in linear time.
int collator_sortkey(lua_State* L) {
    UCollator* c = check_collator(L, 1);
    uw::text t = uw::check_any_text(L, 2, ustring_mt);
    lua_settop(L, 2);
    UChar ulocal[256];
    int32_t n;
    const UChar* u = units_of(L, t, ulocal, 256, &n);
    if (ucol_getStrength(c) == UCOL_IDENTICAL && uw::svc::marks::has_long_run(u, n)) {
        int top = lua_gettop(L);
        if (push_identical_key(L, c, u, n)) return 1;
        lua_settop(L, top);
    }
    uint8_t local[512];
    int32_t k;
    const uint8_t* key = key_of(L, c, u, n, local, static_cast<int32_t>(sizeof local), &k);
    if (k <= 0) uw::hard_failure(L, U_MEMORY_ALLOCATION_ERROR);
    lua_pushlstring(L, reinterpret_cast<const char*>(key), static_cast<size_t>(k - 1));
    return 1;
}

// sort: one key per element, then a sort of small records over the keys. The
// first eight key bytes are kept in the record (big-endian, zero-padded; key
// bytes are never zero, so a shorter key sorts first), so most comparisons
// touch no key at all. Ties go by position, which makes the sort stable.
struct sort_entry {
    uint64_t prefix;
    // An offset and not a pointer, since the key block moves whenever it grows.
    size_t offset;  // of the key in the key block
    int32_t length;
    int32_t position;  // 0-based, in the range sorted
};

struct key_order {
    const uint8_t* keys;
    bool operator()(const sort_entry& a, const sort_entry& b) const {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        if (a.length > 8 && b.length > 8) {
            int32_t m = std::min(a.length, b.length) - 8;
            int r = std::memcmp(keys + a.offset + 8, keys + b.offset + 8, static_cast<size_t>(m));
            if (r != 0) return r < 0;
        }
        // Equal so far: the shorter key is a prefix of the longer one (a key
        // of exactly eight bytes included) and sorts first.
        if (a.length != b.length) return a.length < b.length;
        return a.position < b.position;
    }
};

// Grows the scratch block at stack index `idx` to at least `need` bytes,
// keeping its first `used` bytes.
void* grow_block(lua_State* L, int idx, size_t used, size_t* cap, size_t need) {
    // Doubling keeps the total copying proportional to the final size, and a larger need wins:
    // from 1000 bytes, a need of 1500 gives 2000 and a need of 2500 gives 2500.
    size_t n = *cap * 2 > need ? *cap * 2 : need;
    void* fresh = uw::push_scratch(L, n);
    std::memcpy(fresh, lua_touserdata(L, idx), used);
    // The new block takes the old one's slot, so the stack height is as before and the caller's
    // element is on top again. `idx` must be absolute, as the push above shifts relative indices.
    // The old block may now be collected, so callers have to continue with the returned pointer.
    lua_replace(L, idx);
    *cap = n;
    return fresh;
}

[[noreturn]] void bad_element(lua_State* L, lua_Integer index, const char* what) {
    // The index named is the position in the table, while the error itself is raised against
    // argument 2. The message stays on the stack so that its characters remain valid for
    // luaL_argerror.
    lua_pushfstring(L, "%s at index %d", what, static_cast<int>(index));
    luaL_argerror(L, 2, lua_tostring(L, -1));
    for (;;) {}
}

int collator_sort(lua_State* L) {
    UCollator* c = check_collator(L, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    int64_t i = uw::opt_integer(L, 3, 1);
    int64_t j = lua_isnoneornil(L, 4) ? static_cast<int64_t>(lua_objlen(L, 2)) : uw::check_integer(L, 4);
    lua_settop(L, 2);
    if (j - i < 1) return 1;
    if (i < INT_MIN || j > INT_MAX) luaL_argerror(L, i < INT_MIN ? 3 : 4, "position out of range");
    if (j - i >= INT32_MAX / 2) luaL_argerror(L, 4, "range too large");
    const int32_t n = static_cast<int32_t>(j - i + 1);
    const int first = static_cast<int>(i);

    sort_entry* entries = static_cast<sort_entry*>(uw::push_scratch(L, sizeof(sort_entry) * static_cast<size_t>(n)));
    const int keys_idx = lua_gettop(L) + 1;
    size_t keys_cap = static_cast<size_t>(n) * 24 + 256, used = 0;
    uint8_t* keys = static_cast<uint8_t*>(uw::push_scratch(L, keys_cap));
    const int units_idx = lua_gettop(L) + 1;
    size_t units_cap = 1024 * sizeof(UChar);
    UChar* units = static_cast<UChar*>(uw::push_scratch(L, units_cap));
    lua_createtable(L, n, 0);
    const int values = lua_gettop(L);

    int kind = 0;  // 1 ustrings, 2 strings
    const bool identical = ucol_getStrength(c) == UCOL_IDENTICAL;
    for (int32_t p = 0; p < n; ++p) {
        lua_rawgeti(L, 2, first + p);
        int this_kind = uw::has_type(L, -1, ustring_mt) ? 1 : lua_type(L, -1) == LUA_TSTRING ? 2 : 0;
        if (this_kind == 0) bad_element(L, first + p, "string or ustring expected");
        if (kind == 0) kind = this_kind;
        if (this_kind != kind) bad_element(L, first + p, "strings and ustrings mixed");
        const UChar* u;
        int32_t un;
        if (kind == 1) {
            u = uw::ustring_units(L, -1);
            un = uw::ustring_length(L, -1);
        } else {
            size_t len;
            const char* s = lua_tolstring(L, -1, &len);
            if (len > static_cast<size_t>(INT32_MAX)) bad_element(L, first + p, "string too long");
            if (len * sizeof(UChar) > units_cap)
                units = static_cast<UChar*>(grow_block(L, units_idx, 0, &units_cap, len * sizeof(UChar)));
            UErrorCode status = U_ZERO_ERROR;
            un = 0;
            u_strFromUTF8WithSub(units, static_cast<int32_t>(units_cap / sizeof(UChar)), &un, s,
                                 static_cast<int32_t>(len), 0xFFFD, nullptr, &status);
            if (U_FAILURE(status)) un = 0;
            u = units;
        }
        size_t room = keys_cap - used;
        int32_t cap = room > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(room);
        int32_t k;
        bool made = false;
        int top = lua_gettop(L);
        if (identical && uw::svc::marks::has_long_run(u, un) && push_identical_key(L, c, u, un)) {
            // A long run of marks at IDENTICAL strength: the key made in
            // linear time, as sortkey makes it, stored with its terminator.
            size_t kl;
            const char* key = lua_tolstring(L, -1, &kl);
            if (kl + 1 > room) {
                lua_pushvalue(L, -1);
                lua_replace(L, top + 1);
                lua_settop(L, top + 1);
                keys = static_cast<uint8_t*>(grow_block(L, keys_idx, used, &keys_cap, used + kl + 1));
                key = lua_tolstring(L, top + 1, &kl);
            }
            std::memcpy(keys + used, key, kl);
            keys[used + kl] = 0;
            k = static_cast<int32_t>(kl + 1);
            made = true;
            lua_settop(L, top);
        } else {
            lua_settop(L, top);
            k = ucol_getSortKey(c, u, un, keys + used, cap);
        }
        if (!made && k > cap) {
            keys = static_cast<uint8_t*>(grow_block(L, keys_idx, used, &keys_cap, used + static_cast<size_t>(k)));
            cap = k;
            k = ucol_getSortKey(c, u, un, keys + used, cap);
            if (k > cap) k = 0;
        }
        if (k <= 0) uw::hard_failure(L, U_MEMORY_ALLOCATION_ERROR);
        sort_entry& e = entries[p];
        e.offset = used;
        e.length = k - 1;
        e.position = p;
        uint64_t prefix = 0;
        for (int32_t b = 0; b < 8; ++b) prefix = (prefix << 8) | (b < e.length ? keys[used + b] : 0);
        e.prefix = prefix;
        used += static_cast<size_t>(k);
        lua_rawseti(L, values, p + 1);
    }
    std::sort(entries, entries + n, key_order{keys});
    for (int32_t p = 0; p < n; ++p) {
        lua_rawgeti(L, values, entries[p].position + 1);
        lua_rawseti(L, 2, first + p);
    }
    lua_settop(L, 2);
    return 1;
}

// Accepts -1, 0 to 3 and 15; the numbers between, such as 7, are refused. Opening from rules
// raises an error for them, whereas setting the strength of an open collator ignores them.
bool known_strength(int32_t s) {
    return s == UCOL_DEFAULT || (s >= UCOL_PRIMARY && s <= UCOL_QUATERNARY) || s == UCOL_IDENTICAL;
}

int collator_openrules(lua_State* L) {
    uw::text t = uw::check_any_text(L, 1, ustring_mt);
    int32_t strength = UCOL_DEFAULT;
    if (!lua_isnoneornil(L, 2)) {
        strength = uw::to_int32(luaL_checknumber(L, 2));
        if (!known_strength(strength)) refused(L, 2, U_ILLEGAL_ARGUMENT_ERROR);
    }
    int32_t n;
    const UChar* rules = uw::push_units_of(L, t, &n);
    // Rules ICU would take time far beyond their length to build are refused
    // before it sees them (rulebounds.h).
    auto* scratch = static_cast<uint8_t*>(uw::push_scratch(L, uw::svc::collation_check_scratch));
    int32_t at;
    uw::svc::collation_check bound = uw::svc::check_collation_rules(rules, n, scratch, &at);
    if (bound != uw::svc::collation_check::ok) {
        lua_pushnil(L);
        lua_pushstring(L, bound == uw::svc::collation_check::too_long             ? "rules too long"
                          : bound == uw::svc::collation_check::too_many_relations ? "rules with too many relations"
                                                                                  : "rules tailoring the same strings too often");
        lua_pushinteger(L, 0);
        lua_pushinteger(L, at);
        return 4;
    }
    lua_pop(L, 1);
    UCollator** box = uw::svc::push_handle_box<UCollator>(L);
    UParseError pe;
    std::memset(&pe, 0, sizeof pe);
    UErrorCode status = U_ZERO_ERROR;
    UCollator* c = ucol_openRules(rules, n, UCOL_DEFAULT, static_cast<UCollationStrength>(strength), &pe, &status);
    if (U_FAILURE(status)) {
        if (c) ucol_close(c);
        return uw::svc::parse_failure(L, status, pe);
    }
    uw::svc::seal_handle_box(L, box, c, collator_mt);
    return 1;
}

int collator_rules(lua_State* L) {
    UCollator* c = check_collator(L, 1);
    int32_t option = uw::opt_int32(L, 2, UCOL_TAILORING_ONLY);
    if (option != UCOL_TAILORING_ONLY && option != UCOL_FULL_RULES)
        luaL_argerror(L, 2, "expecting TAILORING_ONLY or FULL_RULES");
    if (option == UCOL_TAILORING_ONLY) {
        int32_t n = 0;
        const UChar* r = ucol_getRules(c, &n);
        // ICU may return no rules at all; a null pointer is passed on with length 0, whatever `n`
        // says.
        uw::push_units(L, r, r ? static_cast<size_t>(n) : 0, ustring_mt, ustring_pool);
        return 1;
    }
    // The first call only measures, the second fills a block of that size. Taking the smaller
    // count afterwards keeps the result within the block.
    int32_t n = ucol_getRulesEx(c, UCOL_FULL_RULES, nullptr, 0);
    UChar* buf = static_cast<UChar*>(uw::push_scratch(L, static_cast<size_t>(n) * sizeof(UChar)));
    int32_t m = ucol_getRulesEx(c, UCOL_FULL_RULES, buf, n);
    uw::push_units(L, buf, static_cast<size_t>(m < n ? m : n), ustring_mt, ustring_pool);
    return 1;
}

int collator_locales(lua_State* L) {
    int32_t n = ucol_countAvailable();
    lua_createtable(L, n > 0 ? n : 0, 0);
    for (int32_t k = 0; k < n; ++k) {
        lua_pushstring(L, ucol_getAvailable(k));
        lua_rawseti(L, -2, k + 1);
    }
    return 1;
}

// The metamethods are plain functions a script can also reach and call with
// any value through getmetatable, so they test their argument themselves.
int collator_gc(lua_State* L) {
    UCollator** box;
    UCollator* c = uw::svc::check_handle_slot<UCollator>(L, 1, collator_registry, collator_word, &box);
    // A null slot means there is nothing to close. The slot is cleared before closing, so calling
    // __gc again cannot close the collator twice.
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

// Registered without upvalues, which is why these two find the metatable by its registry name
// instead of through collator_mt.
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
    {"attribute", collator_attribute},
    {"compare", collator_compare},
    {"sortkey", collator_sortkey},
    {"sort", collator_sort},
    {"openrules", collator_openrules},
    {"rules", collator_rules},
    {"locales", collator_locales},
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
    // The order must match the upvalue indices declared at the top: metatable, ustring metatable,
    // pool.
    const int upvalues[] = {mt, umt, pool};
    uw::set_closures(L, table, collator_functions, upvalues, 3);
    uw::set_constants(L, table, collator_constants);
    // The module table doubles as __index, so c:compare(a, b) finds the same function as the
    // module call does.
    lua_pushvalue(L, table);
    lua_setfield(L, mt, "__index");
    lua_settop(L, table);
    return 1;
}
