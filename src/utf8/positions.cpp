// The per-state cache of position indexes (see positions.h).
//
// Registry "icu.utf8 positions" holds a table C: C[1..slots] the indexes
// (userdata blocks), C[slots+1..2*slots] the strings they index, C[control]
// a block with the string pointers, use marks and the switch, C[sentinel_mt]
// the metatable of the collection sentinel, and C.switch. The sentinel is a
// userdata nobody refers to; its finalizer runs once per collection cycle,
// ages the entries and makes the next sentinel.
#include "utf8/positions.h"

#include <dlfcn.h>

namespace uw::utf8 {
namespace {

constexpr int slots = 8;
constexpr int control_slot = 2 * slots + 1;
constexpr int sentinel_mt_slot = 2 * slots + 2;

struct control {
    const char* s[slots];
    int32_t n[slots];
    pattern::utf8_index* ix[slots];  // the index of s[i] (its block is C[i + 1])
    bool used[slots];
    int next;  // the slot replaced when every entry is in use
    bool off;  // the index is switched off
    int64_t walked;  // bytes walked to find positions (see walked())
};

control* control_of(lua_State* L, int cache) {
    lua_rawgeti(L, cache, control_slot);
    control* c = static_cast<control*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return c;
}

void clear_slot(lua_State* L, int cache, control* c, int i) {
    c->s[i] = nullptr;
    c->n[i] = 0;
    c->ix[i] = nullptr;
    c->used[i] = false;
    lua_pushboolean(L, 0);
    lua_rawseti(L, cache, i + 1);
    lua_pushboolean(L, 0);
    lua_rawseti(L, cache, slots + i + 1);
}

void arm_sentinel(lua_State* L, int cache) {
    lua_newuserdata(L, 1);
    lua_rawgeti(L, cache, sentinel_mt_slot);
    lua_setmetatable(L, -2);
    lua_pop(L, 1);
}

// __gc of the sentinel (upvalue 1: its cache): one collection cycle has
// passed. Entries not used since the last cycle are dropped. The next
// sentinel is made while the registry holds this cache; a cache that was
// replaced is left to the collector.
int cycle(lua_State* L) {
    const int cache = lua_upvalueindex(1);
    control* c = control_of(L, cache);
    for (int i = 0; i < slots; ++i) {
        if (c->used[i]) {
            c->used[i] = false;
        } else if (c->s[i]) {
            clear_slot(L, cache, c, i);
        }
    }
    lua_getfield(L, LUA_REGISTRYINDEX, positions_registry);
    bool current = lua_rawequal(L, -1, cache) != 0;
    lua_pop(L, 1);
    if (current) arm_sentinel(L, cache);
    return 0;
}

// C.switch(on) (upvalue 1: the control block): with false, no index is used
// from then on; with true, again.
int switch_index(lua_State* L) {
    control* c = static_cast<control*>(lua_touserdata(L, lua_upvalueindex(1)));
    c->off = !lua_toboolean(L, 1);
    return 0;
}

// C.walked() (upvalue 1: the control block): the bytes walked since the
// last call.
int walked(lua_State* L) {
    control* c = static_cast<control*>(lua_touserdata(L, lua_upvalueindex(1)));
    lua_pushnumber(L, static_cast<lua_Number>(c->walked));
    c->walked = 0;
    return 1;
}

// The sentinel's finalizer is this library's code, and Lua runs finalizers
// when it closes a state, after (in LuaJIT's order) it has unloaded the
// library; so the library stays loaded once a cache exists.
void pin_library() {
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&cycle), &info) && info.dli_fname)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// Pushes the cache table (made on first use); false when the registry field is false.
bool push_cache(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, positions_registry);
    if (lua_istable(L, -1)) return true;
    if (!lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    lua_pop(L, 1);
    lua_createtable(L, sentinel_mt_slot, 2);
    int cache = lua_gettop(L);
    // Booleans keep the slots in the table's array part, where setting them
    // never allocates.
    for (int i = 1; i <= 2 * slots; ++i) {
        lua_pushboolean(L, 0);
        lua_rawseti(L, cache, i);
    }
    control* c = static_cast<control*>(lua_newuserdata(L, sizeof(control)));
    std::memset(c, 0, sizeof *c);
    lua_pushvalue(L, -1);
    lua_rawseti(L, cache, control_slot);
    lua_pushvalue(L, -1);
    lua_pushcclosure(L, switch_index, 1);
    lua_setfield(L, cache, "switch");
    lua_pushcclosure(L, walked, 1);
    lua_setfield(L, cache, "walked");
    lua_createtable(L, 0, 1);
    lua_pushvalue(L, cache);
    lua_pushcclosure(L, cycle, 1);
    lua_setfield(L, -2, "__gc");
    lua_rawseti(L, cache, sentinel_mt_slot);
    lua_pushvalue(L, cache);
    lua_setfield(L, LUA_REGISTRYINDEX, positions_registry);
    pin_library();
    arm_sentinel(L, cache);
    return true;
}

}  // namespace

