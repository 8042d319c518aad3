// Reading and writing ufiles: read with its formats, the line iterator and
// write. Lines are read 256 code units per ICU call, into the C stack (or,
// when longer, Lua's string buffer), counts into a scratch block, and a whole
// UTF-8 file straight into its ustring; each result is interned once.
#include "frame/gformat.h"
#include "ufile/ufile.h"
#include "ustring/ustring.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/stat.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace uw::ufile {
namespace {

constexpr int32_t chunk_units = 256;
constexpr int32_t all_units = 2147483647;  // "*a": the longest ustring there can be

// Room for one chunk at the buffer's write position. Several chunks share a
// block of the buffer, which is handed to Lua only when it is full.
UChar* reserve_chunk(luaL_Buffer* b) {
    return reinterpret_cast<UChar*>(uw_prepbuffsize(b, chunk_units * sizeof(UChar)));
}

void add_units(luaL_Buffer* b, int32_t n) {
    luaL_addsize(b, static_cast<size_t>(n) * sizeof(UChar));
}

// Finishes the buffer and interns it; true when the text is not empty.
bool finish(lua_State* L, luaL_Buffer* b) {
    push_buffer_ustring(b, lua_upvalueindex(ustring_up), lua_upvalueindex(pool_up));
    return lua_objlen(L, -1) != 0;
}

// Length of the text u_fgets left in a chunk that was filled with 0xFF bytes
// beforehand: its terminator holds the last zero byte of the chunk, whatever
// the text holds, so a U+0000 inside the line does not cut it short.
int32_t chunk_length(const UChar* chunk) {
    const void* last = memrchr(chunk, 0, chunk_units * sizeof(UChar));
    if (last == nullptr) return 0;
    return static_cast<int32_t>((static_cast<const char*>(last) - reinterpret_cast<const char*>(chunk)) /
                                static_cast<ptrdiff_t>(sizeof(UChar)));
}

// The next line without its U+000A; false at end of file before any unit.
// A line that fits in one chunk (the usual case) is read into the C stack and
// interned from there; longer ones are gathered in a Lua string buffer.
bool read_line(lua_State* L, UFILE* f) {
    UChar first[chunk_units];
    std::memset(first, 0xFF, sizeof first);
    if (u_fgets(first, chunk_units, f) == nullptr) {
        push_units(L, first, 0, lua_upvalueindex(ustring_up), lua_upvalueindex(pool_up));
        return false;
    }
    int32_t n = chunk_length(first);
    if (n > 0 && first[n - 1] == 0x000A) {
        push_units(L, first, static_cast<size_t>(n - 1), lua_upvalueindex(ustring_up), lua_upvalueindex(pool_up));
        return true;
    }
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    uw_addlstring(&b, reinterpret_cast<const char*>(first), static_cast<size_t>(n) * sizeof(UChar));
    for (;;) {
        UChar* chunk = reserve_chunk(&b);
        std::memset(chunk, 0xFF, chunk_units * sizeof(UChar));
        if (u_fgets(chunk, chunk_units, f) == nullptr) return finish(L, &b);
        n = chunk_length(chunk);
        if (n > 0 && chunk[n - 1] == 0x000A) {
            add_units(&b, n - 1);
            finish(L, &b);
            return true;
        }
        add_units(&b, n);
    }
}

// Room to start a count read with: the count itself when it is small, else
// what the rest of a regular file can yield (a byte gives at most one code
// unit in the common encodings; the block grows when it does not suffice).
int32_t first_capacity(UFILE* f, int32_t count) {
    constexpr int32_t small = 4096;
    if (count <= small) return count;
    FILE* fp = u_fgetfile(f);
    struct stat st;
    off_t pos = ftello(fp);
    if (pos < 0 || fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode)) return small;
    int64_t rest = static_cast<int64_t>(st.st_size) - static_cast<int64_t>(pos) + small;
    if (rest < small) return small;
    return rest < count ? static_cast<int32_t>(rest) : count;
}

// Up to count code units (count > 0); false at end of file before any unit.
// The text is read into one scratch block from Lua, doubled when it fills,
// so that a large read costs one ICU call and one copy into the ustring.
bool read_count(lua_State* L, UFILE* f, int32_t count) {
    int32_t cap = first_capacity(f, count);
    UChar* buf = static_cast<UChar*>(push_scratch(L, static_cast<size_t>(cap) * sizeof(UChar)));
    int32_t n = 0;
    for (;;) {
        int32_t want = cap - n;
        int32_t got = u_file_read(buf + n, want, f);
        n += got;
        if (got < want || n == count) break;
        int32_t grown = cap > count / 2 ? count : cap * 2;
        UChar* more = static_cast<UChar*>(push_scratch(L, static_cast<size_t>(grown) * sizeof(UChar)));
        std::memcpy(more, buf, static_cast<size_t>(n) * sizeof(UChar));
        lua_remove(L, -2);
        buf = more;
        cap = grown;
    }
    push_units(L, buf, static_cast<size_t>(n), lua_upvalueindex(ustring_up), lua_upvalueindex(pool_up));
    lua_remove(L, -2);
    return n > 0;
}

