// The ustring value: interning, conversions, metamethods and the module opener.
#include "ustring/ustring.h"

#include "frame/casemap.h"
#include "frame/front.h"
#include "frame/openers.h"
#include "ustring/functions.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

namespace uw::ustr {
namespace {

// Conversions try a buffer on the C stack first, then a scratch block of Lua
// memory sized from a bound taken before the converter is opened (so that no
// allocation can raise while ICU owns a converter), and only when the bound
// was too small measure the exact size with a fresh converter.
constexpr size_t local_bytes = 2048;

// Pushes the n units at dest: interned with `ustring`, else as a Lua string.
template <class Out>
void emit(lua_State* L, const Out* dest, int32_t n, bool ustring) {
    if constexpr (sizeof(Out) == sizeof(UChar)) {
        if (ustring) {
            push_units(L, reinterpret_cast<const UChar*>(dest), static_cast<size_t>(n), mt, pool);
            return;
        }
    }
    lua_pushlstring(L, reinterpret_cast<const char*>(dest), static_cast<size_t>(n) * sizeof(Out));
}

bool is_utf8_name(const char* name) {
    if (std::strcmp(name, "utf-8") == 0) return true;  // the default, spelled as scripts mostly do
    return ucnv_compareNames(name, "utf-8") == 0 || ucnv_compareNames(name, "utf8") == 0;
}

// Converts `src` (n units of type In) with a converter named `name` into
// units of type Out and pushes the result as a Lua string. `run` performs the
// conversion of the whole input into dest[0..cap) and returns the length (or
// the needed length with U_BUFFER_OVERFLOW_ERROR). Returns the failure status
// with nothing pushed, or U_ZERO_ERROR with the result on the stack: the
// interned ustring with `ustring`, a Lua string otherwise.
template <class Out, class Run>
UErrorCode convert_whole(lua_State* L, const char* name, size_t bound, bool ustring, Run run) {
    alignas(8) char local[local_bytes];
    Out* dest = reinterpret_cast<Out*>(local);
    bool scratch = false;
    // ICU's capacities are int32_t; clamped first, the byte size of the
    // block also fits a 32-bit size_t.
    if (bound > INT32_MAX) bound = INT32_MAX;
    if (bound * sizeof(Out) > local_bytes) {
        dest = static_cast<Out*>(push_scratch(L, bound * sizeof(Out)));
        scratch = true;
    }
    UErrorCode status = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open(name, &status);
    if (U_FAILURE(status)) {
        if (scratch) lua_pop(L, 1);
        return status;
    }
    int32_t n = run(cnv, dest, static_cast<int32_t>(bound), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // Measure exactly with a fresh converter state, then convert again.
        ucnv_reset(cnv);
        status = U_ZERO_ERROR;
        n = run(cnv, nullptr, 0, &status);
        ucnv_close(cnv);
        if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
            if (scratch) lua_pop(L, 1);
            return status;
        }
        if (scratch) lua_pop(L, 1);
        dest = static_cast<Out*>(push_scratch(L, static_cast<size_t>(n) * sizeof(Out)));
        scratch = true;
        status = U_ZERO_ERROR;
        cnv = ucnv_open(name, &status);
        if (U_SUCCESS(status)) n = run(cnv, dest, n, &status);
    }
    ucnv_close(cnv);
    if (U_FAILURE(status)) {
        if (scratch) lua_pop(L, 1);
        return status;
    }
    emit(L, dest, n, ustring);
    if (scratch) lua_remove(L, -2);
    return U_ZERO_ERROR;
}

// UTF-8 goes through ICU's direct UTF-8 transforms, which substitute
// malformed sequences exactly as the UTF-8 converter does (U+FFFD for each
// maximal ill-formed subsequence, and for each unpaired surrogate the other
// way) without the cost of opening a converter per call. The result of at
// most `bound` units is written into dest and pushed as a Lua string (as a
// ustring with `ustring`).
template <class Out, class Transform>
UErrorCode utf8_whole(lua_State* L, size_t bound, bool ustring, Transform transform) {
    alignas(8) char local[local_bytes];
    Out* dest = reinterpret_cast<Out*>(local);
    if (bound > INT32_MAX) bound = INT32_MAX;
    bool scratch = bound * sizeof(Out) > local_bytes;
    if (scratch) dest = static_cast<Out*>(push_scratch(L, bound * sizeof(Out)));
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = 0;
    transform(dest, static_cast<int32_t>(bound), &n, &status);
    if (U_FAILURE(status)) {
        if (scratch) lua_pop(L, 1);
        return status;
    }
    emit(L, dest, n, ustring);
    if (scratch) lua_remove(L, -2);
    return status;
}

int decode_from(lua_State* L, int arg) {
    size_t len;
    const char* s = luaL_checklstring(L, arg, &len);
    const char* name = luaL_optstring(L, arg + 1, "utf-8");
    if (len > INT32_MAX) return soft_failure(L, U_INDEX_OUTOFBOUNDS_ERROR);
    if (is_utf8_name(name)) {
        UErrorCode status = utf8_whole<UChar>(L, len, true, [&](UChar* dest, int32_t cap, int32_t* n, UErrorCode* st) {
            u_strFromUTF8WithSub(dest, cap, n, s, static_cast<int32_t>(len), 0xFFFD, nullptr, st);
        });
        if (U_FAILURE(status)) return soft_failure(L, status);
        return 1;
    }
    // No converter yields more than two UTF-16 units per input byte in
    // practice; UTF-8 yields at most one. The exact size is measured otherwise.
    size_t bound = 2 * len + 16;
    UErrorCode status = convert_whole<UChar>(
        L, name, bound, true, [&](UConverter* cnv, UChar* dest, int32_t cap, UErrorCode* st) {
            UChar* target = dest;
            const char* source = s;
            if (!dest) {
                // Measure: convert through a small buffer until the input is used up.
                UChar tmp[512];
                int32_t total = 0;
                do {
                    *st = U_ZERO_ERROR;
                    target = tmp;
                    ucnv_toUnicode(cnv, &target, tmp + 512, &source, s + len, nullptr, true, st);
                    total += static_cast<int32_t>(target - tmp);
                } while (*st == U_BUFFER_OVERFLOW_ERROR);
                if (U_SUCCESS(*st)) *st = U_BUFFER_OVERFLOW_ERROR;
                return total;
            }
            ucnv_toUnicode(cnv, &target, dest + cap, &source, s + len, nullptr, true, st);
            return static_cast<int32_t>(target - dest);
        });
    if (U_FAILURE(status)) return soft_failure(L, status);
    return 1;
}

}  // namespace

