// The icu.regex module: regex values, compile/clone/decompile/escape, the
// metamethods and the opener.
#include "regex/regex.h"

#include "frame/openers.h"
#include "ustring/functions.h"

#include <cmath>

namespace uw::rx {

// The returned pointer stays good only while the regex stays open. Callers that allocate after
// this call fetch the handle again, since a collection can run finalizers.
URegularExpression* check_regex(lua_State* L, int arg) {
    auto** s = static_cast<URegularExpression**>(check_type(L, arg, regex_mt, "regex"));
    if (!*s) luaL_argerror(L, arg, "regex is closed");
    return *s;
}

URegularExpression** push_regex(lua_State* L) {
    // The slot is nulled before the metatable goes on, so __gc can never find an unset pointer in
    // it: a regex collected before its handle is stored is simply a closed one.
    auto** s = static_cast<URegularExpression**>(lua_newuserdata(L, sizeof(URegularExpression*)));
    *s = nullptr;
    lua_pushvalue(L, regex_mt);
    lua_setmetatable(L, -2);
    return s;
}

namespace {

// Removes the text record of the regex at idx. Assigning to an existing key
// never allocates, and an absent key is left absent.
void drop_text(lua_State* L, int idx) {
    // Both pushes of idx happen at the stack height of entry, so the index means the same regex
    // each time. Raw access keeps the metatable of the text table out of it.
    lua_pushvalue(L, idx);
    lua_rawget(L, texts);
    bool present = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (present) {
        lua_pushvalue(L, idx);
        lua_pushnil(L);
        lua_rawset(L, texts);
    }
}

}  // namespace

// The slot is nulled first, so a second call, for example from __gc after an explicit close,
// returns early and the handle is closed once. From then on only the local holds the handle, and
// an error raised before uregex_close would leak it; this is why drop_text must not allocate.
void close_regex(lua_State* L, int idx) {
    URegularExpression** s = slot(L, idx);
    URegularExpression* re = *s;
    if (!re) return;
    *s = nullptr;
    drop_text(L, idx);
    uregex_close(re);
}

// Both indices must be absolute: the previous record is pushed first and stays on the stack, so a
// negative index would point at another value by the time it is used again.
UErrorCode set_text(lua_State* L, int regex, int text) {
    lua_pushvalue(L, regex);
    lua_rawget(L, texts);  // the previous record, put back if ICU refuses
    lua_pushvalue(L, regex);
    lua_pushvalue(L, text);
    lua_rawset(L, texts);
    // The slot is read after the record is written, because that write may allocate. A closed
    // regex is reported as an illegal argument and ends with no record at all.
    URegularExpression* re = *slot(L, regex);
    UErrorCode status = U_ZERO_ERROR;
    if (re)
        uregex_setText(re, ustring_units(L, text), ustring_length(L, text), &status);
    else
        status = U_ILLEGAL_ARGUMENT_ERROR;
    if (U_FAILURE(status)) {
        // With the regex pushed again, the previous record is at -2. It goes back because the
        // handle still points into that older text; if there was none, the nil written here
        // removes the key. The key exists already, so this write cannot run out of memory.
        lua_pushvalue(L, regex);
        if (re)
            lua_pushvalue(L, -2);
        else
            lua_pushnil(L);
        lua_rawset(L, texts);
    }
    lua_pop(L, 1);
    return status;
}

// ICU goes on matching while this returns true. The context pointer is the hook_watch passed to
// arm, which must outlive the search.
UBool keep_matching(const void* watch, int32_t) {
    return !hooks_changed(*static_cast<const hook_watch*>(watch));
}

// Neither branch returns, so callers need no code after it. A stop by the callback is also a
// failure status, so it has to be tested before the general case.
void match_failure(lua_State* L, UErrorCode status) {
    if (status == U_REGEX_STOPPED_BY_CALLER) raise_interrupted(L);
    hard_failure(L, status);
}

// The result can come with a failed status, and the caller must then close it if it is not null.
// ICU calls do nothing once the status is a failure, so one check after the whole chain covers the
// clone and the four limit calls.
URegularExpression* clone_regex(URegularExpression* re, UErrorCode* status) {
    URegularExpression* c = uregex_clone(re, status);
    if (U_FAILURE(*status)) return c;
    int32_t t = uregex_getTimeLimit(re, status);
    int32_t k = uregex_getStackLimit(re, status);
    uregex_setTimeLimit(c, t, status);
    uregex_setStackLimit(c, k, status);
    return c;
}

namespace {

// The limits given to regexes when they are compiled: a block in the
// registry, shared by every opening of the module in a state. Until a script
// sets them they are ICU's own (no time limit, ICU's stack limit).
constexpr const char* limits_registry = "icu.regex limits";

// Plain data in a userdata without a metatable, so it needs no finalizer. A time of 0 means no
// time limit.
struct limits {
    int32_t time;
    int32_t stack;
};

// The defaults block, created on first use with ICU's values.
limits* default_limits(lua_State* L) {
    // A missing field gives nil, for which lua_touserdata returns null. The pointer remains valid
    // after the pop because the registry keeps the block alive.
    lua_getfield(L, LUA_REGISTRYINDEX, limits_registry);
    auto* d = static_cast<limits*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (d) return d;
    d = static_cast<limits*>(lua_newuserdata(L, sizeof(limits)));
    d->time = 0;
    d->stack = 8000000;  // ICU's default for a new matcher
    UErrorCode st = U_ZERO_ERROR;
    UParseError pe;
    // A throwaway pattern is compiled only to ask ICU for its actual stack limit; if that fails,
    // the value set above stays. No Lua call is made while the probe is open, so no Lua error can
    // leak it.
    if (URegularExpression* probe = uregex_openC("a", 0, &pe, &st)) {
        st = U_ZERO_ERROR;
        int32_t k = uregex_getStackLimit(probe, &st);
        if (U_SUCCESS(st)) d->stack = k;
        uregex_close(probe);
    }
    lua_setfield(L, LUA_REGISTRYINDEX, limits_registry);
    return d;
}

// Gives a freshly compiled regex the defaults, unless they are ICU's own.
void apply_defaults(lua_State* L, int regex) {
    // The block is only looked up here, not created: as long as no script has set a default,
    // compiling a regex costs no extra calls to ICU.
    lua_getfield(L, LUA_REGISTRYINDEX, limits_registry);
    const auto* d = static_cast<const limits*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (!d) return;
    URegularExpression* re = *slot(L, regex);
    UErrorCode st = U_ZERO_ERROR;
    uregex_setTimeLimit(re, d->time, &st);
    uregex_setStackLimit(re, d->stack, &st);
}

// A limit argument: a number, truncated toward zero; ICU refuses negative ones.
int32_t check_limit(lua_State* L, int arg) {
    int32_t n = to_int32(luaL_checknumber(L, arg));
    if (n < 0) hard_failure(L, U_ILLEGAL_ARGUMENT_ERROR);
    return n;
}

using get_limit_fn = int32_t (*)(const URegularExpression*, UErrorCode*);
using set_limit_fn = void (*)(URegularExpression*, int32_t, UErrorCode*);

// Shared body of the time and stack limit methods. Without a value it returns the current limit;
// with one it sets the limit and returns the regex itself, so calls can be chained.
int limit(lua_State* L, get_limit_fn get, set_limit_fn set) {
    URegularExpression* re = check_regex(L, 1);
    UErrorCode status = U_ZERO_ERROR;
    if (lua_isnoneornil(L, 2)) {
        int32_t n = get(re, &status);
        if (U_FAILURE(status)) hard_failure(L, status);
        lua_pushinteger(L, n);
        return 1;
    }
    int32_t n = check_limit(L, 2);
    set(re, n, &status);
    if (U_FAILURE(status)) hard_failure(L, status);
    lua_settop(L, 1);
    return 1;
}

}  // namespace

int timelimit(lua_State* L) { return limit(L, uregex_getTimeLimit, uregex_setTimeLimit); }

int stacklimit(lua_State* L) { return limit(L, uregex_getStackLimit, uregex_setStackLimit); }

// Returns the previous default, so that a script can restore it later. The new value reaches
// regexes compiled from now on; existing ones keep theirs, and clones take the limits of their
// source. The argument is checked first, so a refused value leaves the default as it was.
int settimelimit(lua_State* L) {
    int32_t n = check_limit(L, 1);
    limits* d = default_limits(L);
    lua_pushinteger(L, d->time);
    d->time = n;
    return 1;
}

// Works like settimelimit, on the stack field of the same block.
int setstacklimit(lua_State* L) {
    int32_t n = check_limit(L, 1);
    limits* d = default_limits(L);
    lua_pushinteger(L, d->stack);
    d->stack = n;
    return 1;
}

void push_span(lua_State* L, const UChar* text, int32_t len, int32_t s, int32_t e) {
    // A group that took no part has s = e = -1 and becomes the span [0, 0). With len = 5, s = 2
    // and e = 4, two units starting at text + 2 are pushed.
    if (s < 0 || e < s || e > len) s = e = 0;
    push_units(L, text + s, static_cast<size_t>(e - s), ustring_mt, pool);
}

namespace {

// Reads a flags argument: a number (its low 32 bits after truncation toward
// zero) or a string of flag letters.
uint32_t check_flags(lua_State* L, int arg) {
    // lua_isnumber also accepts strings that read as numbers, so "2" is taken as a bit value and
    // not as letters. An absent or nil argument falls through to the empty string and gives 0, and
    // repeating a letter changes nothing.
    if (lua_isnumber(L, arg)) return check_bits32(L, arg);
    size_t n;
    const char* s = luaL_optlstring(L, arg, "", &n);
    uint32_t flags = 0;
    for (size_t i = 0; i < n; ++i) {
        switch (s[i]) {
            case 'i': flags |= UREGEX_CASE_INSENSITIVE; break;
            case 'm': flags |= UREGEX_MULTILINE; break;
            case 's': flags |= UREGEX_DOTALL; break;
            case 'w': flags |= UREGEX_UWORD; break;
            case 'x': flags |= UREGEX_COMMENTS; break;
            default: luaL_argerror(L, arg, "unrecognised flag");
        }
    }
    return flags;
}

// The bound of 0x80 comes before strchr because strchr converts its argument to char: the code
// unit 0x015C would otherwise be cut to 0x5C and be taken for a backslash.
bool is_special(unsigned c) {
    return c == 0 || (c < 0x80 && std::strchr("\\|*+?{}()[].^$", static_cast<int>(c)) != nullptr);
}

}  // namespace

// Gives the regex on success, or nil, ICU's error name, and the line and offset of the error.
// Flags are checked before a handle exists, so a bad flag raises with nothing to close.
int compile(lua_State* L) {
    uint32_t flags = check_flags(L, 2);
    UParseError pe;
    // Zeroed so that line and offset are defined even when ICU fails without filling them in.
    std::memset(&pe, 0, sizeof pe);
    UErrorCode status = U_ZERO_ERROR;
    URegularExpression** s;
    if (lua_isstring(L, 1)) {
        // The pattern stays at index 1 while push_regex allocates, so the pointer into it remains
        // valid. Numbers also take this branch, since lua_isstring accepts them.
        const char* pattern = lua_tostring(L, 1);
        s = push_regex(L);
        *s = uregex_openC(pattern, flags, &pe, &status);
    } else {
        int32_t len;
        const UChar* pattern = check_ustring(L, 1, ustring_mt, &len);
        s = push_regex(L);
        *s = uregex_open(pattern, len, flags, &pe, &status);
    }
    if (U_FAILURE(status)) {
        // The slot is nulled after the close, so the later __gc of the discarded userdata finds
        // nothing to do.
        if (*s) uregex_close(*s);
        *s = nullptr;
        lua_pop(L, 1);
        lua_pushnil(L);
        lua_pushstring(L, u_errorName(status));
        lua_pushinteger(L, pe.line);
        lua_pushinteger(L, pe.offset);
        return 4;
    }
    apply_defaults(L, lua_gettop(L));
    return 1;
}

int call(lua_State* L) {
    // The module table itself is the first argument; a direct call of the
    // metamethod may come without any.
    if (lua_gettop(L) > 0) lua_remove(L, 1);
    return compile(L);
}

int clone(lua_State* L) {
    check_regex(L, 1);
    URegularExpression** s = push_regex(L);
    // Checked again because push_regex allocates, and a finalizer run by a collection could have
    // closed the source. The copy gets no text record; it has no subject until text() gives it
    // one.
    URegularExpression* re = check_regex(L, 1);
    UErrorCode status = U_ZERO_ERROR;
    *s = clone_regex(re, &status);
    if (U_FAILURE(status)) {
        if (*s) uregex_close(*s);
        *s = nullptr;
        lua_pop(L, 1);
        return soft_failure(L, status);
    }
    return 1;
}

// Returns the pattern as a ustring and the flags in a form that check_flags accepts, so both
// results can be handed back to compile.
int decompile(lua_State* L) {
    URegularExpression* re = check_regex(L, 1);
    UErrorCode status = U_ZERO_ERROR;
    int32_t len = 0;
    uregex_pattern(re, &len, &status);
    if (U_FAILURE(status)) return soft_failure(L, status);
    if (len < 0) len = 0;
    // The pattern is copied out of the handle only after the scratch block
    // exists, so that no allocation happens while we hold ICU's pointer.
    auto* copy = static_cast<UChar*>(push_scratch(L, static_cast<size_t>(len) * sizeof(UChar)));
    re = check_regex(L, 1);
    status = U_ZERO_ERROR;
    const UChar* pattern = uregex_pattern(re, &len, &status);
    if (U_FAILURE(status)) return soft_failure(L, status);
    if (len > 0) std::memcpy(copy, pattern, static_cast<size_t>(len) * sizeof(UChar));
    push_units(L, copy, static_cast<size_t>(len), ustring_mt, pool);
    // Takes the scratch block out from under the ustring, leaving the pattern directly below the
    // flags as the first of the two results.
    lua_remove(L, -2);
    re = check_regex(L, 1);
    status = U_ZERO_ERROR;
    int32_t flags = uregex_flags(re, &status);
    if (U_FAILURE(status)) hard_failure(L, status);
    constexpr int32_t letter_bits = UREGEX_CASE_INSENSITIVE | UREGEX_COMMENTS | UREGEX_DOTALL |
                                    UREGEX_MULTILINE | UREGEX_UWORD;
    // Some flags, such as UREGEX_LITERAL, have no letter. If one of them is set, the whole value
    // is returned as a number, because a string would lose it.
    if (flags & ~letter_bits) {
        lua_pushinteger(L, flags);
        return 2;
    }
    // At most five letters are written, and the length is passed along, so no terminator is
    // needed. Case-insensitive plus multiline gives "im"; no flags give the empty string.
    char letters[8];
    size_t n = 0;
    if (flags & UREGEX_CASE_INSENSITIVE) letters[n++] = 'i';
    if (flags & UREGEX_COMMENTS) letters[n++] = 'x';
    if (flags & UREGEX_DOTALL) letters[n++] = 's';
    if (flags & UREGEX_MULTILINE) letters[n++] = 'm';
    if (flags & UREGEX_UWORD) letters[n++] = 'w';
    lua_pushlstring(L, letters, n);
    return 2;
}

// Puts a backslash before each special character, so that "a.b" becomes "a\.b". The result has the
// kind of the argument: a string for a string or number, a ustring for a ustring.
int escape(lua_State* L) {
    if (lua_isstring(L, 1)) {
        size_t n;
        const char* s = lua_tolstring(L, 1, &n);
        luaL_Buffer b;
        luaL_buffinit(L, &b);
        for (size_t i = 0; i < n; ++i) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            if (is_special(c)) luaL_addchar(&b, '\\');
            luaL_addchar(&b, static_cast<char>(c));
        }
        luaL_pushresult(&b);
        return 1;
    }
    if (!has_type(L, 1, ustring_mt)) luaL_argerror(L, 1, "expecting ustring or string");
    const UChar* u = ustring_units(L, 1);
    size_t n = static_cast<size_t>(ustring_length(L, 1));
    // Counting first gives the exact size of the output, n + specials units, and lets a ustring
    // with nothing to escape be returned as it is, without a copy.
    size_t specials = 0;
    for (size_t i = 0; i < n; ++i) specials += is_special(u[i]);
    if (specials == 0) {
        lua_settop(L, 1);
        return 1;
    }
    auto* out = static_cast<UChar*>(push_scratch(L, (n + specials) * sizeof(UChar)));
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) {
        if (is_special(u[i])) out[k++] = u'\\';
        out[k++] = u[i];
    }
    push_units(L, out, k, ustring_mt, pool);
    return 1;
}

