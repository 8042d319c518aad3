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

#include <unicode/uloc.h>

namespace uw::seg {

namespace {

constexpr const char* cache_registry = "icu.segment cache";
constexpr const char* loop_registry = "icu.segment loop";

const UBreakIteratorType iterator_types[] = {UBRK_CHARACTER, UBRK_WORD, UBRK_SENTENCE, UBRK_LINE};

bool same_key(const key& a, const key& b) { return a.k == b.k && std::strcmp(a.locale, b.locale) == 0; }

void remove_slot(cache* c, int i) {
    for (int j = i; j + 1 < c->count; ++j) {
        c->bi[j] = c->bi[j + 1];
        c->keys[j] = c->keys[j + 1];
    }
    --c->count;
}

// The key of a breaker: its kind and its locale resolved (ICU's default
// locale for none), so that the names ubrk_open sees are a fixed set.
void set_key(cache* c, kind k, const char* name, size_t len, key* out) {
    out->k = k;
    if (!name) {
        name = uloc_getDefault();
        len = std::strlen(name);
    }
    if (resolve_locale(&c->names, name, len, lk_for_breaks, out->locale) < 0) out->locale[0] = '\0';
}

}  // namespace

loop* push_loop(lua_State* L, int meta_index, kind k, const char* locale, size_t locale_len, const text& t) {
    loop* lp = static_cast<loop*>(lua_newuserdata(L, sizeof(loop)));
    init_breaker(&lp->b[0], k, locale, locale_len, t);
    init_breaker(&lp->b[1], k, locale, locale_len, t);
    lua_pushvalue(L, meta_index);
    lua_setmetatable(L, -2);
    return lp;
}

UBreakIterator* take(cache* c, const key& k, UErrorCode* status) {
    for (int i = c->count - 1; i >= 0; --i) {
        if (same_key(c->keys[i], k)) {
            UBreakIterator* bi = c->bi[i];
            remove_slot(c, i);
            return bi;
        }
    }
    if (!icu_has_room()) {
        *status = U_MEMORY_ALLOCATION_ERROR;
        return nullptr;
    }
    UBreakIteratorType type = iterator_types[k.k];
    UErrorCode st = U_ZERO_ERROR;
    UBreakIterator* bi = ubrk_open(type, k.locale, nullptr, 0, &st);
    if (U_FAILURE(st)) {
        if (bi) ubrk_close(bi);
        st = U_ZERO_ERROR;
        bi = ubrk_open(type, "", nullptr, 0, &st);
        if (U_FAILURE(st)) {
            if (bi) ubrk_close(bi);
            *status = st;
            return nullptr;
        }
    }
    return bi;
}

void give_back(cache* c, const key& k, UBreakIterator* bi) {
    if (c->closed) {
        ubrk_close(bi);
        return;
    }
    if (c->count == cache::capacity) {
        ubrk_close(c->bi[0]);
        remove_slot(c, 0);
    }
    c->bi[c->count] = bi;
    c->keys[c->count] = k;
    ++c->count;
}

void init_breaker(breaker* b, kind k, const char* locale, size_t locale_len, const text& t) {
    b->bi = nullptr;
    b->kd = k;
    b->locale = locale;
    b->locale_len = locale_len;
    b->bytes = t.bytes;
    b->units = t.units;
    b->len = t.len;
    b->at = -1;
}

bool ready(cache* c, breaker* b, UErrorCode* status) {
    if (!b->bi) {
        set_key(c, b->kd, b->locale, b->locale_len, &b->k);
        b->bi = take(c, b->k, status);
        if (!b->bi) return false;
    }
    UErrorCode st = U_ZERO_ERROR;
    if (b->units) {
        ubrk_setText(b->bi, b->units, b->len, &st);
    } else if (!c->closed) {
        utext_openUTF8(&c->text, b->bytes, b->len, &st);
        ubrk_setUText(b->bi, &c->text, &st);
    } else {
        UText ut = UTEXT_INITIALIZER;
        utext_openUTF8(&ut, b->bytes, b->len, &st);
        ubrk_setUText(b->bi, &ut, &st);
        utext_close(&ut);
    }
    if (U_FAILURE(st)) {
        *status = st;
        return false;
    }
    b->at = 0;
    return true;
}

void release(cache* c, breaker* b) {
    if (b->bi) give_back(c, b->k, b->bi);
    b->bi = nullptr;
    b->at = -1;
}

void discard(breaker* b) {
    if (b->bi) ubrk_close(b->bi);
    b->bi = nullptr;
    b->at = -1;
}

int32_t boundary_after(cache* c, breaker* b, int32_t p, UErrorCode* status) {
    if (b->at < 0 && !ready(c, b, status)) return -1;
    int32_t e = b->at == p ? ubrk_next(b->bi) : ubrk_following(b->bi, p);
    if (e == UBRK_DONE || e <= p) e = b->len;
    b->at = e;
    return e;
}

void fail(lua_State* L, UErrorCode status) { hard_failure(L, status); }

namespace {

// A loop is a closure over the text; its state lives in upvalues, so that a
// loop the shortcuts cover allocates nothing but the closure. Upvalues:
// those of the module functions (1 to 4), then the text, the locale (nil or
// a string), the start of the next piece and the loop userdata owning the
// iterator (nil until an iterator is needed).
const int step_text = lua_upvalueindex(5);
const int step_locale = lua_upvalueindex(6);
const int step_pos = lua_upvalueindex(7);
const int step_loop = lua_upvalueindex(8);

text text_of_loop(lua_State* L) {
    if (lua_type(L, step_text) == LUA_TSTRING) {
        size_t n;
        const char* s = lua_tolstring(L, step_text, &n);
        return text{s, nullptr, static_cast<int32_t>(n), false};
    }
    return text{nullptr, ustring_units(L, step_text), ustring_length(L, step_text), true};
}

int32_t loop_pos(lua_State* L) { return static_cast<int32_t>(lua_tointeger(L, step_pos)); }

void set_loop_pos(lua_State* L, int32_t p) {
    lua_pushinteger(L, p);
    lua_replace(L, step_pos);
}

breaker* held_breaker(lua_State* L) {
    if (lua_type(L, step_loop) != LUA_TUSERDATA) return nullptr;
    return &static_cast<loop*>(lua_touserdata(L, step_loop))->b[0];
}

// The loop's breaker, its userdata made when first needed.
breaker* loop_breaker(lua_State* L, kind k, const text& t) {
    if (breaker* b = held_breaker(L)) return b;
    size_t locale_len = 0;
    const char* locale = lua_tolstring(L, step_locale, &locale_len);
    loop* lp = push_loop(L, loop_meta, k, locale, locale_len, t);
    lua_replace(L, step_loop);
    return &lp->b[0];
}

// Ends a loop: the iterator goes back to the cache, later calls give nothing.
int finish(lua_State* L, int32_t len) {
    if (breaker* b = held_breaker(L)) release(the_cache(L), b);
    set_loop_pos(L, len);
    return 0;
}

// An ICU failure in a step: the loop closes its iterator and raises.
[[noreturn]] void step_failure(lua_State* L, int32_t len, UErrorCode status) {
    if (breaker* b = held_breaker(L)) discard(b);
    set_loop_pos(L, len);
    fail(L, status);
}

int push_step(lua_State* L, const text& t, int32_t i, int32_t j) {
    if (t.units)
        push_units(L, t.units + i, static_cast<size_t>(j - i), ustring_mt, ustring_pool);
    else
        lua_pushlstring(L, t.bytes + i, static_cast<size_t>(j - i));
    lua_pushinteger(L, i + 1);
    lua_pushinteger(L, j);
    return 3;
}

int graphemes_step(lua_State* L) {
    text t = text_of_loop(L);
    int32_t p = loop_pos(L);
    if (p >= t.len) return finish(L, t.len);
    UErrorCode st = U_ZERO_ERROR;
    cache* c = the_cache(L);
    auto iterate = [&] { return boundary_after(c, loop_breaker(L, k_grapheme, t), p, &st); };
    int32_t e = t.units ? cluster_end(c, t.units, p, t.len, iterate)
                        : cluster_end(c, reinterpret_cast<const unsigned char*>(t.bytes), p, t.len, iterate);
    if (e < 0) step_failure(L, t.len, st);
    set_loop_pos(L, e);
    return push_step(L, t, p, e);
}

// The next boundary of a word, sentence or line loop after p; -1 at the end.
// The iterator's rule status is then that of the boundary.
int32_t next_boundary(lua_State* L, kind k, const text& t, int32_t p, breaker** out) {
    if (p >= t.len) return -1;
    breaker* b = loop_breaker(L, k, t);
    UErrorCode st = U_ZERO_ERROR;
    if (b->at < 0 && !ready(the_cache(L), b, &st)) step_failure(L, t.len, st);
    int32_t e = ubrk_next(b->bi);
    if (e == UBRK_DONE || e <= p) e = t.len;
    b->at = e;
    *out = b;
    set_loop_pos(L, e);
    return e;
}

int sentences_step(lua_State* L) {
    text t = text_of_loop(L);
    int32_t p = loop_pos(L);
    breaker* b;
    int32_t e = next_boundary(L, k_sentence, t, p, &b);
    if (e < 0) return finish(L, t.len);
    return push_step(L, t, p, e);
}

const char* word_kind(int32_t status) {
    if (status >= UBRK_WORD_IDEO && status < UBRK_WORD_IDEO_LIMIT) return "ideo";
    if (status >= UBRK_WORD_KANA && status < UBRK_WORD_KANA_LIMIT) return "kana";
    if (status >= UBRK_WORD_LETTER && status < UBRK_WORD_LETTER_LIMIT) return "letter";
    if (status >= UBRK_WORD_NUMBER && status < UBRK_WORD_NUMBER_LIMIT) return "number";
    return "none";
}

int words_step(lua_State* L) {
    text t = text_of_loop(L);
    int32_t p = loop_pos(L);
    breaker* b;
    int32_t e = next_boundary(L, k_word, t, p, &b);
    if (e < 0) return finish(L, t.len);
    const char* kind = word_kind(ubrk_getRuleStatus(b->bi));
    push_step(L, t, p, e);
    lua_pushstring(L, kind);
    return 4;
}

int lines_step(lua_State* L) {
    text t = text_of_loop(L);
    int32_t p = loop_pos(L);
    breaker* b;
    int32_t e = next_boundary(L, k_line, t, p, &b);
    if (e < 0) return finish(L, t.len);
    int32_t status = ubrk_getRuleStatus(b->bi);
    push_step(L, t, p, e);
    lua_pushboolean(L, status >= UBRK_LINE_HARD && status < UBRK_LINE_HARD_LIMIT);
    return 4;
}

// graphemes(s [, locale]) and its siblings: the step function as a closure
// (see above); the text it holds stays alive while the loop runs.
int open_loop(lua_State* L, lua_CFunction step) {
    check_any_text(L, 1, ustring_mt);
    size_t locale_len;
    opt_locale(L, 2, &locale_len);
    lua_settop(L, 2);
    lua_pushvalue(L, ustring_mt);
    lua_pushvalue(L, ustring_pool);
    lua_pushvalue(L, cache_index);
    lua_pushvalue(L, loop_meta);
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_pushinteger(L, 0);
    lua_pushnil(L);
    lua_pushcclosure(L, step, 8);
    return 1;
}

int segment_graphemes(lua_State* L) { return open_loop(L, graphemes_step); }
int segment_words(lua_State* L) { return open_loop(L, words_step); }
int segment_sentences(lua_State* L) { return open_loop(L, sentences_step); }
int segment_lines(lua_State* L) { return open_loop(L, lines_step); }

int segment_len(lua_State* L) {
    text t = check_any_text(L, 1, ustring_mt);
    size_t locale_len;
    const char* locale = opt_locale(L, 2, &locale_len);
    cache* c = the_cache(L);
    breaker b;
    init_breaker(&b, k_grapheme, locale, locale_len, t);
    UErrorCode st = U_ZERO_ERROR;
    int64_t count = 0;
    for (int32_t p = 0; p < t.len; ++count) {
        p = next_cluster(c, &b, p, &st);
        if (p < 0) {
            discard(&b);
            fail(L, st);
        }
    }
    release(c, &b);
    lua_pushinteger(L, static_cast<lua_Integer>(count));
    return 1;
}

// The metamethods test their argument: a script can reach them through the
// registry and call them with anything.
int loop_gc(lua_State* L) {
    loop* lp = static_cast<loop*>(luaL_checkudata(L, 1, loop_registry));
    discard(&lp->b[0]);
    discard(&lp->b[1]);
    return 0;
}

int cache_gc(lua_State* L) {
    cache* c = static_cast<cache*>(luaL_checkudata(L, 1, cache_registry));
    if (c->closed) return 0;
    for (int i = 0; i < c->count; ++i) ubrk_close(c->bi[i]);
    c->count = 0;
    c->closed = true;
    utext_close(&c->text);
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
    {nullptr, nullptr},
};

}  // namespace

void push_layout_values(lua_State* L, int* cache_index, int* loop_meta_index) {
    // The cache: every Lua state (every opening) has its own.
    cache* c = static_cast<cache*>(lua_newuserdata(L, sizeof(cache)));
    c->count = 0;
    c->closed = false;
    UText blank = UTEXT_INITIALIZER;
    c->text = blank;
    for (int i = 0; i < cache::props_size; ++i) c->prop_keys[i] = -1;
    std::memset(&c->names, 0, sizeof c->names);
    *cache_index = lua_gettop(L);
    luaL_newmetatable(L, cache_registry);
    lua_pushcfunction(L, cache_gc);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, *cache_index);

    luaL_newmetatable(L, loop_registry);
    lua_pushcfunction(L, loop_gc);
    lua_setfield(L, -2, "__gc");
    *loop_meta_index = lua_gettop(L);
}

}  // namespace uw::seg

UW_EXPORT int luaopen_icu_segment(lua_State* L) {
    using namespace uw::seg;
    uw::require_ustring(L);
    int umt, pool;
    uw::svc::push_ustring_values(L, &umt, &pool);

    int cache_ud, loops;
    push_layout_values(L, &cache_ud, &loops);

    int table = uw::open_module(L, "icu.segment", nullptr);
    const int upvalues[] = {umt, pool, cache_ud, loops};
    uw::set_closures(L, table, segment_functions, upvalues, 4);
    open_front(L, table, cache_ud);
    lua_settop(L, table);
    return 1;
}
