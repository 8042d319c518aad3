// icu.stringprep: stringprep profiles, ICU's built-in ones or profile data
// files, and the preparation of ustrings with them.
//
// A profile is a full userdata holding one UStringPrepProfile pointer. Its
// metatable marks it live: close (or __gc) releases the handle and removes the
// metatable, so a released profile is refused everywhere. Upvalues of every
// function: 1 the profile metatable, 2 the ustring metatable, 3 the pool.
#include "frame/handles.h"
#include "frame/openers.h"
#include "services/marks.h"
#include "ustring/ustring.h"

#include <unicode/usprep.h>

#include <cstdio>

namespace {

constexpr const char* profile_registry = "icu.stringprep";
constexpr const char* profile_word = "stringprep profile";

const int profile_mt = lua_upvalueindex(1);
const int ustring_mt = lua_upvalueindex(2);
const int ustring_pool = lua_upvalueindex(3);

// Largest value the profile-type enumeration can hold; ICU refuses the types
// it does not know, and so does openbytype for numbers beyond this range.
constexpr int32_t profile_type_bound = 15;

UStringPrepProfile* check_profile(lua_State* L, int arg) {
    return uw::svc::check_handle<UStringPrepProfile>(L, arg, profile_mt, profile_word);
}

template <class Open>
int open_profile(lua_State* L, Open open) {
    UStringPrepProfile** box = uw::svc::push_handle_box<UStringPrepProfile>(L);
    UErrorCode status = U_ZERO_ERROR;
    UStringPrepProfile* p = open(&status);
    if (U_FAILURE(status)) {
        if (p) usprep_close(p);
        return uw::soft_failure(L, status);
    }
    uw::svc::seal_handle_box(L, box, p, profile_mt);
    return 1;
}

// ---------------------------------------------------------------------------
// Profile files are checked before ICU sees them. ICU's loader trusts the
// sizes a profile states: a trie or mapping table longer than the file, or
// trie indexes that point outside it, make ICU read past the mapped file.
// A file is accepted only when everything ICU's lookups can reach lies
// inside it.

// Largest profile file read for the check; ICU's own are about 20 KB.
constexpr long max_profile_bytes = 16L << 20;

// Fixed parts of the format (ICU's data header, the StringPrep indexes and
// its UTrie of 16-bit values).
constexpr int32_t index_count = 16;        // int32 indexes after the data header
constexpr int32_t trie_header_bytes = 16;  // signature, options, index and data lengths
constexpr int32_t trie_shift = 5;          // code points per data block: 32
constexpr int32_t trie_index_shift = 2;    // index entries count 4-unit steps
constexpr int32_t bmp_index_length = 0x10000 >> trie_shift;
constexpr int32_t lead_index_length = 0x400 >> trie_shift;
constexpr uint32_t trie_signature = 0x54726965;  // "Trie"
constexpr uint32_t trie_data_is_32_bit = 0x100;
constexpr uint16_t type_threshold = 0xFFF0;  // trie values from here on are plain types
constexpr uint16_t delete_value = 0x3FFF;    // a mapping index meaning "delete"

uint16_t read16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
uint32_t read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Whether a trie value is one ICU can apply: a type, a delta, or an index
// into the mapping table whose mapping lies inside that table.
bool mapping_ok(uint16_t w, const int32_t* ix, const uint8_t* map, int32_t map_units) {
    if (w == 0 || w >= type_threshold || (w & 2) == 0 || (w >> 2) == delete_value) return true;
    int32_t at = w >> 2;
    int32_t len;
    if (at >= ix[3] && at < ix[4])
        len = 1;
    else if (at >= ix[4] && at < ix[5])
        len = 2;
    else if (at >= ix[5] && at < ix[6])
        len = 3;
    else {
        if (at >= map_units) return false;
        len = read16(map + 2 * at);
        ++at;
    }
    return static_cast<int64_t>(at) + len <= map_units;
}

// Checks a whole profile file image. Returns U_ZERO_ERROR when ICU may load it.
UErrorCode check_profile_image(const uint8_t* d, size_t n) {
    const UErrorCode bad = U_INVALID_FORMAT_ERROR;
    // ICU's data header: its size, the magic bytes and the data info.
    if (n < 4 + 20) return bad;
    uint16_t header = read16(d);
    if (d[2] != 0xda || d[3] != 0x27) return bad;
    uint16_t info_size = read16(d + 4);
    if (info_size < 20 || 4u + info_size > header || header > n) return bad;
    const uint8_t* info = d + 4;
    if (info[4] != U_IS_BIG_ENDIAN || info[5] != U_CHARSET_FAMILY || info[6] != 2) return bad;
    if (std::memcmp(info + 8, "SPRP", 4) != 0) return bad;
    if (info[12] != 3 || info[14] != trie_shift || info[15] != trie_index_shift) return bad;
    // The indexes, then the trie and the mapping table of the sizes they give.
    size_t rest = n - header;
    if (rest < 4u * index_count || header % 4 != 0) return bad;
    const uint8_t* body = d + header;
    int32_t ix[index_count];
    std::memcpy(ix, body, sizeof ix);
    const int32_t trie_bytes = ix[0], map_bytes = ix[1];
    if (trie_bytes < trie_header_bytes || map_bytes < 0 || trie_bytes % 2 != 0 || map_bytes % 2 != 0) return bad;
    if (static_cast<uint64_t>(trie_bytes) + static_cast<uint64_t>(map_bytes) > rest - 4u * index_count) return bad;
    const uint8_t* trie = body + 4 * index_count;
    const uint8_t* map = trie + trie_bytes;
    const int32_t map_units = map_bytes / 2;
    // The trie's own header and lengths.
    if (read32(trie) != trie_signature) return bad;
    uint32_t options = read32(trie + 4);
    if ((options & 0xf) != trie_shift || ((options >> 4) & 0xf) != trie_index_shift) return bad;
    if (options & trie_data_is_32_bit) return bad;
    int32_t index_length = static_cast<int32_t>(read32(trie + 8));
    int32_t data_length = static_cast<int32_t>(read32(trie + 12));
    if (index_length < bmp_index_length + lead_index_length || data_length < 1) return bad;
    const int64_t units = static_cast<int64_t>(index_length) + data_length;
    if (trie_header_bytes + 2 * units > trie_bytes) return bad;
    const uint8_t* array = trie + trie_header_bytes;  // index entries, then data
    auto unit = [&](int64_t i) { return read16(array + 2 * i); };
    // ICU's value for code points outside the trie's blocks.
    if (!mapping_ok(unit(index_length), ix, map, map_units)) return bad;
    // Every index entry names a block of 32 values inside the array. The
    // blocks of the lead surrogates hold folding offsets (where the index
    // entries of a lead's supplementary code points begin); all others hold
    // values ICU applies.
    constexpr int32_t lead_first = 0xD800 >> trie_shift, lead_last = 0xDBFF >> trie_shift;
    for (int32_t i = 0; i < index_length; ++i) {
        int64_t block = static_cast<int64_t>(unit(i)) << trie_index_shift;
        if (block + 32 > units) return bad;
        const bool leads = i >= lead_first && i <= lead_last;
        for (int32_t j = 0; j < 32; ++j) {
            uint16_t w = unit(block + j);
            if (leads) {
                if (w != 0 && w + 32 > index_length) return bad;
            } else if (!mapping_ok(w, ix, map, map_units)) {
                return bad;
            }
        }
    }
    return U_ZERO_ERROR;
}

// The size of the regular file at `file`, or -1.
long file_size(const char* file) {
    FILE* f = std::fopen(file, "rb");
    if (!f) return -1;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::fclose(f);
    return size;
}

// Checks the profile file that usprep_open(path, name) would read. ICU reads
// "<path>/<name>.spp" when the path names a directory (it contains a
// separator) and otherwise takes the path as the name of one of its own data
// packages, which is trusted. A package file "<path>.dat", which ICU would
// fall back on, is never offered to it: without a checked profile file the
// result is ICU's own for a missing one.
UErrorCode check_profile_file(lua_State* L, const char* path, const char* name) {
    if (!std::strchr(path, '/')) return U_ZERO_ERROR;
    size_t plen = std::strlen(path);
    while (plen > 1 && path[plen - 1] == '/') --plen;
    lua_pushlstring(L, path, plen);
    lua_pushfstring(L, "%s/%s.spp", lua_tostring(L, -1), name);
    const char* file = lua_tostring(L, -1);
    long size = file_size(file);
    if (size < 0) {
        lua_pop(L, 2);
        return U_FILE_ACCESS_ERROR;
    }
    if (size > max_profile_bytes) {
        lua_pop(L, 2);
        return U_INVALID_FORMAT_ERROR;
    }
    auto* image = static_cast<uint8_t*>(uw::push_scratch(L, static_cast<size_t>(size)));
    UErrorCode status = U_FILE_ACCESS_ERROR;
    if (FILE* f = std::fopen(file, "rb")) {
        size_t got = std::fread(image, 1, static_cast<size_t>(size), f);
        bool longer = std::fgetc(f) != EOF;  // the file changed since it was measured
        std::fclose(f);
        status = (got != static_cast<size_t>(size) || longer) ? U_INVALID_FORMAT_ERROR
                                                              : check_profile_image(image, got);
    }
    lua_pop(L, 3);
    return status;
}

int stringprep_open(lua_State* L) {
    const char* name = luaL_checkstring(L, 2);
    const char* path = luaL_checkstring(L, 1);
    UErrorCode checked = check_profile_file(L, path, name);
    if (U_FAILURE(checked)) return uw::soft_failure(L, checked);
    return open_profile(L, [&](UErrorCode* st) { return usprep_open(path, name, st); });
}

int stringprep_openbytype(lua_State* L) {
    int32_t type = uw::to_int32(luaL_checknumber(L, 1));
    if (type < 0 || type > profile_type_bound) return uw::soft_failure(L, U_ILLEGAL_ARGUMENT_ERROR);
    return open_profile(L, [&](UErrorCode* st) {
        return usprep_openByType(static_cast<UStringPrepProfileType>(type), st);
    });
}

// Releases the handle of the profile at arg once and leaves the value
// without metatable.
void release(lua_State* L, int arg, UStringPrepProfile** box) {
    UStringPrepProfile* p = *box;
    *box = nullptr;
    if (p) usprep_close(p);
    uw::svc::drop_metatable(L, arg);
}

int stringprep_close(lua_State* L) {
    check_profile(L, 1);
    release(L, 1, static_cast<UStringPrepProfile**>(lua_touserdata(L, 1)));
    return 0;
}

int stringprep_prepare(lua_State* L) {
    UStringPrepProfile* p = check_profile(L, 1);
    int32_t n;
    const UChar* s = uw::check_ustring(L, 2, ustring_mt, &n);
    int32_t options = static_cast<int32_t>(uw::opt_bits32(L, 3, 0));
    lua_settop(L, 3);
    bool pushed;
    s = uw::svc::marks::ordered_for_profile(L, p, options, s, n, &pushed);
    UParseError pe;
    std::memset(&pe, 0, sizeof pe);
    UErrorCode status = uw::sized_call<UChar>(
        L, [&](UChar* dest, int32_t cap, UErrorCode* st) { return usprep_prepare(p, s, n, dest, cap, options, &pe, st); },
        [&](const UChar* out, int32_t m) { uw::svc::push_result(L, out, m, 2, ustring_mt, ustring_pool); });
    if (U_FAILURE(status)) return uw::svc::parse_failure(L, status, pe);
    return 1;
}

// The metamethods are plain functions a script can also reach and call with
// any value through getmetatable, so they test their argument themselves.
int stringprep_gc(lua_State* L) {
    UStringPrepProfile** box;
    uw::svc::check_handle_slot<UStringPrepProfile>(L, 1, profile_registry, profile_word, &box);
    release(L, 1, box);
    return 0;
}

int stringprep_tostring(lua_State* L) {
    UStringPrepProfile* p =
        uw::svc::check_handle_slot<UStringPrepProfile>(L, 1, profile_registry, profile_word, nullptr);
    lua_pushfstring(L, "icu.stringprep profile: %p", static_cast<void*>(p));
    return 1;
}

const luaL_Reg profile_meta[] = {
    {"__gc", stringprep_gc},
    {"__tostring", stringprep_tostring},
    {nullptr, nullptr},
};

const luaL_Reg stringprep_functions[] = {
    {"open", stringprep_open},
    {"openbytype", stringprep_openbytype},
    {"close", stringprep_close},
    {"prepare", stringprep_prepare},
    {nullptr, nullptr},
};

const uw::constant stringprep_constants[] = {
    {"RFC3491_NAMEPREP", USPREP_RFC3491_NAMEPREP},
    {"RFC3530_NFS4_CS_PREP", USPREP_RFC3530_NFS4_CS_PREP},
    {"RFC3530_NFS4_CS_PREP_CI", USPREP_RFC3530_NFS4_CS_PREP_CI},
    {"RFC3530_NFS4_CIS_PREP", USPREP_RFC3530_NFS4_CIS_PREP},
    {"RFC3530_NFS4_MIXED_PREP_PREFIX", USPREP_RFC3530_NFS4_MIXED_PREP_PREFIX},
    {"RFC3530_NFS4_MIXED_PREP_SUFFIX", USPREP_RFC3530_NFS4_MIXED_PREP_SUFFIX},
    {"RFC3722_ISCSI", USPREP_RFC3722_ISCSI},
    {"RFC3920_NODEPREP", USPREP_RFC3920_NODEPREP},
    {"RFC3920_RESOURCEPREP", USPREP_RFC3920_RESOURCEPREP},
    {"RFC4011_MIB", USPREP_RFC4011_MIB},
    {"RFC4013_SASLPREP", USPREP_RFC4013_SASLPREP},
    {"RFC4505_TRACE", USPREP_RFC4505_TRACE},
    {"RFC4518_LDAP", USPREP_RFC4518_LDAP},
    {"RFC4518_LDAP_CI", USPREP_RFC4518_LDAP_CI},
    {"DEFAULT", USPREP_DEFAULT},
    {"ALLOW_UNASSIGNED", USPREP_ALLOW_UNASSIGNED},
    {nullptr, 0},
};

}  // namespace

UW_EXPORT int luaopen_icu_stringprep(lua_State* L) {
    uw::require_ustring(L);
    int umt, pool;
    uw::svc::push_ustring_values(L, &umt, &pool);
    luaL_newmetatable(L, profile_registry);
    int mt = lua_gettop(L);
    luaL_setfuncs(L, profile_meta, 0);
    int table = uw::svc::push_module_table(L, profile_registry);
    const int upvalues[] = {mt, umt, pool};
    uw::set_closures(L, table, stringprep_functions, upvalues, 3);
    lua_pushvalue(L, table);
    lua_setfield(L, mt, "__index");
    uw::set_constants(L, table, stringprep_constants);
    lua_settop(L, table);
    return 1;
}
