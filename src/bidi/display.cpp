// icu.bidi for display: text in visual order (reorder), Arabic shaping
// (shape, u_shapeArabic) and wrapping into display lines (wrap), whose lines
// are icu.segment.wrap's, each reordered with the levels of its paragraph.
#include "bidi/bidi.h"

#include "segment/segment.h"

#include <unicode/ushape.h>

namespace uw::bidi {

namespace {

// The words of an `options` argument, as bits: each word must be one of
// `names` (bit k for names[k]).
uint32_t check_options(lua_State* L, int arg, const char* const* names) {
    if (lua_isnoneornil(L, arg)) return 0;
    size_t len;
    const char* s = luaL_checklstring(L, arg, &len);
    uint32_t bits = 0;
    for (size_t i = 0; i < len;) {
        if (s[i] == ' ' || s[i] == ',' || s[i] == '\t') {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < len && s[j] != ' ' && s[j] != ',' && s[j] != '\t') ++j;
        int k = 0;
        for (; names[k]; ++k) {
            if (std::strlen(names[k]) == j - i && std::memcmp(names[k], s + i, j - i) == 0) break;
        }
        if (!names[k]) {
            lua_pushlstring(L, s + i, j - i);
            lua_pushfstring(L, "unknown option '%s'", lua_tostring(L, -1));
            luaL_argerror(L, arg, lua_tostring(L, -1));
        }
        bits |= 1u << k;
        i = j;
    }
    return bits;
}

enum : uint32_t { o_shape = 1, o_nocontrols = 2, o_digits = 4 };
const char* const reorder_options[] = {"shape", "nocontrols", "digits", nullptr};

enum : uint32_t { s_digits = 1, s_unshape = 2 };
const char* const shape_options[] = {"digits", "unshape", nullptr};

// European digits to Arabic-Indic ones, as u_shapeArabic's U_SHAPE_DIGITS_EN2AN.
void arabic_digits(UChar* u, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        if (u[i] >= '0' && u[i] <= '9') u[i] = static_cast<UChar>(u[i] + 0x0630);
    }
}

// Letters shaped into a scratch block pushed on the stack; *n is the shaped
// length. False with the status on failure (nothing pushed then).
bool push_shaped(lua_State* L, const UChar* u, int32_t* n, uint32_t flags, UChar** out, UErrorCode* st) {
    int32_t cap = *n;
    UChar* dest = static_cast<UChar*>(push_scratch(L, static_cast<size_t>(cap) * sizeof(UChar)));
    int32_t m = u_shapeArabic(u, *n, dest, cap, flags, st);
    if (*st == U_BUFFER_OVERFLOW_ERROR && m > cap) {
        lua_pop(L, 1);
        *st = U_ZERO_ERROR;
        cap = m;
        dest = static_cast<UChar*>(push_scratch(L, static_cast<size_t>(cap) * sizeof(UChar)));
        m = u_shapeArabic(u, *n, dest, cap, flags, st);
    }
    if (U_FAILURE(*st)) {
        lua_pop(L, 1);
        return false;
    }
    *n = m;
    *out = dest;
    return true;
}

constexpr uint32_t shape_letters = U_SHAPE_LETTERS_SHAPE | U_SHAPE_LENGTH_GROW_SHRINK | U_SHAPE_TEXT_DIRECTION_LOGICAL;

}  // namespace

int bidi_reorder(lua_State* L) {
    text t = check_any_text(L, 1, ustring_mt);
    UBiDiLevel asked = check_dir(L, 2);
    uint32_t opts = check_options(L, 3, reorder_options);
    local_units local;
    units x = push_units_for(L, t, false, &local);
    const UChar* u = x.u;
    int32_t n = x.n;
    UErrorCode st = U_ZERO_ERROR;
    if (opts & o_shape) {
        UChar* shaped;
        if (n > 0 && !push_shaped(L, u, &n, shape_letters, &shaped, &st)) return soft_failure(L, st);
        if (n > 0) u = shaped;
    }
    // Without inserted marks the visual text is no longer than the logical one.
    UChar local_out[local_capacity];
    UChar* out = n <= local_capacity ? local_out
                                     : static_cast<UChar*>(push_scratch(L, static_cast<size_t>(n) * sizeof(UChar)));
    int32_t m = 0;
    if (n > 0) {
        engine* e = the_engine(L);
        UBiDi* para = para_of(e, &st);
        if (!para) return soft_failure(L, st);
        uint16_t flags = UBIDI_DO_MIRRORING | ((opts & o_nocontrols) ? UBIDI_REMOVE_BIDI_CONTROLS : 0);
        walk w;
        begin_walk(&w, u, n, asked);
        int32_t longest = 0;
        do {
            if (!set_block(e, para, w, &st)) break;
            if (w.end - w.start > longest) longest = w.end - w.start;
            m += ubidi_writeReordered(para, out + m, n - m, flags, &st);
            if (U_FAILURE(st)) break;
        } while (next_block(&w));
        settle(e, longest);
        if (U_FAILURE(st)) return soft_failure(L, st);
    }
    if (opts & o_digits) arabic_digits(out, m);
    push_text(L, t, out, m, ustring_mt, ustring_pool);
    return 1;
}

