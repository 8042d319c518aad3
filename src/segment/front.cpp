// The LuaJIT front of icu.segment (front.lua): the entries it calls through
// the FFI, for Lua strings. They use the state's cache as the module's
// functions do, and give an iterator back to it with no text set, so that
// nothing keeps a pointer into the string after the call. An ICU failure
// gives -1: the front then calls the module's function, which raises it.
#include "frame/front.h"
#include "segment/segment.h"

namespace uw::seg {
namespace {

// An iterator set on the empty text, then given back.
void release_detached(cache* c, breaker* b) {
    if (b->bi && b->at >= 0) {
        static const UChar none[1] = {0};
        UErrorCode st = U_ZERO_ERROR;
        ubrk_setText(b->bi, none, 0, &st);
        if (!c->closed) {
            st = U_ZERO_ERROR;
            utext_openUTF8(&c->text, "", 0, &st);
        }
    }
    release(c, b);
}

double clusters(void* cache_block, const char* s, int32_t n, const char* locale) {
    cache* c = static_cast<cache*>(cache_block);
    breaker b;
    init_breaker(&b, k_grapheme, locale, text{s, nullptr, n, false});
    UErrorCode st = U_ZERO_ERROR;
    int64_t count = 0;
    for (int32_t p = 0; p < n; ++count) {
        p = next_cluster(c, &b, p, &st);
        if (p < 0) {
            discard(&b);
            return -1;
        }
    }
    release_detached(c, &b);
    return static_cast<double>(count);
}

double columns(void* cache_block, const char* s, int32_t n, int32_t ambiguous) {
    cache* c = static_cast<cache*>(cache_block);
    breaker b;
    init_breaker(&b, k_grapheme, nullptr, text{s, nullptr, n, false});
    UErrorCode st = U_ZERO_ERROR;
    int64_t w = text_width(c, &b, ambiguous, &st);
    if (w < 0) {
        discard(&b);
        return -1;
    }
    release_detached(c, &b);
    return static_cast<double>(w);
}

// The end of the grapheme cluster that starts at byte p < n of s; -1 with
// *status set on an ICU failure.
int32_t cluster_after(void* cache_block, const char* s, int32_t n, int32_t p, const char* locale, int32_t* status) {
    cache* c = static_cast<cache*>(cache_block);
    breaker b;
    init_breaker(&b, k_grapheme, locale, text{s, nullptr, n, false});
    UErrorCode st = U_ZERO_ERROR;
    int32_t e = next_cluster(c, &b, p, &st);
    if (e < 0) {
        discard(&b);
        *status = st;
        return -1;
    }
    release_detached(c, &b);
    return e;
}

// fail(status): raises the hard failure for an ICU status the FFI path met.
int raise_status(lua_State* L) { fail(L, static_cast<UErrorCode>(luaL_checkinteger(L, 1))); }

}  // namespace

void open_front(lua_State* L, int table, int cache_ud) {
    if (!push_ffi(L)) return;
    lua_newtable(L);
    set_entry(L, "len", &clusters);
    set_entry(L, "width", &columns);
    set_entry(L, "cluster_after", &cluster_after);
    lua_pushcfunction(L, raise_status);
    lua_setfield(L, -2, "fail");
    lua_pushlightuserdata(L, lua_touserdata(L, cache_ud));
    lua_setfield(L, -2, "cache");
    lua_pushvalue(L, cache_ud);
    lua_setfield(L, -2, "cache_owner");
    run_front(L, table, "icu.segment", fronts::segment);
}

}  // namespace uw::seg
