// The ustring pool: interning by a hash of the code units (see ustring.h).
#include "ustring/ustring.h"

#include <unicode/utf16.h>

namespace uw {
namespace {

inline uint64_t load64(const unsigned char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

constexpr uint64_t k1 = 0x9E3779B97F4A7C15ull;
constexpr uint64_t k2 = 0xC2B2AE3D27D4EB4Full;

// Stack indexes that stay valid while values are pushed.
inline int absolute(lua_State* L, int idx) { return idx < 0 && idx > LUA_REGISTRYINDEX ? lua_gettop(L) + idx + 1 : idx; }

// The pool key of a hash: a Lua number holding 53 of its bits (exact in a double).
inline void push_key(lua_State* L, uint64_t h) { lua_pushnumber(L, static_cast<lua_Number>(h >> 11)); }

// The key of a text in the overflow table: its bytes followed by its hash.
void push_overflow_key(lua_State* L, const char* bytes, size_t n, uint64_t h) {
    lua_pushlstring(L, bytes, n);
    lua_pushlstring(L, reinterpret_cast<const char*>(&h), sizeof h);
    lua_concat(L, 2);
}

// Looks the text up. Found: pushes its ustring and returns true. Otherwise
// pushes nothing, and *slot_free tells whether the hash slot is empty.
bool find_text(lua_State* L, int pool, const char* bytes, size_t n, uint64_t h, bool* slot_free) {
    push_key(L, h);
    lua_rawget(L, pool);
    if (lua_type(L, -1) == LUA_TUSERDATA) {
        if (lua_objlen(L, -1) == n && (n == 0 || std::memcmp(lua_touserdata(L, -1), bytes, n) == 0)) return true;
        *slot_free = false;
    } else {
        *slot_free = true;
    }
    lua_pop(L, 1);
    if (!lua_getmetatable(L, pool)) return false;
    lua_rawgeti(L, -1, 1);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 2);
        return false;
    }
    push_overflow_key(L, bytes, n, h);
    lua_rawget(L, -2);
    if (!lua_isnil(L, -1)) {
        lua_replace(L, -3);
        lua_pop(L, 1);
        return true;
    }
    lua_pop(L, 3);
    return false;
}

// Makes the block at ud (a new userdata holding the text) the ustring of its
// text: metatable, then the hash slot when it was free, the overflow table
// otherwise. Leaves the stack as it was.
void add_text(lua_State* L, int mt, int pool, int ud, uint64_t h, bool slot_free) {
    lua_pushvalue(L, mt);
    lua_setmetatable(L, ud);
    if (slot_free) {
        push_key(L, h);
        lua_pushvalue(L, ud);
        lua_rawset(L, pool);
        return;
    }
    lua_getmetatable(L, pool);
    lua_rawgeti(L, -1, 1);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_newtable(L);
        lua_pushliteral(L, "v");
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
        lua_pushvalue(L, -1);
        lua_rawseti(L, -3, 1);
    }
    push_overflow_key(L, static_cast<const char*>(lua_touserdata(L, ud)), lua_objlen(L, ud), h);
    lua_pushvalue(L, ud);
    lua_rawset(L, -3);
    lua_pop(L, 2);
}

// Code points of n units, as u_countChar32 counts them. Branch-free, so that
// it vectorizes.
int32_t count_codepoints(const UChar* s, int32_t n) {
    int32_t pairs = 0;
    for (int32_t i = 1; i < n; ++i) pairs += U16_IS_LEAD(s[i - 1]) & U16_IS_TRAIL(s[i]);
    return n - pairs;
}

// Shorter ustrings are counted on every call: that is cheaper than a lookup.
constexpr int32_t cached_length_from = 64;

}  // namespace

