// Locale names from outside: checked, put in one canonical form, and
// resolved to a bounded set of names before ICU opens anything for them.
//
// ICU keeps an entry for every distinct locale name it is asked to open
// (resource bundles, formatters' shared data), and some ill-formed names crash
// it (a language subtag of 12 letters, an empty keyword). So a service never
// hands ICU a name as it came: resolve_locale() refuses names that are not
// well formed and turns the others into the nearest locale ICU has data for,
// plus only the keywords the service reads, with values ICU knows.
//
// None of these functions calls Lua, allocates on the Lua side, raises or
// throws; they keep no state of their own and may be called from any thread.
#pragma once

#include "frame/text.h"

#include <cstddef>
#include <cstdint>

namespace uw {

// Room for a locale name, its NUL included: ICU's ULOC_FULLNAME_CAPACITY.
// Longer names are not well formed.
inline constexpr int32_t locale_capacity = 157;

// The keywords a service reads from a name; resolve_locale() keeps only
// these (with values ICU knows) and drops every other keyword.
enum locale_keywords : uint32_t {
    lk_calendar = 1u << 0,  // calendar (-u-ca-)
    lk_numbers = 1u << 1,   // numbers (-u-nu-)
    lk_hours = 1u << 2,     // hours (-u-hc-)
    lk_week = 1u << 3,      // fw (-u-fw-), the first day of the week
    lk_currency = 1u << 4,  // currency (-u-cu-) and cf (-u-cf-), the currency format
    lk_measure = 1u << 5,   // measure (-u-ms-)
    lk_region = 1u << 6,    // rg (-u-rg-); also where a region the name loses goes
    lk_breaks = 1u << 7,    // lb, lw (-u-lb-, -u-lw-) and ss (-u-ss-), for text segmentation
};

// The sets of the services.
inline constexpr uint32_t lk_for_numbers = lk_numbers | lk_currency | lk_measure | lk_region;
inline constexpr uint32_t lk_for_dates = lk_calendar | lk_numbers | lk_hours | lk_week | lk_region;
inline constexpr uint32_t lk_for_text = 0;  // plural rules, lists, case mapping, names
inline constexpr uint32_t lk_for_relative = lk_numbers;
inline constexpr uint32_t lk_for_breaks = lk_breaks;

// True when the n bytes at s are a well-formed locale name, in ICU's form
// ("de_CH", "sr_Latn_RS", "en_US_POSIX", "ja_JP@calendar=japanese", "_CH",
// "", "root") or as a BCP 47 tag ("de-CH", "ja-JP-u-ca-japanese"): subtags of
// the right lengths and letters, keywords "key=value" separated by ";" with
// both parts non-empty, at most locale_capacity - 1 bytes in all. A name
// holding "@" or "_", or no "-", is read in ICU's form, any other as a tag.
// Pure syntax: no ICU call, no data.
bool locale_well_formed(const char* s, size_t n);

// The canonical ICU form of a well-formed name (ICU's own canonicalization:
// case, legacy codes and aliases, BCP 47 tags made ICU names, keywords
// sorted): "DE-ch" and "de_CH" give "de_CH", "iw" gives "he",
// "en-u-ca-buddhist" gives "en@calendar=buddhist". Writes it NUL-terminated
// to out and returns its length; -1 when the name is not well formed (out is
// then ""). Unknown languages and keywords are kept: this is the name's
// spelling, not what ICU has data for.
int32_t canonical_locale(const char* s, size_t n, char out[locale_capacity]);

// The name to give ICU for a well-formed name: its canonical form resolved to
// the nearest locale in uloc_getAvailable() (trying language_Script_REGION_
// VARIANTS, language_Script_REGION, language_Script, language_REGION and
// language, adding the likely script where the name has none: "zh_TW" gives
// "zh_Hant_TW", "de_AT_X1" gives "de_AT", "fr_US" "fr"), or the bare language
// when ICU knows the language but has no locale for it, or the root locale
// ("") for an unknown language; then the keywords of `keywords` whose values
// ICU knows, and, when lk_region is asked for, a region the resolution
// dropped as "rg" ("fr_US" gives "fr@rg=uszzzz", so that week data stay the
// region's). So the names that reach ICU are a fixed set for each service.
// Writes the name NUL-terminated to out and returns its length; -1 when the
// name is not well formed (out is then "").
int32_t resolve_locale(const char* s, size_t n, uint32_t keywords, char out[locale_capacity]);

// resolve_locale() of ICU's default locale (the root locale if even that is
// not well formed). Never fails.
int32_t resolve_default_locale(uint32_t keywords, char out[locale_capacity]);

// The names resolved last, for a service that is asked for the same few
// names again and again (resolving takes about a microsecond, a look here a
// few tens of nanoseconds). Direct-mapped by a hash of the name and the
// keyword set; lives where the service keeps its other per-state data (a
// userdata), zero-filled to start.
struct locale_memo {
    static constexpr int size = 16;
    struct entry {
        uint32_t hash;      // 0: empty
        uint32_t keywords;
        int32_t raw_len;
        int32_t len;        // of resolved, or -1 for a name that is not well formed
        char raw[locale_capacity];
        char resolved[locale_capacity];
    } entries[size];
};

// resolve_locale() through the memo m: the same result and return value.
int32_t resolve_locale(locale_memo* m, const char* s, size_t n, uint32_t keywords, char out[locale_capacity]);

// A locale argument of a Lua function, resolved for `keywords` into out:
// none or nil gives resolve_default_locale(); a Lua string (or a number, as
// Lua's string functions take it) or, when ustring_mt is not 0, a ustring
// (tested against the ustring metatable at that index) is resolved; anything
// else raises the argument error of check_any_text (with ustring_mt 0, of
// luaL_checklstring). A name that is not well formed raises the argument
// error "invalid locale name". Returns out. Nothing with a destructor is
// alive when it raises.
const char* check_locale_arg(lua_State* L, int arg, int ustring_mt, uint32_t keywords, char out[locale_capacity]);

}  // namespace uw
