// The icu.ufile module: ufile values and the handle operations (open, close,
// flush, rewind, locale, encoding). Reading and writing live in io.cpp.
#include "frame/front.h"
#include "frame/openers.h"
#include "ufile/ufile.h"
#include "ustring/ustring.h"

#include <unicode/ucnv.h>

namespace uw::ufile {
namespace {

// True when ICU can open a converter of that name (null and "" are ICU's
// default converter and "no converter", which always work).
bool converter_exists(const char* name) {
    if (name == nullptr || *name == '\0') return true;
    UErrorCode status = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open(name, &status);
    if (cnv) ucnv_close(cnv);
    return U_SUCCESS(status);
}

int ufile_open(lua_State* L) {
    const char* name = luaL_checklstring(L, 1, nullptr);
    const char* mode = luaL_optlstring(L, 2, "r", nullptr);
    const char* encoding = luaL_optlstring(L, 3, nullptr, nullptr);
    const char* locale = luaL_optlstring(L, 4, nullptr, nullptr);
    // The userdata exists before the file is opened, so no handle can be lost
    // to a memory error; while it holds null the collector skips it.
    UFILE** s = static_cast<UFILE**>(lua_newuserdata(L, sizeof(UFILE*)));
    *s = nullptr;
    lua_pushvalue(L, lua_upvalueindex(mt_up));
    lua_setmetatable(L, -2);
    // An unknown encoding is refused before the platform opens the file, so
    // that a failed open in mode "w" does not truncate an existing file.
    if (converter_exists(encoding)) *s = u_fopen(name, mode, locale, encoding);
    if (*s == nullptr) {
        lua_pushnil(L);
        lua_pushliteral(L, "unable to initialize ufile");
        return 2;
    }
    return 1;
}

int ufile_close(lua_State* L) {
    UFILE* f = check_open(L);
    *slot(L, 1) = nullptr;
    u_fclose(f);
    lua_pushboolean(L, 1);
    return 1;
}

int ufile_flush(lua_State* L) {
    u_fflush(check_open(L));
    return 0;
}

int ufile_rewind(lua_State* L) {
    u_frewind(check_open(L));
    return 0;
}

int ufile_locale(lua_State* L) {
    UFILE* f = check_open(L);
    if (lua_gettop(L) == 1) {
        lua_pushstring(L, u_fgetlocale(f));
        return 1;
    }
    const char* name = luaL_optlstring(L, 2, nullptr, nullptr);
    if (u_fsetlocale(f, name) != 0) {
        lua_pushliteral(L, "unable to set ufile locale");
        lua_error(L);
    }
    lua_settop(L, 1);
    return 1;
}

int ufile_encoding(lua_State* L) {
    UFILE* f = check_open(L);
    if (lua_gettop(L) == 1) {
        lua_pushstring(L, u_fgetcodepage(f));
        return 1;
    }
    const char* name = luaL_optlstring(L, 2, nullptr, nullptr);
    // ICU drops the file's converter before it tries the new name, so a name
    // it cannot open would leave the file without one (text written as
    // invariant characters only). Unknown names therefore never reach it, and
    // should the change still fail, the previous converter is reopened.
    bool done = false;
    if (converter_exists(name)) {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* old = u_fgetConverter(f);
        const char* old_name = old ? ucnv_getName(old, &status) : nullptr;
        int top = lua_gettop(L);
        if (old_name) lua_pushstring(L, old_name);  // a copy that survives the old converter
        done = u_fsetcodepage(name, f) == 0;
        if (!done && old_name && u_fgetConverter(f) == nullptr)
            u_fsetcodepage(lua_tostring(L, top + 1), f);
        lua_settop(L, top);
    }
    if (!done) {
        lua_pushliteral(L, "unable to set ufile encoding");
        lua_error(L);
    }
    lua_settop(L, 1);
    return 1;
}

// The ufile argument of the metamethods, which have no upvalues: tested
// against the registry's metatable. Returns the block.
UFILE** check_ufile_meta(lua_State* L) {
    luaL_getmetatable(L, registry_name);
    UFILE** s = static_cast<UFILE**>(check_type(L, 1, lua_gettop(L), "ufile"));
    lua_pop(L, 1);
    return s;
}

// Also callable from scripts: closes the handle at most once and leaves the
// ufile closed, so every later use is refused instead of touching freed memory.
int ufile_gc(lua_State* L) {
    UFILE** s = check_ufile_meta(L);
    if (UFILE* f = *s) {
        *s = nullptr;
        u_fclose(f);
    }
    return 0;
}

int ufile_tostring(lua_State* L) {
    UFILE** s = check_ufile_meta(L);
    if (*s == nullptr)
        lua_pushliteral(L, "ufile (closed)");
    else
        lua_pushfstring(L, "ufile (%p)", static_cast<void*>(*s));
    return 1;
}

const luaL_Reg metamethods[] = {
    {"__gc", ufile_gc},
    {"__tostring", ufile_tostring},
#if LUA_VERSION_NUM >= 504
    // A to-be-closed variable (local f <close> = ...) closes the file when it
    // goes out of scope, once, as the collector would.
    {"__close", ufile_gc},
#endif
    {nullptr, nullptr},
};

const luaL_Reg no_functions[] = {{nullptr, nullptr}};

const luaL_Reg functions[] = {
    {"open", ufile_open},
    {"encoding", ufile_encoding},
    {"locale", ufile_locale},
    {"read", ufile_read},
    {"write", ufile_write},
    {"lines", ufile_lines},
    {"rewind", ufile_rewind},
    {"flush", ufile_flush},
    {"close", ufile_close},
    {nullptr, nullptr},
};

}  // namespace
}  // namespace uw::ufile

UW_EXPORT int luaopen_icu_ufile(lua_State* L) {
    using namespace uw::ufile;
    uw::require_ustring(L);
    int base = lua_gettop(L);
    lua_getfield(L, LUA_REGISTRYINDEX, uw::ustring_registry);
    lua_getfield(L, LUA_REGISTRYINDEX, uw::ustring_pool_registry);
    luaL_newmetatable(L, registry_name);
    luaL_setfuncs(L, metamethods, 0);
    uw::open_module(L, "icu.ufile", no_functions);
    lua_pushnil(L);
    const int mt = base + 3, module = base + 4;
    const int upvalues[] = {mt, base + 1, base + 2, base + 5};
    uw::set_closures(L, module, functions, upvalues, 4);
    lua_pushvalue(L, module);
    lua_setfield(L, mt, "__index");
    if (uw::push_ffi(L)) {
        lua_newtable(L);
        lua_pushvalue(L, mt);
        lua_pushvalue(L, base + 1);
        lua_pushvalue(L, base + 2);
        lua_pushcclosure(L, lines_resume, 3);
        lua_setfield(L, -2, "lines_resume");
        lua_pushvalue(L, mt);
        lua_pushcclosure(L, lines_ready, 1);
        lua_setfield(L, -2, "lines_ready");
        uw::run_front(L, module, "icu.ufile", uw::fronts::ufile);
    }
    lua_settop(L, module);
    return 1;
}
