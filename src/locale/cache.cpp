// The formatter cache and the reading of names (see locale.h).
#include "locale/locale.h"

#include <unicode/udat.h>
#include <unicode/ulistformatter.h>
#include <unicode/uloc.h>
#include <unicode/unum.h>
#include <unicode/upluralrules.h>
#include <unicode/ureldatefmt.h>

#include <cmath>

namespace uw::loc {

namespace {

void close_handle(uint8_t k, void* h) {
    if (!h) return;
    switch (k) {
        case kind_number: unumf_close(static_cast<UNumberFormatter*>(h)); break;
        case kind_parse: unum_close(static_cast<UNumberFormat*>(h)); break;
        case kind_date: udat_close(static_cast<UDateFormat*>(h)); break;
        case kind_plural: uplrules_close(static_cast<UPluralRules*>(h)); break;
        case kind_list: ulistfmt_close(static_cast<UListFormatter*>(h)); break;
        case kind_relative: ureldatefmt_close(static_cast<URelativeDateTimeFormatter*>(h)); break;
        default: close_more(k, h); break;
    }
}

void clear(slot* s) {
    void* h = s->handle;
    uint8_t k = s->kind;
    s->handle = nullptr;
    s->kind = kind_none;
    s->len = 0;
    close_handle(k, h);
}

// __gc, also reachable by a script through the debug library: it tests its
// argument, and a second call finds nothing left to close.
int cache_gc(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, cache_registry);
    cache* c = static_cast<cache*>(check_type(L, 1, lua_gettop(L), "locale cache"));
    c->closed = true;
    for (int i = 0; i < slot_count; ++i) {
        c->hashes[i] = 0;
        clear(&c->slots[i]);
    }
    clear(&c->transient);
    if (c->number_result) {
        UFormattedNumber* r = c->number_result;
        c->number_result = nullptr;
        unumf_closeResult(r);
    }
    return 0;
}

}  // namespace

cache* push_cache(lua_State* L) {
    cache* c = static_cast<cache*>(lua_newuserdata(L, sizeof(cache)));
    std::memset(c, 0, sizeof *c);
    // The fields are set every time: an opening cut short by a memory error
    // may have left the registered metatable without them.
    luaL_newmetatable(L, cache_registry);
    lua_pushcfunction(L, cache_gc);
    lua_setfield(L, -2, "__gc");
    lua_pushliteral(L, "locked");
    lua_setfield(L, -2, "__metatable");
    lua_setmetatable(L, -2);
    return c;
}

static bool holds(const slot& s, const key& k) {
    return s.handle && s.len == k.len && std::memcmp(s.key, k.bytes, static_cast<size_t>(k.len)) == 0;
}

void* find(cache* c, const key& k) {
    if (k.too_long) return nullptr;
    uint32_t h = k.hash();
    int i = c->last;
    if (c->hashes[i] != h || !holds(c->slots[i], k)) {
        for (i = 0; i < slot_count; ++i)
            if (c->hashes[i] == h && holds(c->slots[i], k)) break;
        if (i == slot_count) return nullptr;
        c->last = i;
    }
    c->slots[i].used = ++c->clock;
    return c->slots[i].handle;
}

void store(cache* c, const key& k, void* handle) {
    slot* s = &c->transient;
    // After __gc only the transient slot is used: it holds at most the one
    // handle opened last, which nothing closes any more.
    if (!k.too_long && !c->closed) {
        s = &c->slots[0];
        for (slot& t : c->slots) {
            if (!t.handle) {
                s = &t;
                break;
            }
            if (t.used < s->used) s = &t;
        }
    }
    if (s != &c->transient) c->hashes[s - c->slots] = 0;
    clear(s);
    s->handle = handle;
    s->kind = static_cast<uint8_t>(k.bytes[0]);
    // The transient slot is never found again: a key too long for a slot
    // cannot be compared in full, so each such call opens its formatter anew
    // and the slot only owns the last one until it is replaced.
    s->len = s == &c->transient ? -1 : k.len;
    if (s != &c->transient) {
        std::memcpy(s->key, k.bytes, static_cast<size_t>(k.len));
        c->hashes[s - c->slots] = k.hash();
        std::memset(c->plural_memo[s - c->slots], 0, sizeof c->plural_memo[0]);
        c->last = static_cast<int>(s - c->slots);
    }
    s->used = ++c->clock;
    if (c->clock == UINT32_MAX) {
        // Restart the clock keeping the order of use.
        for (slot& t : c->slots) t.used /= 2;
        c->clock /= 2;
    }
}

