// icu.segment layout: display width in terminal columns, truncation,
// wrapping, padding and reversal, all counted over grapheme clusters (the
// widths themselves are in width.cpp).
#include "segment/segment.h"

namespace uw::seg {

namespace {

// The optional `ambiguous` argument: nil, 1 or 2.
int check_ambiguous(lua_State* L, int arg) {
    if (lua_isnoneornil(L, arg)) return 1;
    if (lua_type(L, arg) == LUA_TNUMBER) {
        lua_Number n = lua_tonumber(L, arg);
        if (n == 1) return 1;
        if (n == 2) return 2;
    }
    luaL_argerror(L, arg, "1 or 2 expected");
    return 1;
}

}  // namespace

int64_t check_columns(lua_State* L, int arg) {
    lua_Number n = luaL_checknumber(L, arg);
    if (!(n >= 1)) luaL_argerror(L, arg, "columns must be at least 1");
    return to_int64(n);
}

int segment_width(lua_State* L) {
    text t = check_any_text(L, 1, ustring_mt);
    int ambiguous = check_ambiguous(L, 2);
    UErrorCode st = U_ZERO_ERROR;
    int64_t w = display_width(the_cache(L), t.bytes, t.units, t.len, ambiguous, &st);
    if (w < 0) fail(L, st);
    lua_pushinteger(L, static_cast<lua_Integer>(w));
    return 1;
}

int segment_truncate(lua_State* L) {
    text t = check_any_text(L, 1, ustring_mt);
    int64_t columns = check_columns(L, 2);
    text tail{"", nullptr, 0, false};
    if (t.is_ustring()) tail = text{nullptr, t.units, 0, true};
    if (!lua_isnoneornil(L, 3)) {
        // The tail is of the text's type.
        bool ustring_tail = has_type(L, 3, ustring_mt);
        if (t.is_ustring() && !ustring_tail) luaL_argerror(L, 3, "expecting ustring");
        if (!t.is_ustring() && lua_type(L, 3) != LUA_TSTRING && lua_type(L, 3) != LUA_TNUMBER) {
            lua_pushfstring(L, "string expected, got %s", ustring_tail ? "ustring" : luaL_typename(L, 3));
            luaL_argerror(L, 3, lua_tostring(L, -1));
        }
        tail = check_any_text(L, 3, ustring_mt);
    }
    int ambiguous = check_ambiguous(L, 4);
    cache* c = the_cache(L);

    UErrorCode st = U_ZERO_ERROR;
    breaker tb;
    init_breaker(&tb, k_grapheme, nullptr, 0, tail);
    int64_t tail_width = text_width(c, &tb, ambiguous, &st);
    if (tail_width < 0) {
        discard(&tb);
        fail(L, st);
    }
    release(c, &tb);
    bool with_tail = tail_width <= columns;
    int64_t room = with_tail ? columns - tail_width : columns;

    // The longest prefix of whole clusters that fits the room; widths only
    // grow, so it ends before the first cluster that overflows.
    breaker b;
    init_breaker(&b, k_grapheme, nullptr, 0, t);
    int64_t w = 0;
    int32_t cut = 0, p = 0;
    bool fits = true;
    while (p < t.len) {
        int32_t e = next_cluster(c, &b, p, &st);
        if (e < 0) {
            discard(&b);
            fail(L, st);
        }
        w += measure(c, b, p, e, ambiguous).width;
        if (w > columns) {
            fits = false;
            break;
        }
        if (w <= room) cut = e;
        p = e;
    }
    release(c, &b);
    if (fits) {
        lua_pushvalue(L, 1);
        return 1;
    }
    int32_t tail_len = with_tail ? tail.len : 0;
    if (!t.is_ustring()) {
        lua_pushlstring(L, t.bytes, static_cast<size_t>(cut));
        lua_pushlstring(L, tail.bytes, static_cast<size_t>(tail_len));
        lua_concat(L, 2);
        return 1;
    }
    size_t n = static_cast<size_t>(cut) + static_cast<size_t>(tail_len);
    UChar* out = static_cast<UChar*>(push_scratch(L, n * sizeof(UChar)));
    std::memcpy(out, t.units, static_cast<size_t>(cut) * sizeof(UChar));
    if (tail_len) std::memcpy(out + cut, tail.units, static_cast<size_t>(tail_len) * sizeof(UChar));
    push_units(L, out, n, ustring_mt, ustring_pool);
    return 1;
}

namespace {

// The state of wrap: the line being filled. A line runs from `start`; `end`
// is the end of its last cluster that is not white space, `full` the columns
// up to the end of its last segment, white space included (it counts once
// more text follows it).
struct filler {
    lua_State* L;
    line_sink emit_line;
    void* context;
    bool open;
    int32_t start, end;
    int64_t full;

