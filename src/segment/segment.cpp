// icu.segment: text split into what readers see, through ICU's break
// iterators: grapheme clusters, words, sentences and line-break segments, for
// Lua strings (UTF-8, byte positions) and ustrings (UTF-16 positions).
//
// Opening a break iterator is costly, so each Lua state keeps the iterators
// no loop is using in a small cache (a userdata, upvalue of every function)
// and reuses them. A loop owns its iterator while it runs (in a userdata that
// closes it when collected, should the loop be abandoned) and gives it back
// when it reaches the end. UTF-8 is read in place through ICU's UText, whose
// native indexes are byte offsets.
#include "segment/segment.h"

#include "frame/openers.h"
#include "ustring/ustring.h"


namespace uw::seg {

namespace {

constexpr const char* cache_registry = "icu.segment cache";
constexpr const char* loop_registry = "icu.segment loop";

}  // namespace

loop* push_loop(lua_State* L, int meta_index, kind k, const char* locale, size_t locale_len, const text& t) {
    loop* lp = static_cast<loop*>(lua_newuserdata(L, sizeof(loop)));
    init_breaker(&lp->b[0], k, locale, locale_len, t);
    init_breaker(&lp->b[1], k, locale, locale_len, t);
    lp->walk = w_hold;
    lua_pushvalue(L, meta_index);
    lua_setmetatable(L, -2);
    return lp;
}

void fail(lua_State* L, UErrorCode status) { hard_failure(L, status); }

kind opt_kind(lua_State* L, int arg) {
    static const char* const names[] = {"grapheme", "word", "sentence", "line", nullptr};
    if (lua_isnoneornil(L, arg)) return k_grapheme;
    return static_cast<kind>(luaL_checkoption(L, arg, nullptr, names));
}

namespace {

// Every loop function returns one step function, the same for every loop
// (so that LuaJIT's traces of a loop stay valid for the next one), and the
// loop's state as the generic-for state value: a loop userdata holding the
// position, the locale and a copy of the text (which then needs no reference
// to the caller's value). The iterator is taken from the cache only when a
// step needs one.
//
// Upvalues of the module functions after the common ones (1 to 4): the step
// functions. Upvalues of the step functions after the common ones: the word
// kinds, pushed without hashing a string at every step.
const int graphemes_step_index = lua_upvalueindex(5);
const int words_step_index = lua_upvalueindex(6);
const int sentences_step_index = lua_upvalueindex(7);
const int lines_step_index = lua_upvalueindex(8);
const int spans_step_index = lua_upvalueindex(9);
inline int word_kind_index(int kind) { return lua_upvalueindex(5 + kind); }  // in the order of word_kinds

const char* const word_kinds[] = {"none", "letter", "number", "kana", "ideo"};

// The loop state argument of a step, which must be a loop of kind `want`.
walk* check_walk(lua_State* L, walk_kind want) {
    walk* lp = static_cast<walk*>(lua_touserdata(L, 1));
    bool ok = false;
    if (lp && lua_type(L, 1) == LUA_TUSERDATA && lua_getmetatable(L, 1)) {
        ok = lua_rawequal(L, -1, quiet_meta) || lua_rawequal(L, -1, loop_meta);
        lua_pop(L, 1);
    }
    if (!ok || lp->walk != want) luaL_argerror(L, 1, "expecting segment loop");
    return lp;
}

// A loop is made without a finalizer (most loops over short texts never
// need an iterator, and collecting a userdata with __gc costs a call); it
// gets one before it first takes an iterator. The state is at 1.
void arm(lua_State* L, walk* lp) {
    if (lp->armed) return;
    lua_pushvalue(L, loop_meta);
    lua_setmetatable(L, 1);
    lp->armed = true;
}

// The end of the cluster of a loop starting at boundary p.
int32_t step_cluster(lua_State* L, walk* lp, int32_t p, UErrorCode* st) {
    breaker* b = &lp->b;
    cache* c = lp->cache_of;
    auto iterate = [&] {
        arm(L, lp);
        return boundary_after(c, b, p, st);
    };
    return b->units ? cluster_end(c, b->units, p, b->len, iterate)
                    : cluster_end(c, reinterpret_cast<const unsigned char*>(b->bytes), p, b->len, iterate);
}

// Ends a loop: the iterator goes back to the cache, later calls give nothing.
int finish(lua_State*, walk* lp) {
    release(lp->cache_of, &lp->b);
    lp->pos = lp->b.len;
    return 0;
}

// An ICU failure in a step: the loop closes its iterator and raises.
[[noreturn]] void step_failure(lua_State* L, walk* lp, UErrorCode status) {
    discard(&lp->b);
    lp->pos = lp->b.len;
    fail(L, status);
}

void push_piece(lua_State* L, const breaker& b, int32_t i, int32_t j) {
    if (b.units)
        push_units(L, b.units + i, static_cast<size_t>(j - i), ustring_mt, ustring_pool);
    else
        lua_pushlstring(L, b.bytes + i, static_cast<size_t>(j - i));
}

int push_step(lua_State* L, const breaker& b, int32_t i, int32_t j) {
    push_piece(L, b, i, j);
    lua_pushinteger(L, i + 1);
    lua_pushinteger(L, j);
    return 3;
}

int graphemes_step(lua_State* L) {
    walk* lp = check_walk(L, w_graphemes);
    breaker* b = &lp->b;
    int32_t p = lp->pos;
    if (p >= b->len) return finish(L, lp);
    UErrorCode st = U_ZERO_ERROR;
    int32_t e = step_cluster(L, lp, p, &st);
    if (e < 0) step_failure(L, lp, st);
    lp->pos = e;
    return push_step(L, *b, p, e);
}

// The next boundary of a word, sentence or line loop after its position, or
// -1 at the end. The iterator's rule status is then that of the boundary.
int32_t next_boundary(lua_State* L, walk* lp) {
    breaker* b = &lp->b;
    int32_t p = lp->pos;
    if (p >= b->len) return -1;
    UErrorCode st = U_ZERO_ERROR;
    if (b->at < 0) {
        arm(L, lp);
        if (!ready(lp->cache_of, b, &st)) step_failure(L, lp, st);
    }
    int32_t e = ubrk_next(b->bi);
    if (e == UBRK_DONE || e <= p) e = b->len;
    b->at = e;
    lp->pos = e;
    return e;
}

int word_kind(int32_t status) {
    if (status >= UBRK_WORD_IDEO && status < UBRK_WORD_IDEO_LIMIT) return 4;
    if (status >= UBRK_WORD_KANA && status < UBRK_WORD_KANA_LIMIT) return 3;
    if (status >= UBRK_WORD_LETTER && status < UBRK_WORD_LETTER_LIMIT) return 1;
    if (status >= UBRK_WORD_NUMBER && status < UBRK_WORD_NUMBER_LIMIT) return 2;
    return 0;
}

int sentences_step(lua_State* L) {
    walk* lp = check_walk(L, w_sentences);
    int32_t p = lp->pos;
    int32_t e = next_boundary(L, lp);
    if (e < 0) return finish(L, lp);
    return push_step(L, lp->b, p, e);
}

int words_step(lua_State* L) {
    walk* lp = check_walk(L, w_words);
    int32_t p = lp->pos;
    int32_t e = next_boundary(L, lp);
    if (e < 0) return finish(L, lp);
    int kind = word_kind(ubrk_getRuleStatus(lp->b.bi));
    push_step(L, lp->b, p, e);
    lua_pushvalue(L, word_kind_index(kind));
    return 4;
}

int lines_step(lua_State* L) {
    walk* lp = check_walk(L, w_lines);
    int32_t p = lp->pos;
    int32_t e = next_boundary(L, lp);
    if (e < 0) return finish(L, lp);
    push_step(L, lp->b, p, e);
    lua_pushboolean(L, ends_hard(lp->b, p, e));
    return 4;
}

// spans: the positions of the pieces of any kind, and the kind's extra.
int spans_step(lua_State* L) {
    walk* lp = check_walk(L, w_spans);
    breaker* b = &lp->b;
    int32_t p = lp->pos;
    if (b->kd == k_grapheme) {
        if (p >= b->len) return finish(L, lp);
        UErrorCode st = U_ZERO_ERROR;
        int32_t e = step_cluster(L, lp, p, &st);
        if (e < 0) step_failure(L, lp, st);
        lp->pos = e;
        lua_pushinteger(L, p + 1);
        lua_pushinteger(L, e);
        return 2;
    }
    int32_t e = next_boundary(L, lp);
    if (e < 0) return finish(L, lp);
    lua_pushinteger(L, p + 1);
    lua_pushinteger(L, e);
    if (b->kd == k_word) {
        lua_pushvalue(L, word_kind_index(word_kind(ubrk_getRuleStatus(b->bi))));
        return 3;
    }
    if (b->kd == k_line) {
        lua_pushboolean(L, ends_hard(*b, p, e));
        return 3;
    }
    return 2;
}

// The loop userdata of a new loop over the text at 1 (checked), with the
// locale at locale_arg; pushes the step at step_index and the userdata.
int open_loop(lua_State* L, walk_kind want, kind k, int locale_arg, int step_index) {
    text t = check_any_text(L, 1, ustring_mt);
    size_t name;
    const char* locale = opt_locale(L, locale_arg, &name);
    size_t bytes = t.units ? static_cast<size_t>(t.len) * sizeof(UChar) : static_cast<size_t>(t.len);
    // A name this long is not well formed, and stays so when cut here.
    if (name > static_cast<size_t>(locale_capacity)) name = locale_capacity;
    lua_pushvalue(L, step_index);
    walk* lp = static_cast<walk*>(lua_newuserdata(L, sizeof(walk) + bytes + (locale ? name + 1 : 0)));
    char* copy = reinterpret_cast<char*>(lp + 1);
    if (bytes) std::memcpy(copy, t.units ? static_cast<const void*>(t.units) : t.bytes, bytes);
    text own = t;
    if (t.units)
        own.units = reinterpret_cast<const UChar*>(copy);
    else
        own.bytes = copy;
    char* own_locale = nullptr;
    if (locale) {
        own_locale = copy + bytes;
        std::memcpy(own_locale, locale, name);
        own_locale[name] = '\0';
    }
    init_breaker(&lp->b, k, own_locale, name, own);
    lp->cache_of = the_cache(L);
    lp->pos = 0;
    lp->walk = want;
    lp->armed = false;
    lua_pushvalue(L, quiet_meta);
    lua_setmetatable(L, -2);
    return 2;
}

int segment_graphemes(lua_State* L) { return open_loop(L, w_graphemes, k_grapheme, 2, graphemes_step_index); }
int segment_words(lua_State* L) { return open_loop(L, w_words, k_word, 2, words_step_index); }
int segment_sentences(lua_State* L) { return open_loop(L, w_sentences, k_sentence, 2, sentences_step_index); }
int segment_lines(lua_State* L) { return open_loop(L, w_lines, k_line, 2, lines_step_index); }

int segment_spans(lua_State* L) {
    check_any_text(L, 1, ustring_mt);
    kind k = opt_kind(L, 2);
    return open_loop(L, w_spans, k, 3, spans_step_index);
}

int segment_len(lua_State* L) {
    text t = check_any_text(L, 1, ustring_mt);
    size_t locale_len;
    const char* locale = opt_locale(L, 2, &locale_len);
    UErrorCode st = U_ZERO_ERROR;
    int64_t count = count_clusters(the_cache(L), locale, locale_len, t.bytes, t.units, t.len, &st);
    if (count < 0) fail(L, st);
    lua_pushinteger(L, static_cast<lua_Integer>(count));
    return 1;
}

// The metamethods test their argument: a script can reach them through the
// registry and call them with anything.
int loop_gc(lua_State* L) {
    // Upvalue 1: the metatable of loops.
    void* ud = check_type(L, 1, lua_upvalueindex(1), "segment loop");
    if (*static_cast<walk_kind*>(ud) == w_hold) {
        loop* lp = static_cast<loop*>(ud);
        discard(&lp->b[0]);
        discard(&lp->b[1]);
    } else {
        discard(&static_cast<walk*>(ud)->b);
    }
    return 0;
}

int cache_gc(lua_State* L) {
    close_cache(static_cast<cache*>(luaL_checkudata(L, 1, cache_registry)));
    return 0;
}

const luaL_Reg segment_functions[] = {
    {"graphemes", segment_graphemes},
    {"words", segment_words},
    {"sentences", segment_sentences},
    {"lines", segment_lines},
    {"len", segment_len},
    {"width", segment_width},
    {"truncate", segment_truncate},
    {"wrap", segment_wrap},
    {"next", segment_next},
    {"previous", segment_previous},
    {"spans", segment_spans},
    {"reverse", segment_reverse},
    {"pad", segment_pad},
    {nullptr, nullptr},
};

}  // namespace

void push_layout_values(lua_State* L, int* cache_index, int* loop_meta_index) {
    // The cache: every Lua state (every opening) has its own.
    cache* c = static_cast<cache*>(lua_newuserdata(L, sizeof(cache)));
    init_cache(c);
    *cache_index = lua_gettop(L);
    luaL_newmetatable(L, cache_registry);
    lua_pushcfunction(L, cache_gc);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, *cache_index);

