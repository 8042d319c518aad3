// sources: ustring/pool.cpp
// The ustring pool under hash collisions: every text stays one value while it
// is reachable, whichever slot (hash slot or overflow table) it was put in and
// whatever the collector removed in between.
#include "ustring/ustring.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr int mt = 1, pool = 2, kept = 3;

struct state {
    lua_State* L = luaL_newstate();
    state() {
        lua_newtable(L);  // the ustring metatable
        lua_newtable(L);  // the pool
        lua_newuserdata(L, 0);
        lua_pushvalue(L, mt);
        lua_setmetatable(L, -2);
        uw::init_pool(L, pool, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, "empty");  // as the module table keeps it
        lua_newtable(L);  // kept: text -> ustring, the values a script holds
    }
    ~state() { lua_close(L); }
};

std::u16string text_of(int i) { return u"text " + std::u16string(static_cast<size_t>(i % 7), u'x') + char16_t(u'A' + i % 26) + char16_t(0x100 + i); }

// Interns t with hash h and returns the userdata's address (left on the stack).
const void* intern(lua_State* L, const std::u16string& t, uint64_t h) {
    uw::push_units_hashed(L, reinterpret_cast<const UChar*>(t.data()), t.size(), h, mt, pool);
    EXPECT_EQ(lua_type(L, -1), LUA_TUSERDATA);
    EXPECT_EQ(lua_objlen(L, -1), t.size() * 2);
    EXPECT_EQ(std::memcmp(lua_touserdata(L, -1), t.data(), t.size() * 2), 0);
    return lua_touserdata(L, -1);
}

int pooled(lua_State* L) {
    int n = 0;
    lua_pushnil(L);
    while (lua_next(L, pool)) {
        n += lua_type(L, -1) == LUA_TUSERDATA;
        lua_pop(L, 1);
    }
    if (lua_getmetatable(L, pool)) {
        lua_rawgeti(L, -1, 1);
        if (lua_istable(L, -1)) {
            lua_pushnil(L);
            while (lua_next(L, -2)) {
                ++n;
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 2);
    }
    return n;
}

TEST(ustring_pool, colliding_texts_stay_one_value_each_across_collections) {
    state s;
    lua_State* L = s.L;
    std::mt19937 rng(14);
    const int texts = 300;
    // Few distinct hashes, so that nearly every text collides.
    auto hash_of = [](int i) { return static_cast<uint64_t>(i % 3) << 11; };
    std::vector<const void*> addr(texts, nullptr);
    for (int round = 0; round < 40; ++round) {
        for (int k = 0; k < 200; ++k) {
            int i = static_cast<int>(rng() % texts);
            const void* a = intern(L, text_of(i), hash_of(i));
            lua_rawgeti(L, kept, i);
            if (!lua_isnil(L, -1)) {
                EXPECT_EQ(lua_touserdata(L, -1), a) << "text " << i << " got a second value";
            }
            lua_pop(L, 1);
            if (rng() % 2) {
                lua_rawseti(L, kept, i);
            } else {
                lua_pop(L, 1);
            }
        }
        // Drop some, collect, and check that the kept ones are found again.
        for (int k = 0; k < 60; ++k) {
            lua_pushnil(L);
            lua_rawseti(L, kept, static_cast<int>(rng() % texts));
        }
        lua_gc(L, LUA_GCCOLLECT, 0);
        int alive = 0;
        for (int i = 0; i < texts; ++i) {
            lua_rawgeti(L, kept, i);
            if (lua_isnil(L, -1)) {
                lua_pop(L, 1);
                continue;
            }
            ++alive;
            const void* held = lua_touserdata(L, -1);
            EXPECT_EQ(intern(L, text_of(i), hash_of(i)), held);
            lua_pop(L, 2);
        }
        EXPECT_EQ(pooled(L), alive + 1);  // and the empty text
    }
    lua_newtable(L);
    lua_replace(L, kept);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(pooled(L), 1);
}

TEST(ustring_pool, blocks_become_ustrings_without_a_copy) {
    state s;
    lua_State* L = s.L;
    std::u16string t = u"conversion target";
    UChar* block = uw::push_ustring_block(L, t.size());
    std::memcpy(block, t.data(), t.size() * 2);
    uw::intern_block(L, mt, pool);
    EXPECT_EQ(lua_touserdata(L, -1), block);
    EXPECT_TRUE(lua_getmetatable(L, -1));
    EXPECT_TRUE(lua_rawequal(L, -1, mt));
    lua_pop(L, 1);
    UChar* again = uw::push_ustring_block(L, t.size());
    std::memcpy(again, t.data(), t.size() * 2);
    uw::intern_block(L, mt, pool);
    EXPECT_EQ(lua_touserdata(L, -1), block);
    EXPECT_EQ(lua_gettop(L), kept + 2);
    uw::push_units(L, reinterpret_cast<const UChar*>(t.data()), t.size(), mt, pool);
    EXPECT_EQ(lua_touserdata(L, -1), block);
    lua_pushlstring(L, reinterpret_cast<const char*>(t.data()), t.size() * 2);
    uw::push_ustring(L, mt, pool);
    EXPECT_EQ(lua_touserdata(L, -1), block);
    EXPECT_EQ(lua_gettop(L), kept + 4);
}

TEST(ustring_pool, lengths_are_cached_for_long_texts_only_while_they_live) {
    state s;
    lua_State* L = s.L;
    std::u16string t(200, u'a');
    t[10] = 0xD83D;
    t[11] = 0xDE00;  // one pair
    t[50] = 0xDC00;  // a lone trail
    uw::push_units(L, reinterpret_cast<const UChar*>(t.data()), t.size(), mt, pool);
    int u = lua_gettop(L);
    EXPECT_EQ(uw::ustring_codepoints(L, u, pool), 199);
    EXPECT_EQ(uw::ustring_codepoints(L, u, pool), 199);
    EXPECT_EQ(lua_gettop(L), u);
    lua_pop(L, 1);
    lua_gc(L, LUA_GCCOLLECT, 0);
    int entries = 0;
    lua_pushnil(L);
    while (lua_next(L, pool)) {
        ++entries;
        lua_pop(L, 1);
    }
    EXPECT_EQ(entries, 1);  // only the empty text is left
}

}  // namespace