int gc(lua_State* L) {
    // A value of another type is ignored instead of raising, as scripts can reach metamethods and
    // call them with anything.
    if (has_type(L, 1, regex_mt)) close_regex(L, 1);
    return 0;
}

int tostring(lua_State* L) {
    // Uses check_type and not check_regex, so that a closed regex can still be printed.
    auto** s = static_cast<URegularExpression**>(check_type(L, 1, regex_mt, "regex"));
    if (*s)
        lua_pushfstring(L, "icu.regex: %p", static_cast<void*>(*s));
    else
        lua_pushliteral(L, "icu.regex: closed");
    return 1;
}

int match_tostring(lua_State* L) {
    // This read goes through __index, so it makes the text if no script has read it yet. A match
    // without a recorded subject has no value and ends in the error below.
    lua_getfield(L, 1, "value");
    if (!luaL_getmetafield(L, -1, "__tostring")) luaL_error(L, "match value has no __tostring");
    lua_insert(L, -2);
    lua_call(L, 1, 1);
    // The string belongs to the value on top of the stack, which must stay there until
    // lua_pushfstring has copied it.
    const char* s = lua_tostring(L, -1);
    if (!s) luaL_error(L, "'__tostring' must return a string");
    lua_pushfstring(L, "match: \"%s\"", s);
    return 1;
}

