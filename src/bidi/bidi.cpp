// icu.bidi: the Unicode Bidirectional Algorithm (UAX #9) through ICU's ubidi
// functions, for Lua strings (UTF-8, byte positions) and ustrings (UTF-16
// positions): base direction, resolved levels, visual runs, positions on the
// display and back. Reordering, shaping and wrapping are in display.cpp.
//
// ICU resolves UTF-16 only, so a Lua string is read into units first, with the
// byte offset of every unit kept where positions are answered. Texts are
// resolved a block at a time (see bidi.h), on UBiDi objects kept per Lua state.
#include "bidi/bidi.h"

#include "frame/openers.h"
#include "segment/segment.h"
#include "ustring/ustring.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdlib>

namespace uw::bidi {

namespace {

constexpr const char* engine_registry = "icu.bidi engine";

// Blocks longer than this leave the UBiDi objects closed after the call.
constexpr int32_t kept_length = 1 << 16;

}  // namespace

UBiDi* para_of(engine* e, UErrorCode* st) {
    if (!e->para && !e->closed) e->para = ubidi_open();
    if (!e->para) *st = U_MEMORY_ALLOCATION_ERROR;
    return e->para;
}

UBiDi* line_of(engine* e, UErrorCode* st) {
    if (!e->line && !e->closed) e->line = ubidi_open();
    if (!e->line) *st = U_MEMORY_ALLOCATION_ERROR;
    return e->line;
}

void close_engine(engine* e) {
    if (e->line) ubidi_close(e->line);
    if (e->para) ubidi_close(e->para);
    std::free(e->levels);
    e->line = e->para = nullptr;
    e->levels = nullptr;
    e->capacity = 0;
}

void settle(engine* e, int32_t longest) {
    if (longest > kept_length || e->capacity > kept_length) close_engine(e);
}

units push_units_for(lua_State* L, const text& t, bool offsets, local_units* local) {
    if (t.is_ustring()) {
        lua_pushnil(L);
        return units{t.units, t.len, nullptr};
    }
    UChar* u;
    int32_t* off;
    if (local && t.len <= local_capacity) {
        lua_pushnil(L);
        u = local->u;
        off = offsets ? local->off : nullptr;
    } else {
        // One unit per byte at most; offsets after the units, 4-byte aligned.
        const uint64_t len = static_cast<uint64_t>(t.len);
        const uint64_t unit_bytes = (len * sizeof(UChar) + 3) & ~uint64_t{3};
        const uint64_t bytes = unit_bytes + (offsets ? (len + 1) * sizeof(int32_t) : 0);
        if (bytes > SIZE_MAX / 2) luaL_error(L, "not enough memory");
        char* block = static_cast<char*>(push_scratch(L, static_cast<size_t>(bytes)));
        u = reinterpret_cast<UChar*>(block);
        off = offsets ? reinterpret_cast<int32_t*>(block + unit_bytes) : nullptr;
    }
    const unsigned char* s = reinterpret_cast<const unsigned char*>(t.bytes);
    const int32_t n = t.len;
    int32_t k = 0;
    for (int32_t i = 0; i < n;) {
        int32_t at = i;
        if (s[i] < 0x80) {
            if (off) off[k] = at;
            u[k++] = s[i++];
            continue;
        }
        UChar32 c;
        U8_NEXT_OR_FFFD(s, i, n, c);
        if (c <= 0xFFFF) {
            if (off) off[k] = at;
            u[k++] = static_cast<UChar>(c);
        } else {
            if (off) off[k] = off[k + 1] = at;
            u[k++] = U16_LEAD(c);
            u[k++] = U16_TRAIL(c);
        }
    }
    if (off) off[k] = n;
    return units{u, k, off};
}

UBiDiLevel check_dir(lua_State* L, int arg) {
    static const char* const names[] = {"ltr", "rtl", "auto", nullptr};
    static const UBiDiLevel levels[] = {0, 1, UBIDI_DEFAULT_LTR};
    return levels[luaL_checkoption(L, arg, "auto", names)];
}

namespace {

// What the walk looks for in ASCII: paragraph separators (Bidi_Class B:
// U+000A, U+000D, U+001C..U+001E) and opening paired brackets.
enum : uint8_t { a_separator = 1, a_opening = 2 };
constexpr uint8_t ascii_kind(unsigned c) {
    return (c == '\n' || c == '\r' || (c >= 0x1C && c <= 0x1E)) ? a_separator
           : (c == '(' || c == '[' || c == '{')                 ? a_opening
                                                                 : 0;
}
struct ascii_table {
    uint8_t kind[128];
    constexpr ascii_table() : kind() {
        for (unsigned c = 0; c < 128; ++c) kind[c] = ascii_kind(c);
    }
};
constexpr ascii_table ascii_kinds;

// Opening paired brackets (Bidi_Paired_Bracket_Type Open) lie in the BMP,
// none below U+0F3A apart from ASCII's.
inline bool opens_bracket(UChar c) {
    if (c < 0x80) return ascii_kinds.kind[c] == a_opening;
    return c >= 0x0F3A && u_getIntPropertyValue(c, UCHAR_BIDI_PAIRED_BRACKET_TYPE) == U_BPT_OPEN;
}

// The other paragraph separators: U+0085, U+2029.
inline bool ends_paragraph(UChar c) {
    if (c < 0x80) return ascii_kinds.kind[c] == a_separator;
    return c == 0x85 || c == 0x2029;
}

void scan_block(walk* w) {
    w->openings = 0;
    for (int32_t i = w->start; i < w->n; ++i) {
        UChar c = w->u[i];
        if (c < 0x80) {
            uint8_t k = ascii_kinds.kind[c];
            if (!k) continue;
            if (k == a_opening) {
                if (w->openings <= max_openings) ++w->openings;
                continue;
            }
        } else if (c < 0x0F3A && c != 0x85) {
            continue;
        }
        if (ends_paragraph(c)) {
            w->end = c == '\r' && i + 1 < w->n && w->u[i + 1] == '\n' ? i + 2 : i + 1;
            return;
        }
        if (w->openings <= max_openings && opens_bracket(c)) ++w->openings;
    }
    w->end = w->n;
}

// The end of the piece of a paragraph that starts at a: before its opening
// bracket number max_openings + 1.
int32_t piece_end(const UChar* u, int32_t a, int32_t end) {
    int32_t openings = 0;
    for (int32_t i = a; i < end; ++i) {
        if (opens_bracket(u[i]) && openings++ == max_openings) return i;
    }
    return end;
}

}  // namespace

void begin_walk(walk* w, const UChar* u, int32_t n, UBiDiLevel asked) {
    w->u = u;
    w->n = n;
    w->asked = asked;
    w->start = 0;
    scan_block(w);
}

bool next_block(walk* w) {
    if (w->end >= w->n) return false;
    w->start = w->end;
    scan_block(w);
    return true;
}

bool set_block(engine* e, UBiDi* para, const walk& w, UErrorCode* st) {
    const UChar* u = w.u + w.start;
    const int32_t len = w.end - w.start;
    if (w.openings <= max_openings) {
        ubidi_setPara(para, u, len, w.asked, nullptr, st);
        return U_SUCCESS(*st);
    }
    if (e->capacity < len) {
        std::free(e->levels);
        e->levels = static_cast<UBiDiLevel*>(std::malloc(static_cast<size_t>(len)));
        e->capacity = e->levels ? len : 0;
        if (!e->levels) {
            *st = U_MEMORY_ALLOCATION_ERROR;
            return false;
        }
    }
    UBiDiLevel level = w.asked;
    for (int32_t a = 0; a < len;) {
        int32_t b = piece_end(u, a, len);
        ubidi_setPara(para, u + a, b - a, level, nullptr, st);
        const UBiDiLevel* lv = ubidi_getLevels(para, st);
        if (U_FAILURE(*st)) return false;
        if (a == 0) level = ubidi_getParaLevel(para);
        // Levels given must not pass UBIDI_MAX_EXPLICIT_LEVEL; 126 keeps its parity.
        for (int32_t i = 0; i < b - a; ++i) {
            UBiDiLevel v = lv[i] > UBIDI_MAX_EXPLICIT_LEVEL ? UBIDI_MAX_EXPLICIT_LEVEL - 1 : lv[i];
            e->levels[a + i] = static_cast<UBiDiLevel>(v | UBIDI_LEVEL_OVERRIDE);
        }
        a = b;
    }
    ubidi_setPara(para, u, len, level, e->levels, st);
    return U_SUCCESS(*st);
}

namespace {

// The paragraph level of an empty text.
inline int empty_level(UBiDiLevel asked) { return asked == UBIDI_DEFAULT_LTR ? 0 : asked; }

int bidi_direction(lua_State* L) {
    text t = check_any_text(L, 1, ustring_mt);
    const char* result = "neutral";
    for (int32_t i = 0; i < t.len;) {
        UChar32 c;
        if (t.units) {
            U16_NEXT(t.units, i, t.len, c);
        } else {
            unsigned char b = static_cast<unsigned char>(t.bytes[i]);
            if (b < 0x80) {
                ++i;
                if (((b | 0x20) >= 'a' && (b | 0x20) <= 'z')) {
                    result = "ltr";
                    break;
                }
                continue;
            }
            U8_NEXT_OR_FFFD(reinterpret_cast<const unsigned char*>(t.bytes), i, t.len, c);
        }
        UCharDirection d = u_charDirection(c);
        if (d == U_LEFT_TO_RIGHT) {
            result = "ltr";
            break;
        }
        if (d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC) {
            result = "rtl";
            break;
        }
    }
    lua_pushstring(L, result);
    return 1;
}

int bidi_levels(lua_State* L) {
    text t = check_any_text(L, 1, ustring_mt);
    UBiDiLevel asked = check_dir(L, 2);
    local_units local;
    units x = push_units_for(L, t, false, &local);
    lua_createtable(L, x.n, 0);
    int table = lua_gettop(L);
    int para_level = empty_level(asked);
    if (x.n == 0) {
        lua_pushinteger(L, para_level);
        return 2;
    }
    engine* e = the_engine(L);
    UErrorCode st = U_ZERO_ERROR;
    UBiDi* para = para_of(e, &st);
    if (!para) return soft_failure(L, st);
    walk w;
    begin_walk(&w, x.u, x.n, asked);
    lua_Integer k = 0;
    int32_t longest = 0;
    bool first = true;
    do {
        if (!set_block(e, para, w, &st)) break;
        const UBiDiLevel* lv = ubidi_getLevels(para, &st);
        if (U_FAILURE(st)) break;
        if (first) para_level = ubidi_getParaLevel(para);
        first = false;
        if (w.end - w.start > longest) longest = w.end - w.start;
        for (int32_t i = w.start; i < w.end;) {
            lua_pushinteger(L, lv[i - w.start]);
            lua_rawseti(L, table, ++k);
            i += U16_IS_LEAD(x.u[i]) && i + 1 < w.end && U16_IS_TRAIL(x.u[i + 1]) ? 2 : 1;
        }
    } while (next_block(&w));
    settle(e, longest);
    if (U_FAILURE(st)) return soft_failure(L, st);
    lua_pushinteger(L, para_level);
    return 2;
}

// A position for scripts: 1-based, in bytes of the string or units.
inline lua_Integer position_of(const units& x, int32_t k) { return (x.off ? x.off[k] : k) + 1; }
inline lua_Integer end_of(const units& x, int32_t k) { return x.off ? x.off[k] : k; }

int bidi_runs(lua_State* L) {
    text t = check_any_text(L, 1, ustring_mt);
    UBiDiLevel asked = check_dir(L, 2);
    local_units local;
    units x = push_units_for(L, t, true, &local);
    int table = 0;
    if (x.n == 0) {
        lua_newtable(L);
        return 1;
    }
    engine* e = the_engine(L);
    UErrorCode st = U_ZERO_ERROR;
    UBiDi* para = para_of(e, &st);
    if (!para) return soft_failure(L, st);
    walk w;
    begin_walk(&w, x.u, x.n, asked);
    lua_Integer k = 0;
    int32_t longest = 0;
    do {
        if (!set_block(e, para, w, &st)) break;
        int32_t count = ubidi_countRuns(para, &st);
        if (U_FAILURE(st)) break;
        if (!table) {
            // Sized for the first paragraph (the whole text, mostly).
            lua_createtable(L, count, 0);
            table = lua_gettop(L);
        }
        if (w.end - w.start > longest) longest = w.end - w.start;
        for (int32_t r = 0; r < count; ++r) {
            int32_t start, length;
            ubidi_getVisualRun(para, r, &start, &length);
            UBiDiLevel level = ubidi_getLevelAt(para, start);
            int32_t a = w.start + start;
            lua_createtable(L, 3, 0);
            lua_pushinteger(L, position_of(x, a));
            lua_rawseti(L, -2, 1);
            lua_pushinteger(L, end_of(x, a + length));
            lua_rawseti(L, -2, 2);
            lua_pushinteger(L, level);
            lua_rawseti(L, -2, 3);
            lua_rawseti(L, table, ++k);
        }
    } while (next_block(&w));
    settle(e, longest);
    if (U_FAILURE(st)) return soft_failure(L, st);
    lua_settop(L, table);
    return 1;
}

// The length of units [a, b) on the display: units, or bytes of UTF-8.
int32_t display_length(const units& x, int32_t a, int32_t b) {
    if (!x.off) return b - a;
    int32_t bytes = 0;
    for (int32_t i = a; i < b;) {
        int32_t step;
        bytes += utf8_length_at(x.u, i, b, &step);
        i += step;
    }
    return bytes;
}

// The unit index of the character holding position p (0-based, in bytes of
// the string or units).
int32_t unit_at(const units& x, int32_t p) {
    if (!x.off) {
        if (p > 0 && U16_IS_TRAIL(x.u[p]) && U16_IS_LEAD(x.u[p - 1])) --p;
        return p;
    }
    int32_t lo = 0, hi = x.n;  // the last k with off[k] <= p
    while (hi - lo > 1) {
        int32_t mid = lo + (hi - lo) / 2;
        if (x.off[mid] <= p) lo = mid; else hi = mid;
    }
    if (lo > 0 && x.off[lo - 1] == x.off[lo]) --lo;
    return lo;
}

// The position argument of tovisual and tological, 0-based, or -1 when it
// is outside [1, len] (negative positions count from the end).
int32_t check_position(lua_State* L, int arg, int64_t len) {
    int64_t p = check_integer(L, arg);
    if (p < 0) p += len + 1;
    if (p < 1 || p > len) return -1;
    return static_cast<int32_t>(p - 1);
}

// The walk to the block holding unit k; false with the status on failure.
// On success the block is set on `para`; *before is the display length of
// the blocks before it.
bool seek_block(engine* e, UBiDi* para, const units& x, walk* w, int32_t k, int32_t* before, UErrorCode* st) {
    *before = 0;
    while (k >= w->end) {
        *before += display_length(x, w->start, w->end);
        next_block(w);
    }
    return set_block(e, para, *w, st);
}

int bidi_tovisual(lua_State* L) {
    text t = check_any_text(L, 1, ustring_mt);
    int32_t p = check_position(L, 2, t.len);
    UBiDiLevel asked = check_dir(L, 3);
    if (p < 0) {
        lua_pushnil(L);
        return 1;
    }
    local_units local;
    units x = push_units_for(L, t, true, &local);
    int32_t k = unit_at(x, p);
    engine* e = the_engine(L);
    UErrorCode st = U_ZERO_ERROR;
    UBiDi* para = para_of(e, &st);
    if (!para) return soft_failure(L, st);
    walk w;
    begin_walk(&w, x.u, x.n, asked);
    int32_t before;
    int32_t result = -1;
    if (seek_block(e, para, x, &w, k, &before, &st)) {
        int32_t count = ubidi_countRuns(para, &st);
        int32_t at = before, local = k - w.start;
        for (int32_t r = 0; U_SUCCESS(st) && r < count; ++r) {
            int32_t start, length;
            UBiDiDirection d = ubidi_getVisualRun(para, r, &start, &length);
            int32_t a = w.start + start, b = a + length;
            if (local < start || local >= start + length) {
                at += display_length(x, a, b);
                continue;
            }
            int32_t step;
            utf8_length_at(x.u, k, b, &step);
            at += d == UBIDI_RTL ? display_length(x, k + step, b) : display_length(x, a, k);
            result = at;
            break;
        }
    }
    settle(e, w.end - w.start);
    if (U_FAILURE(st)) return soft_failure(L, st);
    if (result < 0) {
        lua_pushnil(L);
    } else {
        lua_pushinteger(L, result + 1);
    }
    return 1;
}

// The display length of the character at unit i (before b) and in *step the
// units it takes.
inline int32_t shown_at(const units& x, int32_t i, int32_t b, int32_t* step) {
    int32_t bytes = utf8_length_at(x.u, i, b, step);
    return x.off ? bytes : *step;
}

// The unit index of the character of units [a, b) that holds the display
// offset `target` from the run's left end, the run shown backwards or not.
int32_t unit_at_display(const units& x, int32_t a, int32_t b, bool backwards, int32_t target) {
    int32_t at = 0, step;
    if (!backwards) {
        for (int32_t i = a; i < b; i += step) {
            at += shown_at(x, i, b, &step);
            if (target < at) return i;
        }
        return b - 1;
    }
    for (int32_t i = b; i > a;) {
        int32_t c = i - 1;
        if (c > a && U16_IS_TRAIL(x.u[c]) && U16_IS_LEAD(x.u[c - 1])) --c;
        at += shown_at(x, c, b, &step);
        if (target < at) return c;
        i = c;
    }
    return a;
}

int bidi_tological(lua_State* L) {
    text t = check_any_text(L, 1, ustring_mt);
    check_integer(L, 2);
    UBiDiLevel asked = check_dir(L, 3);
    local_units local;
    units x = push_units_for(L, t, true, &local);
    int32_t total = display_length(x, 0, x.n);
    int32_t v = check_position(L, 2, total);
    if (v < 0) {
        lua_pushnil(L);
        return 1;
    }
    engine* e = the_engine(L);
    UErrorCode st = U_ZERO_ERROR;
    UBiDi* para = para_of(e, &st);
    if (!para) return soft_failure(L, st);
    walk w;
    begin_walk(&w, x.u, x.n, asked);
    int32_t before = 0, result = -1;
    for (;;) {
        int32_t length = display_length(x, w.start, w.end);
        if (v < before + length || !next_block(&w)) break;
        before += length;
    }
    if (set_block(e, para, w, &st)) {
        int32_t count = ubidi_countRuns(para, &st);
        int32_t at = before;
        for (int32_t r = 0; U_SUCCESS(st) && r < count; ++r) {
            int32_t start, length;
            UBiDiDirection d = ubidi_getVisualRun(para, r, &start, &length);
            int32_t a = w.start + start, b = a + length;
            int32_t shown = display_length(x, a, b);
            if (v >= at + shown) {
                at += shown;
                continue;
            }
            result = unit_at_display(x, a, b, d == UBIDI_RTL, v - at);
            break;
        }
    }
    settle(e, w.end - w.start);
    if (U_FAILURE(st)) return soft_failure(L, st);
    if (result < 0) {
        lua_pushnil(L);
    } else {
        lua_pushinteger(L, position_of(x, result));
    }
    return 1;
}

int engine_gc(lua_State* L) {
    engine* e = static_cast<engine*>(luaL_checkudata(L, 1, engine_registry));
    close_engine(e);
    e->closed = true;
    return 0;
}

const luaL_Reg bidi_functions[] = {
    {"direction", bidi_direction},
    {"levels", bidi_levels},
    {"runs", bidi_runs},
    {"reorder", bidi_reorder},
    {"shape", bidi_shape},
    {"wrap", bidi_wrap},
    {"tovisual", bidi_tovisual},
    {"tological", bidi_tological},
    {nullptr, nullptr},
};

}  // namespace

}  // namespace uw::bidi

UW_EXPORT int luaopen_icu_bidi(lua_State* L) {
    using namespace uw::bidi;
    uw::require_ustring(L);
    int umt, pool;
    uw::svc::push_ustring_values(L, &umt, &pool);
    int cache, loops;
    uw::seg::push_layout_values(L, &cache, &loops);

    engine* e = static_cast<engine*>(lua_newuserdata(L, sizeof(engine)));
    e->para = e->line = nullptr;
    e->levels = nullptr;
    e->capacity = 0;
    e->closed = false;
    int engine_ud = lua_gettop(L);
    luaL_newmetatable(L, engine_registry);
    lua_pushcfunction(L, engine_gc);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, engine_ud);

    int table = uw::open_module(L, "icu.bidi", nullptr);
    const int upvalues[] = {umt, pool, cache, loops, engine_ud};
    uw::set_closures(L, table, bidi_functions, upvalues, 5);
    lua_settop(L, table);
    return 1;
}
