// The LuaJIT front of icu.segment (front.lua): the entries it calls through
// the FFI, for Lua strings. They use the state's cache as the module's
// functions do, and give an iterator back to it with no text set, so that
// nothing keeps a pointer into the string after the call. An ICU failure
// gives -1: the front then calls the module's function, which raises it.
#include "frame/front.h"
#include "segment/segment.h"

namespace uw::seg {
namespace {

// The cache's scratch UText set on the empty text.
void forget_text(cache* c) {
    if (c->closed) return;
    UErrorCode st = U_ZERO_ERROR;
    utext_openUTF8(&c->text, "", 0, &st);
}

// An iterator set on the empty text, then given back.
void release_detached(cache* c, breaker* b) {
    if (b->bi && b->at >= 0) {
        static const UChar none[1] = {0};
        UErrorCode st = U_ZERO_ERROR;
        ubrk_setText(b->bi, none, 0, &st);
        forget_text(c);
    }
    release(c, b);
}

// After an ICU failure: the iterator closed.
void discard_detached(cache* c, breaker* b) {
    discard(b);
    forget_text(c);
}

double clusters(void* cache_block, const char* s, int32_t n) {
    cache* c = static_cast<cache*>(cache_block);
    breaker b;
    init_breaker(&b, k_grapheme, nullptr, 0, text{s, nullptr, n, false});
    UErrorCode st = U_ZERO_ERROR;
    int64_t count = 0;
    for (int32_t p = 0; p < n; ++count) {
        p = next_cluster(c, &b, p, &st);
        if (p < 0) {
            discard_detached(c, &b);
            return -1;
        }
    }
    release_detached(c, &b);
    return static_cast<double>(count);
}

double columns(void* cache_block, const char* s, int32_t n, int32_t ambiguous) {
    cache* c = static_cast<cache*>(cache_block);
    breaker b;
    init_breaker(&b, k_grapheme, nullptr, 0, text{s, nullptr, n, false});
    UErrorCode st = U_ZERO_ERROR;
    int64_t w = breaker_width(c, &b, ambiguous, &st);
    if (w < 0) {
        discard_detached(c, &b);
        return -1;
    }
    release_detached(c, &b);
    return static_cast<double>(w);
}

// The ends of the grapheme clusters from byte p < n of s on, at most `room`
// of them, into `ends`: their number, or -1 with *status set on an ICU
// failure at the first. A failure after some clusters gives those; the next
// call meets it first. One breaker serves the whole batch, as it serves a
// loop of the module's own.
int32_t clusters_from(void* cache_block, const char* s, int32_t n, int32_t p, int32_t* ends, int32_t room,
                      int32_t* status) {
    cache* c = static_cast<cache*>(cache_block);
    breaker b;
    init_breaker(&b, k_grapheme, nullptr, 0, text{s, nullptr, n, false});
    UErrorCode st = U_ZERO_ERROR;
    int32_t k = 0;
    while (k < room && p < n) {
        int32_t e = next_cluster(c, &b, p, &st);
        if (e < 0) {
            discard_detached(c, &b);
            if (k == 0) *status = st;
            return k > 0 ? k : -1;
        }
        ends[k++] = e;
        p = e;
    }
    release_detached(c, &b);
    return k;
}

// fail(status): raises the hard failure for an ICU status the FFI path met.
int raise_status(lua_State* L) { fail(L, static_cast<UErrorCode>(luaL_checkinteger(L, 1))); }

}  // namespace

void open_front(lua_State* L, int table, int cache_ud) {
    if (!push_ffi(L)) return;
    lua_newtable(L);
    set_entry(L, "len", &clusters);
    set_entry(L, "width", &columns);
    set_entry(L, "clusters_from", &clusters_from);
    lua_pushcfunction(L, raise_status);
    lua_setfield(L, -2, "fail");
    lua_pushlightuserdata(L, lua_touserdata(L, cache_ud));
    lua_setfield(L, -2, "cache");
    lua_pushvalue(L, cache_ud);
    lua_setfield(L, -2, "cache_owner");
    run_front(L, table, "icu.segment", fronts::segment);
}

}  // namespace uw::seg