void push_positions_cache(lua_State* L) {
    if (!push_cache(L)) {
        lua_pushboolean(L, 0);
        lua_pushboolean(L, 0);
        return;
    }
    lua_rawgeti(L, -1, control_slot);
}

pattern::utf8_index* push_index(lua_State* L, int arg, const char* s, int32_t n, int cache_index) {
    if (n < indexed_from) return nullptr;
    int cache = cache_index;
    control* c;
    if (cache) {
        // The closures' upvalues: the cache, then its control block.
        c = static_cast<control*>(lua_touserdata(L, lua_upvalueindex(2)));
        if (!c) return nullptr;
    } else {
        if (!push_cache(L)) return nullptr;
        cache = lua_gettop(L);
        c = control_of(L, cache);
    }
    // Leaves the index on top, the cache pushed above removed.
    auto result = [&](pattern::utf8_index* ix) {
        if (!cache_index) lua_remove(L, cache);
        return ix;
    };
    if (c->off) return result(nullptr);
    for (int i = 0; i < slots; ++i) {
        if (c->s[i] == s && c->n[i] == n) {
            c->used[i] = true;
            lua_rawgeti(L, cache, i + 1);
            return result(static_cast<pattern::utf8_index*>(lua_touserdata(L, -1)));
        }
    }
    // Build first (the allocation may run a collection, and the sentinel's
    // finalizer with it), then take a slot.
    auto* ix = static_cast<pattern::utf8_index*>(lua_newuserdata(L, pattern::utf8_index::bytes_for(n)));
    ix->build(reinterpret_cast<const uint8_t*>(s), n);
    int slot = -1;
    for (int i = 0; i < slots && slot < 0; ++i)
        if (!c->s[i]) slot = i;
    for (int i = 0; i < slots && slot < 0; ++i)
        if (!c->used[i]) slot = i;
    if (slot < 0) {
        slot = c->next;
        c->next = (c->next + 1) % slots;
    }
    c->s[slot] = s;
    c->n[slot] = n;
    c->ix[slot] = ix;
    c->used[slot] = true;
    lua_pushvalue(L, -1);
    lua_rawseti(L, cache, slot + 1);
    lua_pushvalue(L, arg);
    lua_rawseti(L, cache, slots + slot + 1);
    return result(ix);
}

void count_walked(lua_State* L, int64_t bytes) { count_walked(lua_touserdata(L, lua_upvalueindex(2)), bytes); }

void count_walked(void* control_block, int64_t bytes) {
    if (control* c = static_cast<control*>(control_block)) c->walked += bytes;
}

pattern::utf8_index* cached_index(void* control_block, const char* s, int32_t n, bool* missing) {
    *missing = false;
    control* c = static_cast<control*>(control_block);
    if (n < indexed_from || !c || c->off) return nullptr;
    for (int i = 0; i < slots; ++i) {
        if (c->s[i] == s && c->n[i] == n) {
            c->used[i] = true;
            return c->ix[i];
        }
    }
    *missing = true;
    return nullptr;
}

}  // namespace uw::utf8
