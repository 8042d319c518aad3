// icu.char: the Unicode character database, one code point at a time.
//
// A code point argument is a number (truncated toward zero, 0 to 0x10FFFF)
// or a text of either type, of which the first code point is taken. Every
// description (names, categories, scripts, ...) is a Lua string.
//
// Upvalues of every function: 1 the ustring metatable, 2 the ustring pool,
// 3 the array of the general category codes (index: ICU's value + 1).
#include "frame/handles.h"
#include "frame/openers.h"
#include "frame/text.h"
#include "ustring/ustring.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cmath>

namespace {

const int ustring_mt = lua_upvalueindex(1);
const int category_codes = lua_upvalueindex(3);

// The two-letter codes of UCharCategory, in the order of its values.
const char* const category_names[U_CHAR_CATEGORY_COUNT] = {
    "Cn", "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Me", "Mc", "Nd", "Nl", "No", "Zs", "Zl", "Zp",
    "Cc", "Cf", "Co", "Cs", "Pd", "Ps", "Pe", "Pc", "Po", "Sm", "Sc", "Sk", "So", "Pi", "Pf",
};

// The first code point of a text; -1 for the empty text.
UChar32 first_code_point(const uw::text& t) {
    if (t.len == 0) return -1;
    UChar32 c;
    int32_t i = 0;
    if (t.is_ustring()) {
        U16_NEXT(t.units, i, t.len, c);
    } else {
        U8_NEXT_OR_FFFD(reinterpret_cast<const uint8_t*>(t.bytes), i, t.len, c);
    }
    return c;
}

UChar32 check_code_point(lua_State* L, int arg) {
    if (lua_type(L, arg) == LUA_TNUMBER) {
        lua_Number n = lua_tonumber(L, arg);
        int32_t c = uw::to_int32(n);
        if (n != n || c < 0 || c > 0x10FFFF) luaL_argerror(L, arg, "invalid codepoint");
        return c;
    }
    if (lua_type(L, arg) != LUA_TSTRING && !uw::has_type(L, arg, ustring_mt)) {
        lua_pushfstring(L, "number, string or ustring expected, got %s", luaL_typename(L, arg));
        luaL_argerror(L, arg, lua_tostring(L, -1));
    }
    UChar32 c = first_code_point(uw::check_any_text(L, arg, ustring_mt));
    if (c < 0) luaL_argerror(L, arg, "empty string");
    return c;
}

int char_name(lua_State* L) {
    UChar32 c = check_code_point(L, 1);
    char buf[256];
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = u_charName(c, U_UNICODE_CHAR_NAME, buf, sizeof buf, &status);
    if (U_FAILURE(status) || n <= 0 || n > static_cast<int32_t>(sizeof buf)) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushlstring(L, buf, static_cast<size_t>(n));
    return 1;
}

int hex_digit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// "U+XXXX" with four to six hexadecimal digits; -1 for anything else.
UChar32 from_notation(const char* s, int32_t n) {
    if (n < 6 || n > 8 || (s[0] != 'U' && s[0] != 'u') || s[1] != '+') return -1;
    UChar32 c = 0;
    for (int32_t i = 2; i < n; ++i) {
        int d = hex_digit(s[i]);
        if (d < 0) return -1;
        c = c * 16 + d;
    }
    return c <= 0x10FFFF ? c : -1;
}

int char_fromname(lua_State* L) {
    uw::text t = uw::check_any_text(L, 1, ustring_mt);
    // The longest character name has 88 letters; anything much longer is no name.
    char buf[256];
    int32_t n = 0;
    if (t.is_ustring()) {
        UErrorCode status = U_ZERO_ERROR;
        u_strToUTF8(buf, sizeof buf - 1, &n, t.units, t.len, &status);
        if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) n = -1;
    } else if (t.len < static_cast<int32_t>(sizeof buf)) {
        std::memcpy(buf, t.bytes, static_cast<size_t>(t.len));
        n = t.len;
    } else {
        n = -1;
    }
    UChar32 c = -1;
    if (n >= 0 && std::memchr(buf, '\0', static_cast<size_t>(n)) == nullptr) {
        buf[n] = '\0';
        c = from_notation(buf, n);
        const UCharNameChoice choices[] = {U_UNICODE_CHAR_NAME, U_CHAR_NAME_ALIAS};
        for (UCharNameChoice choice : choices) {
            if (c >= 0 || n == 0) break;
            UErrorCode status = U_ZERO_ERROR;
            UChar32 found = u_charFromName(choice, buf, &status);
            if (U_SUCCESS(status)) c = found;
        }
    }
    if (c < 0)
        lua_pushnil(L);
    else
        lua_pushinteger(L, c);
    return 1;
}