UFormattedNumber* number_result(cache* c, UErrorCode* status) {
    if (!c->number_result) c->number_result = unumf_openResult(status);
    return c->number_result;
}

bool read_name(lua_State* L, int arg, name* n) {
    text t = check_any_text(L, arg, ustring_mt);
    n->ustring = t.is_ustring();
    n->len = 0;
    n->buf[0] = '\0';
    n->s = n->buf;
    if (t.len >= name_capacity) return false;
    // Names are printable ASCII: ICU 72 reads past the end of its data for
    // some locale names holding other bytes (the ordinal rules of such a
    // name crash it).
    if (!t.is_ustring()) {
        for (int32_t i = 0; i < t.len; ++i) {
            unsigned char c = static_cast<unsigned char>(t.bytes[i]);
            if (c < 0x20 || c >= 0x7F) return false;
        }
        n->s = t.bytes;  // Lua strings end with a NUL
        n->len = t.len;
        return true;
    }
    for (int32_t i = 0; i < t.len; ++i) {
        UChar c = t.units[i];
        if (c < 0x20 || c >= 0x7F) return false;
        n->buf[i] = static_cast<char>(c);
    }
    n->len = t.len;
    n->buf[t.len] = '\0';
    return true;
}

void check_locale(lua_State* L, int arg, uint32_t keywords, name* n) {
    cache* c = the_cache(L);
    n->icu_len = 0;
    if (lua_isnoneornil(L, arg)) {
        const char* d = uloc_getDefault();  // valid until the default changes
        size_t len = std::strlen(d);
        n->s = d;
        n->len = len < static_cast<size_t>(name_capacity) ? static_cast<int32_t>(len) : 0;
        if (len >= static_cast<size_t>(name_capacity)) n->s = "";
        n->ustring = false;
        // ICU's default locale may be anything icu.defaultlocale was given.
        n->icu_len = resolve_locale(&c->names, d, len, keywords, n->icu);
        if (n->icu_len < 0) n->icu_len = 0;
        return;
    }
    if (!read_name(L, arg, n) || (n->icu_len = resolve_locale(&c->names, n->s, static_cast<size_t>(n->len),
                                                              keywords, n->icu)) < 0)
        luaL_argerror(L, arg, "invalid locale name");
}

int check_option(lua_State* L, int arg, const char* const words[], int def) {
    if (lua_isnoneornil(L, arg)) return def;
    name n;
    if (read_name(L, arg, &n)) {
        for (int i = 0; words[i]; ++i)
            if (std::strcmp(words[i], n.s) == 0) return i;
    }
    if (n.ustring) {
        lua_pushliteral(L, "invalid option");
        return luaL_argerror(L, arg, lua_tostring(L, -1));
    }
    return luaL_argerror(L, arg, lua_pushfstring(L, "invalid option '%s'", lua_tostring(L, arg)));
}

void push_result(lua_State* L, const text& like, const UChar* u, int32_t n) {
    if (like.is_ustring()) {
        push_units(L, u, static_cast<size_t>(n), ustring_mt, ustring_pool);
        return;
    }
    char out[3 * 200];
    if (n > 200) {
        push_utf8(L, u, n);
        return;
    }
    // Three bytes per unit at most; a lone surrogate becomes U+FFFD.
    char* p = out;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t c = u[i];
        if (c < 0x80) {
            *p++ = static_cast<char>(c);
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (u[++i] - 0xDC00u);
                *p++ = static_cast<char>(0xF0 | (c >> 18));
                *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                *p++ = static_cast<char>(0x80 | (c & 0x3F));
                continue;
            }
            c = 0xFFFD;
        }
        if (c < 0x800) {
            *p++ = static_cast<char>(0xC0 | (c >> 6));
        } else {
            *p++ = static_cast<char>(0xE0 | (c >> 12));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    lua_pushlstring(L, out, static_cast<size_t>(p - out));
}

void push_number(lua_State* L, double v) {
#if LUA_VERSION_NUM >= 503
    if (std::floor(v) == v && std::fabs(v) < 9223372036854775808.0 && !(v == 0 && std::signbit(v))) {
        lua_pushinteger(L, static_cast<lua_Integer>(v));
        return;
    }
#endif
    lua_pushnumber(L, v);
}

}  // namespace uw::loc