int decode(lua_State* L) { return decode_from(L, 1); }

// Called as ustring(s [, enc]): the module table is dropped first, so the
// argument errors count the caller's arguments. (A script may also call
// __call itself, with nothing at all.)
int call(lua_State* L) {
    if (lua_gettop(L) > 0) lua_remove(L, 1);
    return decode_from(L, 1);
}

int encode(lua_State* L) {
    int32_t len;
    const UChar* u = check_ustring(L, 1, mt, &len);
    lua_settop(L, 2);
    const char* name = luaL_optstring(L, 2, "utf-8");
    if (is_utf8_name(name)) {
        UErrorCode status = utf8_whole<char>(L, 3 * static_cast<size_t>(len), false, [&](char* dest, int32_t cap, int32_t* n, UErrorCode* st) {
            u_strToUTF8WithSub(dest, cap, n, u, len, 0xFFFD, nullptr, st);
        });
        if (U_FAILURE(status)) hard_failure(L, status);
        return 1;
    }
    size_t bound = 4 * static_cast<size_t>(len) + 32;
    UErrorCode status = convert_whole<char>(
        L, name, bound, false, [&](UConverter* cnv, char* dest, int32_t cap, UErrorCode* st) {
            char* target = dest;
            const UChar* source = u;
            if (!dest) {
                char tmp[1024];
                int32_t total = 0;
                do {
                    *st = U_ZERO_ERROR;
                    target = tmp;
                    ucnv_fromUnicode(cnv, &target, tmp + sizeof tmp, &source, u + len, nullptr, true, st);
                    total += static_cast<int32_t>(target - tmp);
                } while (*st == U_BUFFER_OVERFLOW_ERROR);
                if (U_SUCCESS(*st)) *st = U_BUFFER_OVERFLOW_ERROR;
                return total;
            }
            ucnv_fromUnicode(cnv, &target, dest + cap, &source, u + len, nullptr, true, st);
            return static_cast<int32_t>(target - dest);
        });
    if (U_FAILURE(status)) hard_failure(L, status);
    return 1;
}

int isustring(lua_State* L) {
    lua_pushboolean(L, has_type(L, 1, mt));
    return 1;
}

int poolsize(lua_State* L) {
    lua_gc(L, LUA_GCSTOP, 0);
    lua_Number count = 0, units = 0;
    lua_pushnil(L);
    while (lua_next(L, pool)) {
        // Entries whose value is a number are cached lengths.
        if (lua_type(L, -1) != LUA_TUSERDATA) {
            lua_pop(L, 1);
            continue;
        }
        count += 1;
        units += static_cast<lua_Number>(lua_objlen(L, -1) / 2);
        lua_pop(L, 1);
    }
    lua_gc(L, LUA_GCRESTART, 0);
    lua_pushinteger(L, count);
    lua_pushinteger(L, units);
    return 2;
}