int bidi_shape(lua_State* L) {
    text t = check_any_text(L, 1, ustring_mt);
    uint32_t opts = check_options(L, 2, shape_options);
    local_units local;
    units x = push_units_for(L, t, false, &local);
    uint32_t flags = U_SHAPE_LENGTH_GROW_SHRINK | U_SHAPE_TEXT_DIRECTION_LOGICAL;
    flags |= (opts & s_unshape) ? U_SHAPE_LETTERS_UNSHAPE : U_SHAPE_LETTERS_SHAPE;
    if (opts & s_digits) flags |= ((opts & s_unshape) ? U_SHAPE_DIGITS_AN2EN : U_SHAPE_DIGITS_EN2AN) | U_SHAPE_DIGIT_TYPE_AN;
    if (x.n == 0) {
        push_text(L, t, x.u, 0, ustring_mt, ustring_pool);
        return 1;
    }
    UErrorCode st = guessed_call<UChar>(
        L, static_cast<uint64_t>(x.n) + 16,
        [&](UChar* dest, int32_t cap, UErrorCode* s) { return u_shapeArabic(x.u, x.n, dest, cap, flags, s); },
        [&](const UChar* r, int32_t m) { push_text(L, t, r, m, ustring_mt, ustring_pool); });
    if (U_FAILURE(st)) return soft_failure(L, st);
    return 1;
}

namespace {

// The state of wrap: the lines so far (a table), the text in units, the walk
// over its blocks (the current block set on the paragraph object when `set`)
// and a buffer for one line.
struct wrapping {
    const text* t;
    units x;
    int table;
    lua_Integer count;
    engine* e;
    UBiDi* para;
    UBiDi* line;
    walk w;
    bool set;
    int32_t longest;
    UChar* out;
    UErrorCode st;
};

// Reorders units [a, b) of the current block into out; the length written.
int32_t reorder_part(wrapping* g, int32_t a, int32_t b, UChar* out) {
    if (!g->set) {
        if (!set_block(g->e, g->para, g->w, &g->st)) return 0;
        g->set = true;
        if (g->w.end - g->w.start > g->longest) g->longest = g->w.end - g->w.start;
    }
    ubidi_setLine(g->para, a - g->w.start, b - g->w.start, g->line, &g->st);
    if (U_FAILURE(g->st)) return 0;
    return ubidi_writeReordered(g->line, out, b - a, UBIDI_DO_MIRRORING, &g->st);
}

// Moves the walk to the next paragraph.
void advance(wrapping* g) {
    next_block(&g->w);
    g->set = false;
}

// One line of segment's wrap: its parts in each block reordered and joined
// in logical order.
void push_display_line(lua_State* L, void* context, int32_t start, int32_t end) {
    wrapping* g = static_cast<wrapping*>(context);
    if (U_FAILURE(g->st)) return;
    int32_t m = 0;
    while (start >= g->w.end && g->w.end < g->w.n && U_SUCCESS(g->st)) advance(g);
    for (int32_t a = start; a < end && U_SUCCESS(g->st);) {
        int32_t b = end < g->w.end ? end : g->w.end;
        m += reorder_part(g, a, b, g->out + m);
        a = b;
        if (a < end && U_SUCCESS(g->st)) advance(g);
    }
    if (U_FAILURE(g->st)) return;
    push_text(L, *g->t, g->out, m, ustring_mt, ustring_pool);
    lua_rawseti(L, g->table, ++g->count);
}

}  // namespace

int bidi_wrap(lua_State* L) {
    text t = check_any_text(L, 1, ustring_mt);
    int64_t columns = seg::check_columns(L, 2);
    UBiDiLevel asked = check_dir(L, 3);
    // The locale goes the way of icu.segment.wrap's: resolved by the frame's
    // locale names (a name that is not well formed gives the root rules).
    size_t locale_len;
    const char* locale = seg::opt_locale(L, 4, &locale_len);
    wrapping g;
    g.t = &t;
    g.x = push_units_for(L, t, false, nullptr);
    g.out = static_cast<UChar*>(push_scratch(L, static_cast<size_t>(g.x.n) * sizeof(UChar)));
    lua_newtable(L);
    g.table = lua_gettop(L);
    g.count = 0;
    g.e = the_engine(L);
    g.st = U_ZERO_ERROR;
    g.set = false;
    g.longest = 0;
    g.para = para_of(g.e, &g.st);
    g.line = g.para ? line_of(g.e, &g.st) : nullptr;
    if (U_FAILURE(g.st)) return soft_failure(L, g.st);
    begin_walk(&g.w, g.x.u, g.x.n, asked);
    // The lines are found on the units, so that ill-formed UTF-8 breaks as
    // the U+FFFD it reads as.
    text layout{nullptr, g.x.u, g.x.n, true};
    UErrorCode st = seg::wrap_lines(L, seg::the_cache(L), layout, columns, locale, locale_len, 1, push_display_line, &g);
    settle(g.e, g.longest);
    if (U_FAILURE(st)) return soft_failure(L, st);
    if (U_FAILURE(g.st)) return soft_failure(L, g.st);
    lua_settop(L, g.table);
    return 1;
}

}  // namespace uw::bidi