namespace {

// These serve both as module functions and as methods, because the module table is also the
// __index of the regex metatable. The __call entry works because the table is its own metatable.
const luaL_Reg functions[] = {
    {"compile", compile},
    {"__call", call},
    {"clone", clone},
    {"match", match},
    {"gmatch", gmatch},
    {"replace", replace},
    {"split", split},
    {"text", text},
    {"bounds", bounds},
    {"transparentbounds", transparentbounds},
    {"anchoringbounds", anchoringbounds},
    {"matches", matches},
    {"lookingat", lookingat},
    {"find", find},
    {"reset", reset},
    {"groupcount", value},
    {"value", value},
    {"range", range},
    {"decompile", decompile},
    {"isregex", uw::ustr::isustring},
    {"escape", escape},
    {"timelimit", timelimit},
    {"stacklimit", stacklimit},
    {"settimelimit", settimelimit},
    {"setstacklimit", setstacklimit},
    {nullptr, nullptr},
};

// Names for the numeric form of the flags argument, including those that have no letter in
// check_flags.
const constant flags[] = {
    {"CANON_EQ", UREGEX_CANON_EQ},
    {"CASE_INSENSITIVE", UREGEX_CASE_INSENSITIVE},
    {"COMMENTS", UREGEX_COMMENTS},
    {"DOTALL", UREGEX_DOTALL},
    {"LITERAL", UREGEX_LITERAL},
    {"MULTILINE", UREGEX_MULTILINE},
    {"UNIX_LINES", UREGEX_UNIX_LINES},
    {"UWORD", UREGEX_UWORD},
    {"ERROR_ON_UNKNOWN_ESCAPES", UREGEX_ERROR_ON_UNKNOWN_ESCAPES},
    {nullptr, 0},
};

const luaL_Reg regex_metamethods[] = {
    {"__gc", gc},
    {"__tostring", tostring},
    {nullptr, nullptr},
};

const luaL_Reg match_metamethods[] = {
    {"__tostring", match_tostring},
    {nullptr, nullptr},
};

// Closures over the module's upvalues, set after the plain __tostring.
const luaL_Reg match_closures[] = {
    {"__index", match_index},
    {nullptr, nullptr},
};

// The module table is opened empty, since its functions need upvalues and are added by
// set_closures.
const luaL_Reg no_functions[] = {{nullptr, nullptr}};

}  // namespace
}  // namespace uw::rx

