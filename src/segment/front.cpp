// The LuaJIT front of icu.segment (front.lua): the entries it calls through
// the FFI, for Lua strings, over the Lua-free work of breaks.cpp and
// width.cpp and the state's cache, as the module's functions use them. An
// ICU failure gives -1 (-2 for a loop step): the front then calls the
// module's function, which raises it.
#include "frame/front.h"
#include "segment/segment.h"

namespace uw::seg {
namespace {

double clusters(void* cache_block, const char* s, int32_t n) {
    UErrorCode st = U_ZERO_ERROR;
    int64_t count = count_clusters(static_cast<cache*>(cache_block), nullptr, 0, s, nullptr, n, &st);
    return count < 0 ? -1 : static_cast<double>(count);
}

double columns(void* cache_block, const char* s, int32_t n, int32_t ambiguous) {
    UErrorCode st = U_ZERO_ERROR;
    int64_t w = display_width(static_cast<cache*>(cache_block), s, nullptr, n, ambiguous, &st);
    return w < 0 ? -1 : static_cast<double>(w);
}

// next (forward 1) or previous (0) of kind k at the number v, as the module's
// functions answer them: the position, 0 for nil, -1 on an ICU failure.
double boundary(void* cache_block, int32_t forward, int32_t k, const char* s, int32_t n, double v) {
    int64_t i = to_int64(v);
    int64_t p = i <= 0 ? -1 : i - 1;
    if (p > n) return forward ? 0 : static_cast<double>(n) + 1;
    cache* c = static_cast<cache*>(cache_block);
    UErrorCode st = U_ZERO_ERROR;
    int32_t q = static_cast<int32_t>(p);
    kind kd = static_cast<kind>(k);
    int32_t e = forward ? boundary_following(c, kd, nullptr, 0, s, nullptr, n, q, &st)
                        : boundary_preceding(c, kd, nullptr, 0, s, nullptr, n, q, &st);
    if (e == -2) return -1;
    return e < 0 ? 0 : static_cast<double>(e) + 1;
}

// One step of a graphemes loop (the module's loop state `state`) over a Lua
// string, which the state holds a copy of: the end of the next piece, with
// *start its start and *bytes the text; -1 at the end (the loop is finished,
// as the module's step finishes it); -2 when the module's step must take it
// (a ustring, another kind of loop, an iterator to take first, an ICU
// failure).
int32_t walk_graphemes(void* state, int32_t* start, const char** bytes) {
    walk* lp = static_cast<walk*>(state);
    if (lp->walk != w_graphemes || lp->b.units) return -2;
    breaker* b = &lp->b;
    int32_t p = lp->pos;
    if (p >= b->len) {
        release(lp->cache_of, b);
        lp->pos = b->len;
        return -1;
    }
    UErrorCode st = U_ZERO_ERROR;
    bool lua_needed = false;
    auto iterate = [&] {
        // A loop's first iterator needs its finalizer set first.
        if (!lp->armed) {
            lua_needed = true;
            return -1;
        }
        return boundary_after(lp->cache_of, b, p, &st);
    };
    int32_t e = cluster_end(lp->cache_of, reinterpret_cast<const unsigned char*>(b->bytes), p, b->len, iterate);
    if (lua_needed || e < 0) return -2;
    lp->pos = e;
    *start = p;
    *bytes = b->bytes;
    return e;
}

// is_ustring(v) (upvalue 1: the ustring metatable).
int is_ustring(lua_State* L) {
    lua_pushboolean(L, has_type(L, 1, lua_upvalueindex(1)));
    return 1;
}

}  // namespace

void open_front(lua_State* L, int table, int cache_ud, int umt, int loops) {
    if (!push_ffi(L)) return;
    lua_newtable(L);
    set_entry(L, "len", &clusters);
    set_entry(L, "width", &columns);
    set_entry(L, "walk_graphemes", &walk_graphemes);
    lua_pushvalue(L, umt);
    lua_pushcclosure(L, is_ustring, 1);
    lua_setfield(L, -2, "is_ustring");
    lua_pushvalue(L, loops);
    lua_setfield(L, -2, "loop_meta");
    set_entry(L, "boundary", &boundary);
    lua_pushlightuserdata(L, lua_touserdata(L, cache_ud));
    lua_setfield(L, -2, "cache");
    lua_pushvalue(L, cache_ud);
    lua_setfield(L, -2, "cache_owner");
    run_front(L, table, "icu.segment", fronts::segment);
}

}  // namespace uw::seg