int char_category(lua_State* L) {
    UChar32 c = check_code_point(L, 1);
    lua_rawgeti(L, category_codes, u_charType(c) + 1);
    return 1;
}

int char_script(lua_State* L) {
    UChar32 c = check_code_point(L, 1);
    UErrorCode status = U_ZERO_ERROR;
    UScriptCode s = uscript_getScript(c, &status);
    const char* name = U_SUCCESS(status) ? uscript_getName(s) : nullptr;
    lua_pushstring(L, name ? name : "Unknown");
    return 1;
}

// The name of value v of an enumerated property: its short name, or its long
// name where it has no short one, or nullptr where it has neither.
const char* value_name(UProperty p, int32_t v, UPropertyNameChoice first) {
    const char* name = u_getPropertyValueName(p, v, first);
    if (!name) name = u_getPropertyValueName(p, v, first == U_SHORT_PROPERTY_NAME ? U_LONG_PROPERTY_NAME : U_SHORT_PROPERTY_NAME);
    return name;
}

int char_block(lua_State* L) {
    UChar32 c = check_code_point(L, 1);
    const char* name = value_name(UCHAR_BLOCK, u_getIntPropertyValue(c, UCHAR_BLOCK), U_LONG_PROPERTY_NAME);
    lua_pushstring(L, name ? name : "No_Block");
    return 1;
}

// Pushes the Unicode version in which c was assigned, or nil for a code point
// not assigned yet.
void push_age(lua_State* L, UChar32 c) {
    UVersionInfo v;
    u_charAge(c, v);
    if (v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0) {
        lua_pushnil(L);
        return;
    }
    char buf[U_MAX_VERSION_STRING_LENGTH];
    u_versionToString(v, buf);
    lua_pushstring(L, buf);
}

int char_age(lua_State* L) {
    push_age(L, check_code_point(L, 1));
    return 1;
}

// Pushes a numeric value: an integer where it is one (Lua 5.3 shows 5, not 5.0).
void push_numeric(lua_State* L, UChar32 c) {
    double v = u_getNumericValue(c);
    if (v == U_NO_NUMERIC_VALUE)
        lua_pushnil(L);
    else if (v == std::floor(v) && std::fabs(v) < 9007199254740992.0 &&
             (sizeof(lua_Integer) >= 8 || std::fabs(v) < 2147483648.0))
        lua_pushinteger(L, static_cast<lua_Integer>(v));
    else
        lua_pushnumber(L, v);
}

int char_numeric(lua_State* L) {
    push_numeric(L, check_code_point(L, 1));
    return 1;
}

int char_property(lua_State* L) {
    UChar32 c = check_code_point(L, 1);
    const char* pname = luaL_checkstring(L, 2);
    UProperty p = u_getPropertyEnum(pname);
    if (p >= UCHAR_BINARY_START && p < UCHAR_BINARY_LIMIT) {
        lua_pushboolean(L, u_hasBinaryProperty(c, p));
    } else if (p >= UCHAR_INT_START && p < UCHAR_INT_LIMIT) {
        int32_t v = u_getIntPropertyValue(c, p);
        const char* name = value_name(p, v, U_SHORT_PROPERTY_NAME);
        if (name)
            lua_pushstring(L, name);
        else
            lua_pushinteger(L, v);
    } else if (p == UCHAR_NUMERIC_VALUE) {
        push_numeric(L, c);
    } else if (p == UCHAR_AGE) {
        push_age(L, c);
    } else if (p == UCHAR_INVALID_CODE) {
        return luaL_argerror(L, 2, lua_pushfstring(L, "unknown property '%s'", pname));
    } else {
        return luaL_argerror(L, 2, lua_pushfstring(L, "'%s' is not a binary or enumerated property", pname));
    }
    return 1;
}

