// Case maps of one Lua state: ICU UCaseMap handles for title casing and
// folding, shared by icu.ustring and icu.utf8.
//
// Title casing needs a word break iterator, which ICU builds from its data
// for a locale: costly, so each state keeps a few case maps (with their
// iterators) in a cache table that the functions hold as an upvalue.
#pragma once

#include "frame/frame.h"

#include <unicode/ucasemap.h>

namespace uw {

// Pushes a new, empty cache table.
void push_casemap_cache(lua_State* L);

// The case map for (locale, options) from the cache table at cache_index,
// opened on first use. A null locale is ICU's default locale at the time of
// the call. Returns null with *status set when ICU cannot open it. At most a
// small number of case maps is kept; the cache is emptied when full.
UCaseMap* casemap_for(lua_State* L, int cache_index, const char* locale, uint32_t options,
                      UErrorCode* status);

// A case mapping whose result size is close to the source size: the first
// call writes into a scratch block of a little more than `source` units, and
// only when that is too small is the exact size taken for a second call (so
// large texts are mapped once, not measured and then mapped). On success
// `done(units, n)` is called and the scratch block removed afterwards; on
// failure nothing is left on the stack.
template <class Unit, class Fill, class Done>
UErrorCode mapped_call(lua_State* L, int32_t source, Fill fill, Done done) {
    if (source <= 256) return sized_call<Unit>(L, fill, done);
    int64_t guess = static_cast<int64_t>(source) + source / 8 + 16;
    int32_t cap = guess > INT32_MAX ? INT32_MAX : static_cast<int32_t>(guess);
    Unit* buf = static_cast<Unit*>(push_scratch(L, static_cast<size_t>(cap) * sizeof(Unit)));
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = fill(buf, cap, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        lua_pop(L, 1);
        if (n < 0) return U_INTERNAL_PROGRAM_ERROR;
        cap = n;
        buf = static_cast<Unit*>(push_scratch(L, static_cast<size_t>(cap) * sizeof(Unit)));
        status = U_ZERO_ERROR;
        n = fill(buf, cap, &status);
    }
    if (U_FAILURE(status)) {
        lua_pop(L, 1);
        return status;
    }
    done(buf, n < cap ? n : cap);
    lua_remove(L, -2);
    return status;
}

}  // namespace uw
