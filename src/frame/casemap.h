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
// the call. The locale is resolved (resolve_locale, no keywords), so that the
// names ICU builds word break iterators for are a fixed set; a name that is
// not well formed gives null with *status U_ILLEGAL_ARGUMENT_ERROR. Returns
// null with *status set when ICU cannot open it. At most a small number of
// case maps is kept; the cache is emptied when full.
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
    uint64_t guess = source <= 256 ? 0 : static_cast<uint64_t>(source) + source / 8 + 16;
    return guessed_call<Unit>(L, guess, fill, done);
}

}  // namespace uw