// The UTF-16 length of well-formed UTF-8: one unit per byte that is no
// continuation byte, one more per four-byte sequence. Sixteen bytes a step
// where SSE2 is at hand (a continuation byte is below -64 as a signed byte, a
// four-byte lead at least 0xF0 unsigned), their counts summed every 255 steps.
size_t utf16_length(const char* p, size_t n) {
    size_t i = 0, continuation = 0, fours = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i below = _mm_set1_epi8(-64), lead4 = _mm_set1_epi8(static_cast<char>(0xF0));
    while (n - i >= 16) {
        __m128i cont = zero, four = zero;
        for (int k = 0; k < 255 && n - i >= 16; ++k, i += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            cont = _mm_sub_epi8(cont, _mm_cmplt_epi8(v, below));
            four = _mm_sub_epi8(four, _mm_cmpeq_epi8(_mm_max_epu8(v, lead4), v));
        }
        __m128i c = _mm_sad_epu8(cont, zero), f = _mm_sad_epu8(four, zero);
        continuation += static_cast<size_t>(_mm_cvtsi128_si32(c) + _mm_cvtsi128_si32(_mm_srli_si128(c, 8)));
        fours += static_cast<size_t>(_mm_cvtsi128_si32(f) + _mm_cvtsi128_si32(_mm_srli_si128(f, 8)));
    }
#endif
    for (size_t k = i; k < n; ++k) {
        unsigned char c = static_cast<unsigned char>(p[k]);
        continuation += (c & 0xC0) == 0x80;
        fours += c >= 0xF0;
    }
    return n - continuation + fours;
}

// The rest of a UTF-8 file that ICU has not begun to read (its position is
// still 0, so ICU holds no buffered text and its converter no partial
// character): the bytes are read in one go and converted straight into the
// ustring, as ICU's converter would convert them (U+FFFD for each ill-formed
// subsequence, the byte order mark kept). False, with nothing read or pushed,
// for any other file.
bool read_all_utf8(lua_State* L, UFILE* f) {
    constexpr int64_t largest = int64_t(1) << 30;
    FILE* fp = u_fgetfile(f);
    UConverter* cnv = u_fgetConverter(f);
    if (fp == nullptr || cnv == nullptr) return false;
    UErrorCode status = U_ZERO_ERROR;
    const char* name = ucnv_getName(cnv, &status);
    if (U_FAILURE(status) || name == nullptr || std::strcmp(name, "UTF-8") != 0) return false;
    struct stat st;
    if (ftello(fp) != 0 || fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > largest) return false;
    // One byte more than the size, so that a file that grew is noticed.
    size_t cap = static_cast<size_t>(st.st_size) + 1;
    char* bytes = static_cast<char*>(push_scratch(L, cap));
    size_t len = 0;
    for (;;) {
        len += std::fread(bytes + len, 1, cap - len, fp);
        if (len < cap || cap >= static_cast<size_t>(INT32_MAX)) break;
        size_t grown = cap * 2 < static_cast<size_t>(INT32_MAX) ? cap * 2 : static_cast<size_t>(INT32_MAX);
        char* more = static_cast<char*>(push_scratch(L, grown));
        std::memcpy(more, bytes, len);
        lua_remove(L, -2);
        bytes = more;
        cap = grown;
    }
    // Well-formed UTF-8 gives one unit per byte that is no continuation byte
    // and two for a four-byte sequence: the block is made that size and
    // filled in one pass. Ill-formed text gives another length, which the
    // conversion reports; the text is then converted again into a block of
    // that size (the first one is left to the collector).
    int32_t n = static_cast<int32_t>(utf16_length(bytes, len));
    auto convert = [&](int32_t units) {
        UChar* block = push_ustring_block(L, static_cast<size_t>(units));
        UErrorCode st = U_ZERO_ERROR;
        int32_t written = 0;
        u_strFromUTF8WithSub(block, units, &written, bytes, static_cast<int32_t>(len), 0xFFFD, nullptr, &st);
        return written;
    };
    int32_t written = convert(n);
    if (written != n) {
        lua_pop(L, 1);
        convert(written);
    }
    intern_block(L, lua_upvalueindex(ustring_up), lua_upvalueindex(pool_up));
    lua_remove(L, -2);
    return true;
}