uint64_t hash_bytes(const void* p, size_t n) {
    const unsigned char* s = static_cast<const unsigned char*>(p);
    uint64_t h = 0x243F6A8885A308D3ull ^ (static_cast<uint64_t>(n) * k1);
    uint64_t g = k2;
    if (n >= 64) {
        // Four independent lanes for long texts.
        uint64_t a = h, b = g, c = h ^ k2, d = g ^ k1;
        while (n >= 32) {
            a = (a ^ load64(s)) * k1;
            b = (b ^ load64(s + 8)) * k2;
            c = (c ^ load64(s + 16)) * k1;
            d = (d ^ load64(s + 24)) * k2;
            a ^= a >> 31;
            b ^= b >> 29;
            c ^= c >> 31;
            d ^= d >> 29;
            s += 32;
            n -= 32;
        }
        h = a ^ (c * k2) ^ (c >> 17);
        g = b ^ (d * k1) ^ (d >> 19);
    }
    while (n >= 16) {
        h = (h ^ load64(s)) * k1;
        h ^= h >> 31;
        g = (g ^ load64(s + 8)) * k2;
        g ^= g >> 29;
        s += 16;
        n -= 16;
    }
    if (n >= 8) {
        h = (h ^ load64(s)) * k1;
        h ^= h >> 31;
        s += 8;
        n -= 8;
    }
    if (n) {
        uint64_t w = 0;
        std::memcpy(&w, s, n);
        g = (g ^ w) * k2;
        g ^= g >> 29;
    }
    h ^= g * k1;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

namespace {

// Replaces the Lua string on top of the stack by the interned ustring of its
// first n bytes.
void intern_top(lua_State* L, size_t n, int mt_index, int pool_index) {
    int mt = absolute(L, mt_index), pool = absolute(L, pool_index);
    const char* raw = lua_tostring(L, -1);
    uint64_t h = hash_bytes(raw, n);
    bool slot_free;
    if (!find_text(L, pool, raw, n, h, &slot_free)) {
        void* block = lua_newuserdata(L, n);
        if (n) std::memcpy(block, raw, n);
        add_text(L, mt, pool, lua_gettop(L), h, slot_free);
    }
    lua_remove(L, -2);
}

}  // namespace

void push_ustring(lua_State* L, int mt_index, int pool_index) {
    size_t n;
    lua_tolstring(L, -1, &n);
    intern_top(L, n, mt_index, pool_index);
}

void push_units(lua_State* L, const UChar* units, size_t n, int mt_index, int pool_index) {
    push_units_hashed(L, units, n, hash_bytes(units, n * sizeof(UChar)), mt_index, pool_index);
}

void push_units_hashed(lua_State* L, const UChar* units, size_t n, uint64_t h, int mt_index, int pool_index) {
    int mt = absolute(L, mt_index), pool = absolute(L, pool_index);
    const size_t bytes = n * sizeof(UChar);
    const char* raw = reinterpret_cast<const char*>(units);
    bool slot_free;
    if (find_text(L, pool, raw, bytes, h, &slot_free)) return;
    void* block = lua_newuserdata(L, bytes);
    if (bytes) std::memcpy(block, raw, bytes);
    add_text(L, mt, pool, lua_gettop(L), h, slot_free);
}

UChar* push_ustring_block(lua_State* L, size_t n) {
    return static_cast<UChar*>(lua_newuserdata(L, n * sizeof(UChar)));
}

void intern_block(lua_State* L, int mt_index, int pool_index) {
    int mt = absolute(L, mt_index), pool = absolute(L, pool_index);
    int ud = lua_gettop(L);
    const char* raw = static_cast<const char*>(lua_touserdata(L, ud));
    size_t n = lua_objlen(L, ud);
    uint64_t h = hash_bytes(raw, n);
    bool slot_free;
    if (find_text(L, pool, raw, n, h, &slot_free)) {
        lua_replace(L, ud);
        return;
    }
    add_text(L, mt, pool, ud, h, slot_free);
}

void push_buffer_ustring(luaL_Buffer* b, int mt_index, int pool_index) {
    lua_State* L = b->L;
    // The buffer's result is a Lua string, and Lua 5.1 hashes one of 32 to 63
    // bytes from every other byte counted from its end: over raw UTF-16 of
    // Latin text those are all zero high bytes, so every such text of one
    // length would fall into one chain of Lua's string table. A marker byte
    // at the end, not part of the text, moves the sample to the low bytes.
    luaL_addchar(b, '\x01');
    luaL_pushresult(b);
    size_t n;
    lua_tolstring(L, -1, &n);
    intern_top(L, n - 1, mt_index, pool_index);
}

int32_t ustring_codepoints(lua_State* L, int idx, int pool_index) {
    idx = absolute(L, idx);
    int pool = absolute(L, pool_index);
    const UChar* s = ustring_units(L, idx);
    int32_t n = ustring_length(L, idx);
    if (n < cached_length_from) return count_codepoints(s, n);
    lua_pushvalue(L, idx);
    lua_rawget(L, pool);
    if (lua_type(L, -1) == LUA_TNUMBER) {
        int32_t c = static_cast<int32_t>(lua_tonumber(L, -1));
        lua_pop(L, 1);
        return c;
    }
    lua_pop(L, 1);
    int32_t c = count_codepoints(s, n);
    lua_pushvalue(L, idx);
    lua_pushinteger(L, c);
    lua_rawset(L, pool);
    return c;
}

void init_pool(lua_State* L, int pool_index, int empty_index) {
    int pool = absolute(L, pool_index), empty = absolute(L, empty_index);
    lua_newtable(L);
    lua_pushliteral(L, "kv");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, pool);
    push_key(L, hash_bytes(nullptr, 0));
    lua_pushvalue(L, empty);
    lua_rawset(L, pool);
}

}  // namespace uw
