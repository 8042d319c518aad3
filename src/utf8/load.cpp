// icu.utf8: loading Lua chunks written in UTF-8, which may start with a
// byte-order mark. Files may also start with a '#' line (it still counts in
// line numbers) and may hold precompiled chunks.
#include "utf8/functions.h"

#include <cstdio>

namespace uw::utf8 {
namespace {

// The reader record of one file load; it lives on the loading call's stack.
struct file_reader {
    int32_t extraline;  // deliver a line feed first, for the skipped '#' line
    FILE* f;
    char buff[512];
};

const char* read_file(lua_State*, void* ud, size_t* size) {
    file_reader* r = static_cast<file_reader*>(ud);
    if (r->extraline) {
        r->extraline = 0;
        *size = 1;
        return "\n";
    }
    if (std::feof(r->f)) return nullptr;
    *size = std::fread(r->buff, 1, sizeof r->buff, r->f);
    return *size > 0 ? r->buff : nullptr;
}

// Compiles the file `name`: 0 with the function pushed, or nonzero with a
// message pushed. The file is closed on every path before anything that can
// raise a Lua error (the messages are pushed after fclose).
int load_file(lua_State* L, const char* name) {
    file_reader r;
    r.extraline = 0;
    r.f = std::fopen(name, "r");
    if (!r.f) {
        lua_pushfstring(L, "could not open %s", name);
        return 1;
    }
    int c = std::getc(r.f);
    if (c == 0xEF) {  // taken for a byte-order mark, whatever the next two bytes are
        std::getc(r.f);
        std::getc(r.f);
        c = std::getc(r.f);
    }
    if (c == '#') {
        r.extraline = 1;
        while ((c = std::getc(r.f)) != EOF && c != '\n') {}
        if (c == '\n') c = std::getc(r.f);
    }
    if (c == 27) {  // a precompiled chunk: read it in binary mode
        std::fclose(r.f);
        r.f = std::fopen(name, "rb");
        if (!r.f) {
            lua_pushfstring(L, "unable to reopen %s", name);
            return 1;
        }
        while ((c = std::getc(r.f)) != EOF && c != 27) {}
        r.extraline = 0;
    }
    std::ungetc(c, r.f);
    int top = lua_gettop(L);
    int status = uw_lua_load(L, read_file, &r, name);  // protected: returns, never raises
    bool read_error = std::ferror(r.f) != 0;
    std::fclose(r.f);
    if (read_error) {
        lua_settop(L, top);
        lua_pushfstring(L, "unable to read from %s", name);
        return 1;
    }
    return status;
}

}  // namespace

int loadstring(lua_State* L) {
    size_t len;
    const char* s = luaL_checklstring(L, 1, &len);
    const char* name = luaL_optstring(L, 2, s);
    const char* text = s;
    if (len >= 3 && static_cast<unsigned char>(s[0]) == 0xEF && static_cast<unsigned char>(s[1]) == 0xBB &&
        static_cast<unsigned char>(s[2]) == 0xBF) {
        text += 3;
        len -= 3;
    }
    if (luaL_loadbuffer(L, text, len, name) == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int loadfile(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    if (load_file(L, name) == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int dofile(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    lua_settop(L, 1);
    if (load_file(L, name) != 0) return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - 1;
}

}  // namespace uw::utf8