// The end-of-file test: the empty ustring, true unless the file is at its
// end. ICU's u_fgets with room for the terminator only fills ICU's buffer and
// consumes nothing (u_fungetc could drop a lead surrogate at the start of
// that buffer, and U+FFFF from u_fgetc is also a character).
bool test_eof(lua_State* L, UFILE* f) {
    UChar probe[1];
    bool more = u_fgets(probe, 1, f) != nullptr;
    push_units(L, nullptr, 0, lua_upvalueindex(ustring_up), lua_upvalueindex(pool_up));
    return more;
}

// The next code unit, left in the file (only called where ICU itself reads
// and puts back a unit, before a number).
UChar peek_unit(UFILE* f) {
    UChar c = u_fgetc(f);
    u_fungetc(c, f);
    return c;
}

bool is_space(UChar c) { return c == 0x20 || u_isWhitespace(c); }
bool is_minus(UChar c) { return c == 0x2D || c == 0x2212 || u_charType(c) == U_DASH_PUNCTUATION; }

// A number scanned with the file's locale. ICU's "%lf" reports one value even
// when it read no number (it stores 0), so the scan counts only when it
// consumed text, and a zero only when that text did not start with a sign,
// the one prefix a failed parse consumes.
bool read_number(lua_State* L, UFILE* f) {
    UChar c;
    while (is_space(c = u_fgetc(f))) {}
    u_fungetc(c, f);
    bool ok = false;
    double d = 0;
    if (c == 0x2B) {  // ICU skips a plus sign by itself; it must lead to a number
        u_fgetc(f);
        c = peek_unit(f);
        if (is_space(c) || c == 0x2B || is_minus(c)) c = U_EOF;
    }
    if (c != U_EOF) {
        int32_t consumed = 0;
        if (u_fscanf(f, "%lf%n", &d, &consumed) == 1 && consumed > 0)
            ok = d != 0 || std::isnan(d) || std::signbit(d) || !is_minus(c);
    }
    lua_pushnumber(L, ok ? d : 0);
    return ok;
}

}  // namespace

int ufile_read(lua_State* L) {
    int k = lua_gettop(L) - 1;
    UFILE* f = check_open(L);
    if (k <= 0) {
        if (!read_line(L, f)) lua_pushnil(L);
        return 1;
    }
    luaL_checkstack(L, k + 20, "too many arguments");
    bool ok = true;
    int arg = 2;
    for (; arg <= k + 1 && ok; ++arg) {
        if (lua_type(L, arg) == LUA_TNUMBER) {
            lua_Number n = lua_tonumber(L, arg);
            // Counts are 32-bit: larger ones read what a ustring can hold;
            // a negative count reads nothing and fails.
            if (n < 0 && std::trunc(n) != 0) {
                lua_pushnil(L);
                ok = false;
            } else {
                int32_t count = to_int32(n);
                ok = count == 0 ? test_eof(L, f) : read_count(L, f, count);
            }
            continue;
        }
        const char* p = lua_tolstring(L, arg, nullptr);
        if (p == nullptr || p[0] != '*') luaL_argerror(L, arg, "invalid option");
        switch (p[1]) {
            case 'l': ok = read_line(L, f); break;
            case 'a':
                if (!read_all_utf8(L, f)) read_count(L, f, all_units);
                ok = true;
                break;
            case 'n': ok = read_number(L, f); break;
            default: luaL_argerror(L, arg, "invalid format");
        }
    }
    if (!ok) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
    return arg - 2;
}

namespace {

int lines_step(lua_State* L) {
    UFILE* f = *slot(L, lua_upvalueindex(file_up));
    if (f == nullptr || !read_line(L, f)) return 0;
    return 1;
}

}  // namespace

int lines_resume(lua_State* L) {
    if (lua_tocfunction(L, 1) != lines_step) luaL_argerror(L, 1, "lines loop expected");
    lua_settop(L, 1);
    lua_getupvalue(L, 1, file_up);
    UFILE** s = slot(L, 2);
    if (s == nullptr || *s == nullptr || !read_line(L, *s)) return 0;
    return 1;
}

int lines_ready(lua_State* L) {
    lua_pushboolean(L, has_type(L, 1, lua_upvalueindex(mt_up)) && *slot(L, 1) != nullptr);
    return 1;
}

int ufile_lines(lua_State* L) {
    check_open(L);
    lua_pushvalue(L, lua_upvalueindex(mt_up));
    lua_pushvalue(L, lua_upvalueindex(ustring_up));
    lua_pushvalue(L, lua_upvalueindex(pool_up));
    lua_pushvalue(L, 1);
    lua_pushcclosure(L, lines_step, 4);
    return 1;
}