    luaL_newmetatable(L, loop_registry);
    int loops = lua_gettop(L);
    lua_pushvalue(L, loops);
    lua_pushcclosure(L, loop_gc, 1);
    lua_setfield(L, loops, "__gc");
    *loop_meta_index = loops;
}

}  // namespace uw::seg

UW_EXPORT int luaopen_icu_segment(lua_State* L) {
    using namespace uw::seg;
    uw::require_ustring(L);
    int umt, pool;
    uw::svc::push_ustring_values(L, &umt, &pool);

    int cache_ud, loops;
    push_layout_values(L, &cache_ud, &loops);
    lua_newtable(L);  // the metatable of loops holding no iterator
    int quiet = lua_gettop(L);

    // The step functions, one for all loops of a kind.
    luaL_checkstack(L, 24, "icu.segment");
    const lua_CFunction steps[] = {graphemes_step, words_step, sentences_step, lines_step, spans_step};
    int first_step = lua_gettop(L) + 1;
    for (lua_CFunction step : steps) {
        lua_pushvalue(L, umt);
        lua_pushvalue(L, pool);
        lua_pushvalue(L, cache_ud);
        lua_pushvalue(L, loops);
        for (const char* name : word_kinds) lua_pushstring(L, name);
        lua_pushvalue(L, quiet);
        lua_pushcclosure(L, step, 10);
    }

    int table = uw::open_module(L, "icu.segment", nullptr);
    const int upvalues[] = {umt,           pool,           cache_ud,       loops,          first_step,
                            first_step + 1, first_step + 2, first_step + 3, first_step + 4, quiet};
    uw::set_closures(L, table, segment_functions, upvalues, 10);
    open_front(L, table, cache_ud, umt, loops);
    lua_settop(L, table);
    return 1;
}
