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
#include "services/services.h"

#include <unicode/uloc.h>

namespace uw::seg {

namespace {

constexpr const char* cache_registry = "icu.segment cache";
constexpr const char* loop_registry = "icu.segment loop";

// Upvalues of the step functions of a loop: those of the module functions,
// then the loop userdata and the text.
const int loop_index = lua_upvalueindex(4);

const UBreakIteratorType iterator_types[] = {UBRK_CHARACTER, UBRK_WORD, UBRK_SENTENCE, UBRK_LINE};

bool same_key(const key& a, const key& b) { return a.k == b.k && std::strcmp(a.locale, b.locale) == 0; }

void remove_slot(cache* c, int i) {
    for (int j = i; j + 1 < c->count; ++j) {
        c->bi[j] = c->bi[j + 1];
        c->keys[j] = c->keys[j + 1];
    }
    --c->count;
}

}  // namespace

namespace {

void set_key(kind k, const char* name, key* out) {
    out->k = k;
    size_t n = std::strlen(name);
    if (n >= sizeof out->locale) n = sizeof out->locale - 1;
    std::memcpy(out->locale, name, n);
    out->locale[n] = '\0';
}

}  // namespace

void read_key(lua_State* L, int arg, kind k, key* out) {
    set_key(k, lua_isnoneornil(L, arg) ? uloc_getDefault() : luaL_checkstring(L, arg), out);
}

void default_key(kind k, key* out) { set_key(k, uloc_getDefault(), out); }

loop* push_loop(lua_State* L, const key& k, const text& t) {
    loop* lp = static_cast<loop*>(lua_newuserdata(L, sizeof(loop)));
    init_breaker(&lp->b[0], k, t);
    init_breaker(&lp->b[1], k, t);
    lp->pos = 0;
    lua_pushvalue(L, loop_meta);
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

void init_breaker(breaker* b, const key& k, const text& t) {
    b->bi = nullptr;
    b->k = k;
    b->bytes = t.bytes;
    b->units = t.units;
    b->len = t.len;
    b->at = -1;
}

bool ready(cache* c, breaker* b, UErrorCode* status) {
    if (!b->bi) {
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

loop* this_loop(lua_State* L) { return static_cast<loop*>(lua_touserdata(L, loop_index)); }

// Ends a loop: the iterator goes back to the cache, later calls give nothing.
int finish(lua_State* L, loop* lp) {
    release(the_cache(L), &lp->b[0]);
    lp->pos = lp->b[0].len;
    return 0;
}

// An ICU failure in a step: the loop closes its iterator and raises.
[[noreturn]] void step_failure(lua_State* L, loop* lp, UErrorCode status) {
    discard(&lp->b[0]);
    lp->pos = lp->b[0].len;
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
    loop* lp = this_loop(L);
    int32_t p = lp->pos;
    if (p >= lp->b[0].len) return finish(L, lp);
    UErrorCode st = U_ZERO_ERROR;
    int32_t e = next_cluster(the_cache(L), &lp->b[0], p, &st);
    if (e < 0) step_failure(L, lp, st);
    lp->pos = e;
    return push_step(L, lp->b[0], p, e);
}

// The next boundary of a word, sentence or line loop; -1 at the end.
int32_t next_boundary(lua_State* L, loop* lp) {
    if (lp->pos >= lp->b[0].len) return -1;
    UErrorCode st = U_ZERO_ERROR;
    if (lp->b[0].at < 0 && !ready(the_cache(L), &lp->b[0], &st)) step_failure(L, lp, st);
    int32_t e = ubrk_next(lp->b[0].bi);
    if (e == UBRK_DONE || e <= lp->pos) e = lp->b[0].len;
    lp->b[0].at = e;
    return e;
}

int sentences_step(lua_State* L) {
    loop* lp = this_loop(L);
    int32_t p = lp->pos;
    int32_t e = next_boundary(L, lp);
    if (e < 0) return finish(L, lp);
    lp->pos = e;
    return push_step(L, lp->b[0], p, e);
}

const char* word_kind(int32_t status) {
    if (status >= UBRK_WORD_IDEO && status < UBRK_WORD_IDEO_LIMIT) return "ideo";
    if (status >= UBRK_WORD_KANA && status < UBRK_WORD_KANA_LIMIT) return "kana";
    if (status >= UBRK_WORD_LETTER && status < UBRK_WORD_LETTER_LIMIT) return "letter";
    if (status >= UBRK_WORD_NUMBER && status < UBRK_WORD_NUMBER_LIMIT) return "number";
    return "none";
}

int words_step(lua_State* L) {
    loop* lp = this_loop(L);
    int32_t p = lp->pos;
    int32_t e = next_boundary(L, lp);
    if (e < 0) return finish(L, lp);
    lp->pos = e;
    const char* kind = word_kind(ubrk_getRuleStatus(lp->b[0].bi));
    push_step(L, lp->b[0], p, e);
    lua_pushstring(L, kind);
    return 4;
}

int lines_step(lua_State* L) {
    loop* lp = this_loop(L);
    int32_t p = lp->pos;
    int32_t e = next_boundary(L, lp);
    if (e < 0) return finish(L, lp);
    lp->pos = e;
    int32_t status = ubrk_getRuleStatus(lp->b[0].bi);
    push_step(L, lp->b[0], p, e);
    lua_pushboolean(L, status >= UBRK_LINE_HARD && status < UBRK_LINE_HARD_LIMIT);
    return 4;
}

// graphemes(s [, locale]) and its siblings: the step function as a closure
// over the loop userdata and the text (which keeps the text alive while the
// loop runs). The iterator itself is taken when the first step needs it.
int open_loop(lua_State* L, kind k, lua_CFunction step) {
    text t = check_any_text(L, 1, ustring_mt);
    key ky;
    read_key(L, 2, k, &ky);
    lua_pushvalue(L, ustring_mt);
    lua_pushvalue(L, ustring_pool);
    lua_pushvalue(L, cache_index);
    push_loop(L, ky, t);
    lua_pushvalue(L, 1);
    lua_pushcclosure(L, step, 5);
    return 1;
}

int segment_graphemes(lua_State* L) { return open_loop(L, k_grapheme, graphemes_step); }
int segment_words(lua_State* L) { return open_loop(L, k_word, words_step); }
int segment_sentences(lua_State* L) { return open_loop(L, k_sentence, sentences_step); }
int segment_lines(lua_State* L) { return open_loop(L, k_line, lines_step); }

int segment_len(lua_State* L) {
    text t = check_any_text(L, 1, ustring_mt);
    key ky;
    read_key(L, 2, k_grapheme, &ky);
    cache* c = the_cache(L);
    breaker b;
    init_breaker(&b, ky, t);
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
    lp->pos = lp->b[0].len;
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

}  // namespace uw::seg

UW_EXPORT int luaopen_icu_segment(lua_State* L) {
    using namespace uw::seg;
    uw::require_ustring(L);
    int umt, pool;
    uw::svc::push_ustring_values(L, &umt, &pool);

    // The cache: every Lua state (every opening) has its own.
    cache* c = static_cast<cache*>(lua_newuserdata(L, sizeof(cache)));
    c->count = 0;
    c->closed = false;
    UText blank = UTEXT_INITIALIZER;
    c->text = blank;
    int cache_ud = lua_gettop(L);
    luaL_newmetatable(L, cache_registry);
    lua_pushcfunction(L, cache_gc);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, cache_ud);

    luaL_newmetatable(L, loop_registry);
    lua_pushcfunction(L, loop_gc);
    lua_setfield(L, -2, "__gc");
    int loops = lua_gettop(L);

    int table = uw::open_module(L, "icu.segment", nullptr);
    const int upvalues[] = {umt, pool, cache_ud, loops};
    uw::set_closures(L, table, segment_functions, upvalues, 4);
    lua_settop(L, table);
    return 1;
}
