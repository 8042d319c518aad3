// icu.utf8.format: Lua's string.format over UTF-8 strings, with a c
// conversion that writes code points as UTF-8. Numbers go through the C
// library's snprintf.
#include "frame/gformat.h"
#include "utf8/functions.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace uw::utf8 {
namespace {

// Room for one formatted number or short string: width and precision have
// at most two digits, so every result is shorter.
constexpr size_t out_bytes = 512;

// Strings at least this long without a precision are added whole.
constexpr size_t long_string = 100;

// Low 32 bits of the number truncated toward zero, two's complement, for
// every finite value; NaN and infinities give 0.
uint32_t low_bits32(lua_Number n) {
    if (!std::isfinite(n)) return 0;
    double m = std::fmod(std::trunc(n), 4294967296.0);  // exact, in (-2^32, 2^32)
    if (m < 0) m += 4294967296.0;
    return static_cast<uint32_t>(m);
}

// Runs at least this long are pushed as one string and added as a value,
// rather than copied byte by byte into the buffer.
constexpr size_t long_run = 256;

void add_bytes(luaL_Buffer* b, const char* s, size_t n) {
    if (n >= long_run) {
        lua_pushlstring(b->L, s, n);
        luaL_addvalue(b);
    } else {
        luaL_addlstring(b, s, n);
    }
}

void add_quoted(luaL_Buffer* b, const char* s, size_t n) {
    luaL_addchar(b, '"');
    size_t run = 0;
    for (size_t i = 0; i < n; ++i) {
        char c = s[i];
        if (c != 0 && c != '\n' && c != '"' && c != '\\') continue;
        add_bytes(b, s + run, i - run);
        run = i + 1;
        if (c == 0) {
            luaL_addlstring(b, "\\000", 4);
        } else {
            luaL_addchar(b, '\\');
            luaL_addchar(b, c);
        }
    }
    add_bytes(b, s + run, n - run);
    luaL_addchar(b, '"');
}

// Appends the UTF-8 form of code point c (0 to 0x10FFFF; surrogates too).
void add_utf8(luaL_Buffer* b, uint32_t c) {
    char u[4];
    size_t n;
    if (c < 0x80) {
        u[0] = static_cast<char>(c);
        n = 1;
    } else if (c < 0x800) {
        u[0] = static_cast<char>(0xC0 + (c >> 6));
        u[1] = static_cast<char>(0x80 + (c & 0x3F));
        n = 2;
    } else if (c < 0x10000) {
        u[0] = static_cast<char>(0xE0 + (c >> 12));
        u[1] = static_cast<char>(0x80 + ((c >> 6) & 0x3F));
        u[2] = static_cast<char>(0x80 + (c & 0x3F));
        n = 3;
    } else {
        u[0] = static_cast<char>(0xF0 + (c >> 18));
        u[1] = static_cast<char>(0x80 + ((c >> 12) & 0x3F));
        u[2] = static_cast<char>(0x80 + ((c >> 6) & 0x3F));
        u[3] = static_cast<char>(0x80 + (c & 0x3F));
        n = 4;
    }
    luaL_addlstring(b, u, n);
}

}  // namespace

int format(lua_State* L) {
    size_t len;
    const char* fmt = luaL_checklstring(L, 1, &len);
    int arg = 1;
    const int top = lua_gettop(L);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    size_t i = 0;
    while (i < len) {
        const void* pct = std::memchr(fmt + i, '%', len - i);
        size_t at = pct ? static_cast<size_t>(static_cast<const char*>(pct) - fmt) : len;
        add_bytes(&b, fmt + i, at - i);
        i = at;
        if (i >= len) break;
        if (i + 1 < len && fmt[i + 1] == '%') {
            luaL_addchar(&b, '%');
            i += 2;
            continue;
        }
        size_t start = i++;
        num_format nf;
        switch (scan_directive(fmt, len, i, nf)) {
            case scan_result::repeated_flags: return luaL_error(L, "invalid format (repeated flags)");
            case scan_result::too_long: return luaL_error(L, "invalid format (width or precision too long)");
            case scan_result::ok: break;
        }
        if (i >= len) return luaL_error(L, "invalid option to 'format'");
        char conv = fmt[i++];
        ++arg;

        // '%', flags, width and precision as written (11 bytes at most),
        // then a length modifier and the conversion.
        char dir[32];
        size_t dlen = i - 1 - start;
        std::memcpy(dir, fmt + start, dlen);
        char out[out_bytes];
        int n;
        switch (conv) {
            case 'e': case 'E': case 'f': case 'g': case 'G': {
                double v = luaL_checknumber(L, format_arg(L, arg, top, "number"));
                dir[dlen] = conv;
                dir[dlen + 1] = 0;
                n = std::snprintf(out, out_bytes, dir, v);
                break;
            }
            case 'd': case 'i': {
                int64_t v = to_int64(luaL_checknumber(L, format_arg(L, arg, top, "number")));
                std::strcpy(dir + dlen, conv == 'd' ? PRId64 : PRIi64);
                n = std::snprintf(out, out_bytes, dir, v);
                break;
            }
            case 'o': case 'u': case 'x': case 'X': {
                uint32_t v = low_bits32(luaL_checknumber(L, format_arg(L, arg, top, "number")));
                const char* m = conv == 'o' ? PRIo32 : conv == 'u' ? PRIu32 : conv == 'x' ? PRIx32 : PRIX32;
                std::strcpy(dir + dlen, m);
                n = std::snprintf(out, out_bytes, dir, v);
                break;
            }
            case 'c': {
                lua_Number v = luaL_checknumber(L, format_arg(L, arg, top, "number"));
                if (std::isnan(v)) return luaL_argerror(L, arg, "invalid codepoint");
                int32_t c = to_int32(v);
                if (c < 0 || c > 0x10FFFF) return luaL_argerror(L, arg, "invalid codepoint");
                add_utf8(&b, static_cast<uint32_t>(c));
                continue;
            }
            case 'q': {
                size_t sl;
                const char* s = luaL_checklstring(L, format_arg(L, arg, top, "string"), &sl);
                add_quoted(&b, s, sl);
                continue;
            }
            case 's': {
                size_t sl;
                const char* s = luaL_checklstring(L, format_arg(L, arg, top, "string"), &sl);
                if (nf.precision < 0 && sl >= long_string) {
                    lua_pushvalue(L, arg);
                    luaL_addvalue(&b);
                    continue;
                }
                dir[dlen] = 's';
                dir[dlen + 1] = 0;
                n = std::snprintf(out, out_bytes, dir, s);
                break;
            }
            default:
                return luaL_error(L, "invalid option to 'format'");
        }
        if (n < 0 || static_cast<size_t>(n) >= out_bytes) return luaL_error(L, "invalid format (result too long)");
        luaL_addlstring(&b, out, static_cast<size_t>(n));
    }
    luaL_pushresult(&b);
    return 1;
}

}  // namespace uw::utf8