namespace {

// Both operands are ustrings of one metatable (the test the metamethods make).
bool same_metatables(lua_State* L) {
    if (lua_type(L, 1) != LUA_TUSERDATA || lua_type(L, 2) != LUA_TUSERDATA) return false;
    if (!lua_getmetatable(L, 1)) return false;
    if (!lua_getmetatable(L, 2)) {
        lua_pop(L, 1);
        return false;
    }
    bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same;
}

int compare(lua_State* L) {
    if (!same_metatables(L)) luaL_error(L, "ustrings can only be compared to other ustrings");
    return u_strCompare(ustring_units(L, 1), ustring_length(L, 1), ustring_units(L, 2),
                        ustring_length(L, 2), true);
}

}  // namespace

int concat(lua_State* L) {
    if (!same_metatables(L)) luaL_error(L, "ustrings can only be concatenated to other ustrings");
    size_t na = lua_objlen(L, 1), nb = lua_objlen(L, 2);
    if (na == 0) {
        lua_settop(L, 2);
        return 1;
    }
    if (nb == 0) {
        lua_settop(L, 1);
        return 1;
    }
    // Both texts straight into the block of the new ustring.
    char* block = reinterpret_cast<char*>(push_ustring_block(L, (na + nb) / sizeof(UChar)));
    std::memcpy(block, lua_touserdata(L, 1), na);
    std::memcpy(block + na, lua_touserdata(L, 2), nb);
    intern_block(L, mt, pool);
    return 1;
}

int lt(lua_State* L) {
    lua_pushboolean(L, compare(L) < 0);
    return 1;
}

int le(lua_State* L) {
    lua_pushboolean(L, compare(L) <= 0);
    return 1;
}

namespace {

const luaL_Reg functions[] = {
    {"decode", decode},
    {"encode", encode},
    {"unescape", unescape},
    {"isustring", isustring},
    {"lessthan", lessthan},
    {"lessorequal", lessorequal},
    {"equals", equals},
    {"len", len},
    {"rep", rep},
    {"sub", sub},
    {"reverse", reverse},
    {"upper", upper},
    {"lower", lower},
    {"codepoint", codepoint},
    {"char", char_},
    {"format", format},
    {"match", match},
    {"gsub", gsub},
    {"find", find},
    {"gmatch", gmatch},
    {"tconcat", tconcat},
    {"toraw", toraw},
    {"fromraw", fromraw},
    {"poolsize", poolsize},
    {nullptr, nullptr},
};

const luaL_Reg metamethods[] = {
    {"__concat", concat},
    {"__lt", lt},
    {"__le", le},
    {nullptr, nullptr},
};

const luaL_Reg no_functions[] = {{nullptr, nullptr}};

}  // namespace
}  // namespace uw::ustr

UW_EXPORT int luaopen_icu_ustring(lua_State* L) {
    using namespace uw;
    luaL_newmetatable(L, ustring_registry);
    int m = lua_gettop(L);
    lua_newtable(L);
    int p = lua_gettop(L);
    lua_pushvalue(L, p);
    lua_setfield(L, LUA_REGISTRYINDEX, ustring_pool_registry);
    uw::open_module(L, "icu.ustring", ustr::no_functions);
    int t = lua_gettop(L);
    const int upvalues[] = {m, p};
    set_closures(L, t, ustr::functions, upvalues, 2);
    push_casemap_cache(L);
    const int case_upvalues[] = {m, p, lua_gettop(L)};
    set_closures(L, t, ustr::case_functions, case_upvalues, 3);
    lua_pop(L, 1);
    lua_pushvalue(L, t);
    lua_setfield(L, m, "__index");
    lua_getfield(L, t, "encode");
    lua_setfield(L, m, "__tostring");
    lua_getfield(L, t, "len");
    lua_setfield(L, m, "__len");
    set_closures(L, m, ustr::metamethods, upvalues, 2);
    if (push_ffi(L)) {
        lua_newtable(L);
        lua_pushvalue(L, m);
        lua_pushvalue(L, p);
        lua_pushcclosure(L, ustr::gmatch_resume, 2);
        lua_setfield(L, -2, "gmatch_resume");
        run_front(L, t, "icu.ustring", fronts::ustring);
    }
    lua_pushvalue(L, m);
    lua_pushvalue(L, p);
    lua_pushcclosure(L, ustr::call, 2);
    lua_setfield(L, t, "__call");
    lua_pushvalue(L, t);
    lua_setmetatable(L, t);
    lua_newuserdata(L, 0);
    lua_pushvalue(L, m);
    lua_setmetatable(L, -2);
    init_pool(L, p, -1);
    lua_setfield(L, t, "empty");
    lua_settop(L, t);
    return 1;
}