// The iterator of codepoints: upvalues 1 the text, 2 whether it is a ustring,
// 3 the next index into it (bytes or units, from 0), 4 the UTF-16 position of
// that index (from 1).
int codepoints_next(lua_State* L) {
    bool ustring = lua_toboolean(L, lua_upvalueindex(2)) != 0;
    int32_t i = static_cast<int32_t>(lua_tointeger(L, lua_upvalueindex(3)));
    lua_Integer pos = lua_tointeger(L, lua_upvalueindex(4));
    UChar32 c;
    if (ustring) {
        const UChar* u = static_cast<const UChar*>(lua_touserdata(L, lua_upvalueindex(1)));
        int32_t n = static_cast<int32_t>(lua_objlen(L, lua_upvalueindex(1)) / sizeof(UChar));
        if (i >= n) return 0;
        U16_NEXT(u, i, n, c);
    } else {
        size_t len;
        const char* s = lua_tolstring(L, lua_upvalueindex(1), &len);
        int32_t n = static_cast<int32_t>(len);
        if (i >= n) return 0;
        U8_NEXT_OR_FFFD(reinterpret_cast<const uint8_t*>(s), i, n, c);
    }
    lua_pushinteger(L, i);
    lua_replace(L, lua_upvalueindex(3));
    lua_pushinteger(L, pos + U16_LENGTH(c));
    lua_replace(L, lua_upvalueindex(4));
    lua_pushinteger(L, c);
    lua_pushinteger(L, pos);
    return 2;
}

int char_codepoints(lua_State* L) {
    uw::text t = uw::check_any_text(L, 1, ustring_mt);
    if (t.is_ustring())
        lua_pushvalue(L, 1);
    else
        lua_pushlstring(L, t.bytes, static_cast<size_t>(t.len));  // a number argument becomes its text
    lua_pushboolean(L, t.is_ustring());
    lua_pushinteger(L, 0);
    lua_pushinteger(L, 1);
    lua_pushcclosure(L, codepoints_next, 4);
    return 1;
}

const luaL_Reg char_functions[] = {
    {"name", char_name},
    {"fromname", char_fromname},
    {"category", char_category},
    {"script", char_script},
    {"block", char_block},
    {"age", char_age},
    {"numeric", char_numeric},
    {"property", char_property},
    {"codepoints", char_codepoints},
    {nullptr, nullptr},
};

void push_version(lua_State* L, const UVersionInfo v) {
    char buf[U_MAX_VERSION_STRING_LENGTH];
    u_versionToString(v, buf);
    lua_pushstring(L, buf);
}

}  // namespace

UW_EXPORT int luaopen_icu_char(lua_State* L) {
    uw::require_ustring(L);
    int umt, pool;
    uw::svc::push_ustring_values(L, &umt, &pool);
    lua_createtable(L, U_CHAR_CATEGORY_COUNT, 0);
    for (int i = 0; i < U_CHAR_CATEGORY_COUNT; ++i) {
        lua_pushstring(L, category_names[i]);
        lua_rawseti(L, -2, i + 1);
    }
    int codes = lua_gettop(L);
    int table = uw::svc::push_module_table(L, "icu.char");
    const int upvalues[] = {umt, pool, codes};
    uw::set_closures(L, table, char_functions, upvalues, 3);
    UVersionInfo v;
    u_getUnicodeVersion(v);
    push_version(L, v);
    lua_setfield(L, table, "UNICODE_VERSION");
    u_getVersion(v);
    push_version(L, v);
    lua_setfield(L, table, "ICU_VERSION");
    lua_settop(L, table);
    return 1;
}
