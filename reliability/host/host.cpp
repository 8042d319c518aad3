#include "host.h"

#include "frame/openers.h"

#include <cstdio>
#include <cstdlib>

namespace rh {

void* lua_alloc(void* ud, void* ptr, size_t osize, size_t nsize) {
    auto* a = static_cast<allocator*>(ud);
    if (nsize == 0) {
        if (ptr) {
            a->in_use -= osize;
            std::free(ptr);
        }
        return nullptr;
    }
    size_t old = ptr ? osize : 0;
    if (nsize > old) {
        if (a->limit && a->in_use - old + nsize > a->limit) return nullptr;
        if (a->armed) {
            if (a->retry_pending && ptr == a->refused_ptr && nsize == a->refused_size) {
                a->retry_pending = false;
                return nullptr;
            }
            a->retry_pending = false;
            ++a->grows;
            if (a->grows == a->fail_at) {
                a->injected = true;
                a->retry_pending = true;
                a->refused_ptr = ptr;
                a->refused_size = nsize;
                return nullptr;
            }
        }
    }
    void* p = std::realloc(ptr, nsize);
    if (!p) return nullptr;
    a->in_use = a->in_use - old + nsize;
    if (a->in_use > a->peak) a->peak = a->in_use;
    return p;
}

namespace {

struct opener {
    const char* name;
    lua_CFunction open;
};

const opener openers[] = {
    {"icu", luaopen_icu},
    {"icu.ustring", luaopen_icu_ustring},
    {"icu.utf8", luaopen_icu_utf8},
    {"icu.regex", luaopen_icu_regex},
    {"icu.collator", luaopen_icu_collator},
    {"icu.normalizer", luaopen_icu_normalizer},
    {"icu.idna", luaopen_icu_idna},
    {"icu.stringprep", luaopen_icu_stringprep},
    {"icu.ufile", luaopen_icu_ufile},
    {"icu.segment", luaopen_icu_segment},
    {"icu.locale", luaopen_icu_locale},
    {"icu.transliterator", luaopen_icu_transliterator},
    {"icu.spoof", luaopen_icu_spoof},
    {"icu.char", luaopen_icu_char},
    {"icu.bidi", luaopen_icu_bidi},
};

// uw_refused(): true once the state's allocator has refused an injected
// allocation (see workloads/lib.lua).
int refused(lua_State* L) {
    auto* a = static_cast<allocator*>(lua_touserdata(L, lua_upvalueindex(1)));
    lua_pushboolean(L, a->injected);
    return 1;
}

int setup(lua_State* L) {
    luaL_openlibs(L);
    lua_pushlightuserdata(L, lua_touserdata(L, 1));
    lua_pushcclosure(L, refused, 1);
    lua_setglobal(L, "uw_refused");
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    for (const opener& o : openers) {
        lua_pushcfunction(L, o.open);
        lua_setfield(L, -2, o.name);
    }
    lua_pop(L, 1);
    std::string path = std::string(reliability_dir()) + "/workloads/?.lua";
    lua_pushstring(L, path.c_str());
    lua_setfield(L, -2, "path");
    lua_pushstring(L, "");
    lua_setfield(L, -2, "cpath");
    lua_pop(L, 1);
    lua_pushcfunction(L, luaopen);
    lua_setglobal(L, "uw_luaopen");
    return 0;
}

}  // namespace

lua_State* new_state(allocator* a) {
    lua_State* L = lua_newstate(lua_alloc, a);
    if (!L) return nullptr;
    lua_pushcfunction(L, setup);
    lua_pushlightuserdata(L, a);
    if (lua_pcall(L, 1, 0, 0) != 0) {
        std::fprintf(stderr, "state setup: %s\n", lua_tostring(L, -1));
        lua_close(L);
        return nullptr;
    }
    return L;
}

const char* reliability_dir() {
    const char* env = std::getenv("UW_RELIABILITY_DIR");
    return env && *env ? env : UW_RELIABILITY_DIR;
}

bool load_script(lua_State* L, const std::string& relpath) {
    std::string path = std::string(reliability_dir()) + "/" + relpath;
    if (luaL_loadfile(L, path.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), lua_tostring(L, -1));
        lua_pop(L, 1);
        return false;
    }
    return true;
}

void gc_every_step(lua_State* L, bool generational) {
#if LUA_VERSION_NUM >= 504
    if (generational) {
        lua_gc(L, LUA_GCGEN, 1, 10);
        lua_gc(L, LUA_GCCOLLECT, 0);
        return;
    }
    // A pause of 0, and a step size (a power of two) so large that every
    // step runs the cycle to its end.
    lua_gc(L, LUA_GCSETPAUSE, 0);
    lua_gc(L, LUA_GCINC, 0, 0, 40);
    lua_gc(L, LUA_GCCOLLECT, 0);
#else
    (void)generational;
    // A pause of 0 restarts the collector as soon as a cycle ends, and a huge
    // step multiplier makes every step run the cycle to its end: a full
    // collection at every allocation check of the interpreter and the API.
    // The collection that follows starts the regime (the threshold then
    // stays at zero).
    lua_gc(L, LUA_GCSETPAUSE, 0);
    lua_gc(L, LUA_GCSETSTEPMUL, 1 << 30);
    lua_gc(L, LUA_GCCOLLECT, 0);
#endif
}

}  // namespace rh