UW_EXPORT int luaopen_icu_regex(lua_State* L) {
    using namespace uw;
    require_ustring(L);
    luaL_checkstack(L, 24, "opening icu.regex");
    // On a repeated opening luaL_newmetatable pushes the metatable already registered, so regexes
    // from earlier openings share it with new ones.
    luaL_newmetatable(L, "icu.regex");
    int rmt = lua_gettop(L);
    luaL_newmetatable(L, "icu.regex match");
    int mmt = lua_gettop(L);
    luaL_setfuncs(L, rx::match_metamethods, 0);
    lua_getfield(L, LUA_REGISTRYINDEX, ustring_registry);
    int umt = lua_gettop(L);
    // The text table outlives any one opening: regexes made by an earlier
    // opening still point into the texts it holds, so it is reused.
    lua_getfield(L, LUA_REGISTRYINDEX, "icu.regex text");
    int tt = lua_gettop(L);
    if (!lua_istable(L, tt)) {
        // Popping the non-table value frees index tt, and the new table lands on that same index,
        // so tt is right on both paths.
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, tt);
        lua_setfield(L, LUA_REGISTRYINDEX, "icu.regex text");
        lua_newtable(L);
        lua_pushliteral(L, "k");
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, tt);
    }
    lua_getfield(L, LUA_REGISTRYINDEX, ustring_pool_registry);
    int p = lua_gettop(L);
    uw::open_module(L, "icu.regex", rx::no_functions);
    int t = lua_gettop(L);
    lua_pushvalue(L, rmt);
    lua_pushvalue(L, umt);
    lua_pushvalue(L, p);
    lua_pushvalue(L, tt);
    // The iterator cannot be its own upvalue before it exists, so position 5 holds nil.
    // gmatch_step does not read that position, but it must be filled to keep match_mt at 6.
    lua_pushnil(L);
    lua_pushvalue(L, mmt);
    lua_pushcclosure(L, rx::gmatch_step, 6);
    int it = lua_gettop(L);
    // The order must match the upvalue indices declared in regex.h; swapping two entries would
    // make the closures use the wrong table without any compile error.
    const int upvalues[] = {rmt, umt, p, tt, it, mmt};
    set_closures(L, t, rx::functions, upvalues, 6);
    set_constants(L, t, rx::flags);
    set_closures(L, rmt, rx::regex_metamethods, upvalues, 6);
    set_closures(L, mmt, rx::match_closures, upvalues, 6);
    lua_pushvalue(L, t);
    lua_setfield(L, rmt, "__index");
    lua_pushvalue(L, t);
    lua_setmetatable(L, t);
    lua_pushvalue(L, t);
    return 1;
}