    void begin(int32_t at) {
        open = true;
        start = end = at;
        full = 0;
    }
    void emit() {
        emit_line(L, context, start, end);
        open = false;
    }
};

}  // namespace

UErrorCode wrap_lines(lua_State* L, cache* c, const text& t, int64_t columns, const char* locale,
                      size_t locale_len, int ambiguous, line_sink sink, void* context) {
    // The iterators belong to a loop userdata while lines are pushed, so that
    // a memory error leaks none (collecting the userdata closes them).
    loop* hold = push_loop(L, loop_meta, k_line, locale, locale_len, t);
    hold->b[1].kd = k_grapheme;
    breaker* lb = &hold->b[0];
    breaker* gb = &hold->b[1];

    filler f{L, sink, context, false, 0, 0, 0};
    UErrorCode st = U_ZERO_ERROR;
    int32_t g = 0;  // start of the next cluster
    if (t.len > 0 && !ready(c, lb, &st)) goto failed;
    for (int32_t a = 0; a < t.len;) {
        int32_t b = ubrk_next(lb->bi);
        if (b == UBRK_DONE || b <= a) b = t.len;
        // Not the rule status: inside a run ICU segments by dictionary, every
        // boundary has the status of the run's end.
        bool hard = ends_hard(*lb, a, b);

        // The segment's columns without and with its white space at the end.
        int32_t from = g, content_end = g;
        int64_t content = 0, total = 0;
        while (g < b) {
            int32_t e = next_cluster(c, gb, g, &st);
            if (e < 0) goto failed;
            cluster k = measure(c, *gb, g, e, ambiguous);
            total += k.width;
            if (!k.space) {
                content_end = e;
                content = total;
            }
            g = e;
        }

        if (f.open && f.full + content > columns) f.emit();
        if (content > columns) {
            // Too long for any line: broken between clusters. White space
            // after the line's first other cluster does not count until more
            // follows it (`pending`); at a cut it ends the line and is
            // dropped, so that no line after a cut starts with it.
            f.begin(from);
            int64_t w = 0, pending = 0;
            bool seen = false;  // the line has a cluster that is not white space
            for (int32_t p = from; p < content_end;) {
                int32_t e = next_cluster(c, gb, p, &st);
                if (e < 0) goto failed;
                cluster k = measure(c, *gb, p, e, ambiguous);
                if (k.space && seen) {
                    pending += k.width;
                    p = e;
                    continue;
                }
                if (w + pending + k.width > columns && p > f.start) {
                    f.emit();
                    f.begin(p);
                    w = pending = 0;
                    seen = false;
                }
                w += pending + k.width;
                pending = 0;
                if (!k.space) seen = true;
                f.end = e;
                p = e;
            }
            f.end = content_end;
            f.full = w + (total - content);
        } else {
            if (!f.open) f.begin(from);
            if (content_end > from) f.end = content_end;
            f.full += total;
        }
        if (hard) f.emit();
        a = b;
    }
    if (f.open) f.emit();
    release(c, lb);
    release(c, gb);
    lua_pop(L, 1);
    return U_ZERO_ERROR;

failed:
    discard(lb);
    discard(gb);
    lua_pop(L, 1);
    return st;
}

namespace {

// Lines of segment.wrap: the pieces of the text, into a table.
struct line_table {
    int table;
    lua_Integer count;
    const text* t;
};

void push_line(lua_State* L, void* context, int32_t start, int32_t end) {
    line_table* lines = static_cast<line_table*>(context);
    const text& t = *lines->t;
    if (t.units)
        push_units(L, t.units + start, static_cast<size_t>(end - start), ustring_mt, ustring_pool);
    else
        lua_pushlstring(L, t.bytes + start, static_cast<size_t>(end - start));
    lua_rawseti(L, lines->table, ++lines->count);
}

}  // namespace

int segment_wrap(lua_State* L) {
    text t = check_any_text(L, 1, ustring_mt);
    int64_t columns = check_columns(L, 2);
    size_t locale_len;
    const char* locale = opt_locale(L, 3, &locale_len);
    int ambiguous = check_ambiguous(L, 4);
    cache* c = the_cache(L);

    lua_newtable(L);
    line_table lines{lua_gettop(L), 0, &t};
    UErrorCode st = wrap_lines(L, c, t, columns, locale, locale_len, ambiguous, push_line, &lines);
    if (U_FAILURE(st)) fail(L, st);
    return 1;
}

int segment_reverse(lua_State* L) {
    text t = check_any_text(L, 1, ustring_mt);
    const size_t unit = t.units ? sizeof(UChar) : 1;
    char* out = static_cast<char*>(push_scratch(L, static_cast<size_t>(t.len) * unit));
    const char* from = t.units ? reinterpret_cast<const char*>(t.units) : t.bytes;
    cache* c = the_cache(L);
    breaker b;
    init_breaker(&b, k_grapheme, nullptr, 0, t);
    UErrorCode st = U_ZERO_ERROR;
    for (int32_t p = 0; p < t.len;) {
        int32_t e = next_cluster(c, &b, p, &st);
        if (e < 0) {
            discard(&b);
            fail(L, st);
        }
        std::memcpy(out + static_cast<size_t>(t.len - e) * unit, from + static_cast<size_t>(p) * unit,
                    static_cast<size_t>(e - p) * unit);
        p = e;
    }
    release(c, &b);
    if (t.units)
        push_units(L, reinterpret_cast<const UChar*>(out), static_cast<size_t>(t.len), ustring_mt, ustring_pool);
    else
        lua_pushlstring(L, out, static_cast<size_t>(t.len));
    return 1;
}

namespace {

// How a padding of some columns is made of the fill: `copies` whole copies,
// then the first `part` units of the fill (its longest prefix of whole
// clusters that fits), then `spaces` spaces.
struct padding {
    int64_t copies;
    int32_t part;
    int64_t spaces;
};

// The padding of `columns` columns (>= 0) from a fill of `fill_width` >= 1
// columns. -1 in part on an ICU failure.
padding plan_padding(cache* c, const text& fill, int64_t fill_width, int64_t columns, UErrorCode* st) {
    padding pd{columns / fill_width, 0, 0};
    int64_t room = columns % fill_width, w = 0;
    breaker b;
    init_breaker(&b, k_grapheme, nullptr, 0, fill);
    for (int32_t p = 0; p < fill.len && room > 0;) {
        int32_t e = next_cluster(c, &b, p, st);
        if (e < 0) {
            discard(&b);
            pd.part = -1;
            return pd;
        }
        w += measure(c, b, p, e, 1).width;
        if (w > room) break;
        pd.part = e;
        p = e;
    }
    release(c, &b);
    int64_t used = 0;
    if (pd.part > 0) {
        UErrorCode ignored = U_ZERO_ERROR;
        used = display_width(c, fill.bytes, fill.units, pd.part, 1, &ignored);
    }
    pd.spaces = room - used;
    return pd;
}

int64_t padding_units(const padding& pd, int32_t fill_len) {
    return pd.copies * fill_len + pd.part + pd.spaces;
}

template <class Unit>
Unit* write_padding(Unit* out, const padding& pd, const Unit* fill, int32_t fill_len) {
    for (int64_t k = 0; k < pd.copies; ++k) {
        std::memcpy(out, fill, static_cast<size_t>(fill_len) * sizeof(Unit));
        out += fill_len;
    }
    std::memcpy(out, fill, static_cast<size_t>(pd.part) * sizeof(Unit));
    out += pd.part;
    for (int64_t k = 0; k < pd.spaces; ++k) *out++ = ' ';
    return out;
}

// The text between its two paddings, in a scratch buffer on the stack.
template <class Unit>
const Unit* build_padded(lua_State* L, const padding& before, const padding& after, const Unit* fill,
                         int32_t fill_len, const Unit* s, int32_t len, size_t n) {
    Unit* out = static_cast<Unit*>(push_scratch(L, n * sizeof(Unit)));
    Unit* q = write_padding(out, before, fill, fill_len);
    std::memcpy(q, s, static_cast<size_t>(len) * sizeof(Unit));
    write_padding(q + len, after, fill, fill_len);
    return out;
}

}  // namespace

int segment_pad(lua_State* L) {
    static const char* const aligns[] = {"left", "right", "center", nullptr};
    text t = check_any_text(L, 1, ustring_mt);
    int64_t width = check_integer(L, 2);
    int align = luaL_checkoption(L, 3, "left", aligns);
    static const UChar space_unit = ' ';
    text fill{" ", nullptr, 1, false};
    if (t.is_ustring()) fill = text{nullptr, &space_unit, 1, true};
    if (!lua_isnoneornil(L, 4)) {
        // The fill is of the text's type, as truncate's tail.
        bool ustring_fill = has_type(L, 4, ustring_mt);
        if (t.is_ustring() && !ustring_fill) luaL_argerror(L, 4, "expecting ustring");
        if (!t.is_ustring() && lua_type(L, 4) != LUA_TSTRING && lua_type(L, 4) != LUA_TNUMBER) {
            lua_pushfstring(L, "string expected, got %s", ustring_fill ? "ustring" : luaL_typename(L, 4));
            luaL_argerror(L, 4, lua_tostring(L, -1));
        }
        fill = check_any_text(L, 4, ustring_mt);
    }
    cache* c = the_cache(L);
    UErrorCode st = U_ZERO_ERROR;
    int64_t fill_width = display_width(c, fill.bytes, fill.units, fill.len, 1, &st);
    if (fill_width < 0) fail(L, st);
    if (fill_width < 1) luaL_argerror(L, 4, "fill must take at least one column");
    int64_t w = display_width(c, t.bytes, t.units, t.len, 1, &st);
    if (w < 0) fail(L, st);
    if (w >= width) {
        lua_settop(L, 1);
        return 1;
    }
    int64_t columns = width - w;
    int64_t left = align == 0 ? 0 : align == 1 ? columns : columns / 2;
    int64_t right = columns - left;
    // The fill can join the text's first or last cluster (a text that starts
    // with a combining mark, or ends with a prepended mark such as U+0600):
    // the joined cluster takes fewer columns than its parts did. The result
    // is measured, and a side that lost columns gets as many more, until the
    // whole takes `width` columns (a junction joins once: a round or two).
    const char* bytes_out = nullptr;
    const UChar* units_out = nullptr;
    size_t n = 0;
    for (int round = 0;; ++round) {
        padding before = plan_padding(c, fill, fill_width, left, &st);
        if (before.part < 0) fail(L, st);
        padding after = plan_padding(c, fill, fill_width, right, &st);
        if (after.part < 0) fail(L, st);
        // Beyond the lengths texts have here (and before any multiplication
        // overflows: width - w < 2^63, fill_len < 2^31).
        const int64_t limit = INT32_MAX;
        if (before.copies > limit || after.copies > limit || before.spaces > limit || after.spaces > limit ||
            padding_units(before, fill.len) + padding_units(after, fill.len) > limit - t.len)
            return luaL_error(L, "resulting string too large");
        int64_t lead = padding_units(before, fill.len);
        n = static_cast<size_t>(lead + t.len + padding_units(after, fill.len));
        if (t.units)
            units_out = build_padded(L, before, after, fill.units, fill.len, t.units, t.len, n);
        else
            bytes_out = build_padded(L, before, after, fill.bytes, fill.len, t.bytes, t.len, n);
        if (round == 3) break;
        int64_t got = display_width(c, bytes_out, units_out, static_cast<int32_t>(n), 1, &st);
        if (got < 0) fail(L, st);
        if (got >= width) break;
        int64_t lost = width - got;
        int64_t joined = display_width(c, bytes_out, units_out, static_cast<int32_t>(lead + t.len), 1, &st);
        if (joined < 0) fail(L, st);
        int64_t lost_left = left + w - joined;
        lost_left = lost_left < 0 ? 0 : lost_left > lost ? lost : lost_left;
        left += lost_left;
        right += lost - lost_left;
    }
    if (units_out)
        push_units(L, units_out, n, ustring_mt, ustring_pool);
    else
        lua_pushlstring(L, bytes_out, n);
    return 1;
}

}  // namespace uw::seg
