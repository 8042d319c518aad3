// icu.ustring.format: Lua's string.format over ustrings. Numbers are
// formatted as ICU's u_snprintf_u formats them (frame/numformat.h), with
// printf's %g and padding (frame/gformat.h), so the result is UTF-16
// throughout; s and q work on code units.
#include "frame/numformat.h"
#include "ustring/functions.h"
#include "ustring/ustring.h"

#include <cmath>
#include <cstring>

namespace uw::ustr {
namespace {

// Room for one formatted number: width and precision have at most two
// digits, so the longest result (%f of the largest double with 99 decimals)
// stays far below this.
constexpr int32_t out_units = 512;

// The result, gathered as code units. A short one (the usual case) stays on
// the C stack and is interned from there with push_units, without a Lua
// string of its raw bytes; a longer one moves into a Lua string buffer, in
// which runs of 256 bytes and more are added as values.
constexpr size_t local_units = 256;
constexpr size_t long_run = 256;

struct result {
    lua_State* L;
    bool buffered;  // moved into b
    size_t len;     // units in local, until then
    luaL_Buffer b;
    UChar local[local_units];
};

void add_to_buffer(luaL_Buffer* b, const UChar* u, size_t n) {
    const char* bytes = reinterpret_cast<const char*>(u);
    if (n * sizeof(UChar) >= long_run) {
        lua_pushlstring(b->L, bytes, n * sizeof(UChar));
        luaL_addvalue(b);
    } else {
        luaL_addlstring(b, bytes, n * sizeof(UChar));
    }
}

void add_units(result& r, const UChar* u, size_t n) {
    if (!r.buffered) {
        if (n <= local_units - r.len) {
            if (n) std::memcpy(r.local + r.len, u, n * sizeof(UChar));
            r.len += n;
            return;
        }
        luaL_buffinit(r.L, &r.b);
        r.buffered = true;
        luaL_addlstring(&r.b, reinterpret_cast<const char*>(r.local), r.len * sizeof(UChar));
    }
    add_to_buffer(&r.b, u, n);
}

void add_unit(result& r, UChar u) { add_units(r, &u, 1); }

// Low 32 bits of the number truncated toward zero, two's complement, for
// every finite value; NaN and infinities give 0.
uint32_t low_bits32(lua_Number n) {
    if (!std::isfinite(n)) return 0;
    double t = std::trunc(n);
    double m = std::fmod(t, 4294967296.0);  // exact, in (-2^32, 2^32)
    if (m < 0) m += 4294967296.0;
    return static_cast<uint32_t>(m);
}

// Appends the quoted form of n code units.
void add_quoted(result& b, const UChar* u, size_t n) {
    static const UChar nul[] = {u'\\', u'0', u'0', u'0'};
    add_unit(b, u'"');
    size_t run = 0;
    for (size_t i = 0; i < n; ++i) {
        UChar c = u[i];
        if (c != 0 && c != u'\n' && c != u'"' && c != u'\\') continue;
        add_units(b, u + run, i - run);
        run = i + 1;
        if (c == 0) {
            add_units(b, nul, 4);
        } else {
            add_unit(b, u'\\');
            add_unit(b, c);
        }
    }
    add_units(b, u + run, n - run);
    add_unit(b, u'"');
}

}  // namespace

int format(lua_State* L) {
    int32_t len32;
    const UChar* fmt = check_ustring(L, 1, mt, &len32);
    const size_t len = static_cast<size_t>(len32);
    int arg = 1;
    const int top = lua_gettop(L);
    result b;
    b.L = L;
    b.buffered = false;
    b.len = 0;
    size_t run = 0;  // start of the literal run not yet copied
    size_t i = 0;
    while (i < len) {
        if (fmt[i] != u'%') {
            ++i;
            continue;
        }
        add_units(b, fmt + run, i - run);
        if (i + 1 < len && fmt[i + 1] == u'%') {
            run = i + 1;  // the second '%' goes out with the next run
            i += 2;
            continue;
        }
        ++i;
        num_format nf;
        switch (scan_directive(fmt, len, i, nf)) {
            case scan_result::repeated_flags: return luaL_error(L, "invalid format (repeated flags)");
            case scan_result::too_long: return luaL_error(L, "invalid format (width or precision too long)");
            case scan_result::ok: break;
        }
        if (i >= len) return luaL_error(L, "invalid option to 'format'");
        UChar32 conv;
        U16_NEXT(fmt, i, len, conv);
        run = i;
        ++arg;

        UChar out[out_units];
        int32_t n;
        auto number = [&] { return luaL_checknumber(L, format_arg(L, arg, top, "number")); };
        switch (conv) {
            case 'e': case 'E': case 'f': case 'g': case 'G':
                n = format_number(nf, static_cast<char>(conv), number(), 0, out, out_units);
                break;
            case 'd': case 'i':
                n = format_number(nf, static_cast<char>(conv), 0, to_int64(number()), out, out_units);
                break;
            case 'o': case 'u': case 'x': case 'X':
                n = format_number(nf, static_cast<char>(conv), 0, static_cast<int32_t>(low_bits32(number())), out,
                                  out_units);
                break;
            case 'c': {
                int32_t v = static_cast<int32_t>(low_bits32(number()) & 0xFFFF);
                n = format_number(nf, 'c', 0, v, out, out_units);
                add_units(b, out, static_cast<size_t>(n));
                continue;
            }
            case 'q': {
                int32_t ulen;
                const UChar* u = check_ustring(L, arg, mt, &ulen);
                add_quoted(b, u, static_cast<size_t>(ulen));
                continue;
            }
            case 's': {
                int32_t ulen;
                const UChar* u = check_ustring(L, arg, mt, &ulen);
                add_units(b, u, static_cast<size_t>(ulen));
                continue;
            }
            default:
                return luaL_error(L, "invalid option to 'format'");
        }
        if (n < 0) return luaL_error(L, "invalid format (result too long)");
        add_units(b, out, static_cast<size_t>(n));
    }
    add_units(b, fmt + run, len - run);
    if (b.buffered)
        push_buffer_ustring(&b.b, mt, pool);
    else
        push_units(L, b.local, b.len, mt, pool);
    return 1;
}

}  // namespace uw::ustr