namespace {

// Number formatters per locale, kept in the state: a table in the registry
// maps locale names to userdata holding opened locale_formatters (closed by
// their __gc). When it holds more locales than a script plausibly uses, it is
// started afresh, the old formatters being left to the collector.
constexpr const char* formats_registry = "icu.ufile formats";
constexpr const char* formatters_registry = "icu.ufile formatters";
constexpr int most_locales = 8;

int formatters_gc(lua_State* L) {
    if (void* p = lua_touserdata(L, 1)) close_formatters(static_cast<locale_formatters*>(p));
    return 0;
}

// The formatters for `locale`, opened on first use. The block stays referenced
// by the cache for the rest of the call (nothing here runs script code).
locale_formatters* formatters_for(lua_State* L, const char* locale) {
    lua_getfield(L, LUA_REGISTRYINDEX, formats_registry);
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, locale);
        if (lua_type(L, -1) == LUA_TUSERDATA) {
            auto* lf = static_cast<locale_formatters*>(lua_touserdata(L, -1));
            lua_pop(L, 2);
            return lf;
        }
        lua_pop(L, 1);
        lua_rawgeti(L, -1, 1);  // the number of locales held
        lua_Number held = lua_tonumber(L, -1);
        lua_pop(L, 1);
        if (held >= most_locales) {
            lua_pop(L, 1);
            lua_pushnil(L);
        }
    }
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, formats_registry);
    }
    int cache = lua_gettop(L);
    void* block = lua_newuserdata(L, sizeof(locale_formatters));
    auto* lf = new (block) locale_formatters();
    // __gc is stored every time: a memory error between making the
    // metatable and storing it would otherwise leave every later block of
    // formatters without one (and their ICU formatters unclosed).
    luaL_newmetatable(L, formatters_registry);
    lua_pushcfunction(L, formatters_gc);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    open_formatters(lf, locale);  // should ICU refuse, the formatter falls back
    lua_setfield(L, cache, locale);
    lua_rawgeti(L, cache, 1);
    lua_pushnumber(L, lua_tonumber(L, -1) + 1);
    lua_rawseti(L, cache, 1);
    lua_pop(L, 2);
    return lf;
}

// A number as "%.14g" in the file's locale. ICU's own %g is not printf's
// (negative numbers in exponent form, one digit too many), hence the helper.
bool write_number(lua_State* L, UFILE* f, lua_Number n) {
    num_format nf;
    nf.conversion = 'g';
    nf.precision = 14;
    const char* locale = u_fgetlocale(f);
    UChar out[128];
    int32_t len;
    if (locale) {
        locale_formatters* lf = formatters_for(L, locale);
        len = format_g(nf, n, out, 128, cached_formatter, lf, lf->separator, lf->separator_len);
    } else {
        UChar sep[8];
        int32_t sep_len = decimal_separator(locale, sep, 8);
        len = format_g(nf, n, out, 128, locale_formatter, nullptr, sep, sep_len);
    }
    return len > 0 && u_file_write(out, len, f) == len;
}

bool write_units(UFILE* f, const UChar* u, size_t n) {
    while (n > 0) {
        int32_t part = n > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n);
        if (u_file_write(u, part, f) != part) return false;
        u += part;
        n -= static_cast<size_t>(part);
    }
    return true;
}

}  // namespace

int ufile_write(lua_State* L) {
    UFILE* f = check_open(L);
    int top = lua_gettop(L);
    // ICU reports the full length even when the platform refused the bytes
    // (a file opened "r", a full disk), so the file's own error state decides.
    FILE* fp = u_fgetfile(f);
    clearerr(fp);
    errno = 0;
    bool ok = true;
    int err = 0;
    for (int arg = 2; arg <= top; ++arg) {
        if (lua_type(L, arg) == LUA_TNUMBER) {
            if (ok) ok = write_number(L, f, lua_tonumber(L, arg));
        } else {
            const UChar* u = check_ustring(L, arg, lua_upvalueindex(ustring_up));
            if (ok) ok = write_units(f, u, lua_objlen(L, arg) / sizeof(UChar));
        }
        if (ok && ferror(fp)) ok = false;
        if (!ok && err == 0) err = errno ? errno : EIO;  // before any other call can change it
    }
    if (ok) {
        lua_pushboolean(L, 1);
        return 1;
    }
    lua_pushnil(L);
    lua_pushfstring(L, "%s", std::strerror(err));
    lua_pushinteger(L, err);
    return 3;
}

}  // namespace uw::ufile
