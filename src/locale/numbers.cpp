// icu.locale: numbers, plural categories, lists and relative times, each
// through a formatter from the cache.
#include "locale/functions.h"
#include "ustring/ustring.h"

#include <unicode/ulistformatter.h>
#include <unicode/unum.h>
#include <unicode/upluralrules.h>
#include <unicode/ureldatefmt.h>
#include <unicode/ustring.h>

#include <cmath>
#include <limits>

namespace uw::loc {

namespace {

// Stands in for number's skeleton when argument 2 is absent. Its last field is the ustring flag,
// so an absent skeleton also counts as a plain Lua string when the result is pushed.
const text no_text{"", nullptr, 0, false};

// The order matters: locale_plural stores an index into this list plus one in its memo, and
// plural_lengths is read with the same index. The closing nullptr ends the search loop there.
const char* const plural_words[] = {"zero", "one", "two", "few", "many", "other", nullptr};
// Byte lengths by the same index as plural_words, without an entry for the closing nullptr.
const size_t plural_lengths[] = {4, 3, 3, 3, 4, 5};

// Pushes a plural keyword as a Lua string, or as a ustring.
void push_category(lua_State* L, const char* w, size_t n, bool ustring) {
    if (!ustring) {
        lua_pushlstring(L, w, n);
        return;
    }
    // Room for 32 units with no check here, so n must not exceed 32. The callers pass at most 31,
    // or a length from plural_lengths.
    UChar units[32];
    // The step through unsigned char keeps a byte of 0x80 or more from being sign-extended into a
    // wrong unit where char is signed.
    for (size_t i = 0; i < n; ++i) units[i] = static_cast<UChar>(static_cast<unsigned char>(w[i]));
    push_units(L, units, n, ustring_mt, ustring_pool);
}

}  // namespace

// Returns the value both as a double and, when whole is true, as an int64_t. Callers pick ICU's
// integer or double formatting by that flag, and i is meaningful only when it is set.
number_arg check_number(lua_State* L, int arg) {
#if LUA_VERSION_NUM >= 503
    // A Lua integer is taken before any conversion to double, because above 2^53 a double drops
    // low digits: 9007199254740993 stays exact in i, while d holds a rounded value.
    if (lua_isinteger(L, arg)) {
        lua_Integer i = lua_tointeger(L, arg);
        return number_arg{static_cast<double>(i), static_cast<int64_t>(i), true};
    }
#endif
    double d = luaL_checknumber(L, arg);
    // A NaN made by 0/0 has its sign bit set on x86; ICU would print it as "-NaN".
    if (std::isnan(d)) d = std::numeric_limits<double>::quiet_NaN();
    // Doubles count as whole only up to 2^53, where each integer is still exact, so 3.0 gives i =
    // 3 and 2.5 stays a double. Infinity passes the floor test but fails the range test, and NaN
    // fails the first comparison. Negative zero is kept out because an int64_t cannot hold its
    // sign.
    if (std::floor(d) == d && std::fabs(d) <= 9007199254740992.0 && !(d == 0 && std::signbit(d)))
        return number_arg{d, static_cast<int64_t>(d), true};
    return number_arg{d, 0, false};
}

// number(n [, skeleton [, locale]])
int locale_number(lua_State* L) {
    number_arg n = check_number(L, 1);
    text skeleton = opt_any_text(L, 2, ustring_mt, no_text);
    name locale;
    check_locale(L, 3, lk_for_numbers, &locale);
    // The formatter depends on nothing but locale and skeleton, so these make the whole key.
    // plural_of_decimal_found and numberparts build keys of the same kind and can share the entry.
    key k(kind_number);
    k.add_name(locale.icu, locale.icu_len);
    k.add_text(skeleton);
    cache* c = the_cache(L);
    auto* f = static_cast<UNumberFormatter*>(find(c, k));
    if (!f) {
        if (!icu_has_room()) return soft_failure(L, U_MEMORY_ALLOCATION_ERROR);
        int32_t len;
        // The units are held by one value pushed on the Lua stack. It must stay there until ICU
        // has read the skeleton, hence the pop only after the open call.
        const UChar* units = push_units_of(L, skeleton, &len);
        UErrorCode status = U_ZERO_ERROR;
        UParseError pe;
        f = unumf_openForSkeletonAndLocaleWithError(units, len, locale.icu, &pe, &status);
        lua_pop(L, 1);
        if (U_FAILURE(status)) {
            // A formatter that failed to open has not reached the cache, so it is closed here.
            // After store, nothing in this function closes it.
            if (f) unumf_close(f);
            return soft_failure(L, status);
        }
        store(c, k, f);
    }
    UErrorCode status = U_ZERO_ERROR;
    // The result object comes from the cache rather than being opened for each call, so its text
    // has to be copied out before another number is formatted into it.
    UFormattedNumber* r = number_result(c, &status);
    if (U_SUCCESS(status)) {
        // The integer path keeps all digits of a large Lua integer; n.d may already be rounded.
        if (n.whole)
            unumf_formatInt(f, n.i, r, &status);
        else
            unumf_formatDouble(f, n.d, r, &status);
    }
    if (U_SUCCESS(status)) {
        status = sized_call<UChar>(
            L, [&](UChar* dest, int32_t cap, UErrorCode* st) { return unumf_resultToString(r, dest, cap, st); },
            [&](const UChar* u, int32_t len) { push_result(L, skeleton, u, len); });
    }
    if (U_FAILURE(status)) return soft_failure(L, status);
    return 1;
}

// parse(s [, locale])
int locale_parse(lua_State* L) {
    // Gives the number on success. If the text does not parse, it gives three values: nil, ICU's
    // error name and a position.
    text s = check_any_text(L, 1, ustring_mt);
    name locale;
    check_locale(L, 2, lk_for_numbers, &locale);
    int32_t len;
    // The value that holds the units is left on the stack until the function returns, since
    // unum_parseDouble reads them further down.
    const UChar* units = push_units_of(L, s, &len);
    key k(kind_parse);
    k.add_name(locale.icu, locale.icu_len);
    cache* c = the_cache(L);
    auto* f = static_cast<UNumberFormat*>(find(c, k));
    if (!f) {
        if (!icu_has_room()) return soft_failure(L, U_MEMORY_ALLOCATION_ERROR);
        UErrorCode status = U_ZERO_ERROR;
        f = unum_open(UNUM_DECIMAL, nullptr, 0, locale.icu, nullptr, &status);
        if (U_FAILURE(status)) {
            if (f) unum_close(f);
            return soft_failure(L, status);
        }
        store(c, k, f);
    }
    UErrorCode status = U_ZERO_ERROR;
    // Goes in as the start offset and comes back as the place where parsing stopped, or where it
    // failed.
    int32_t pos = 0;
    double v = unum_parseDouble(f, units, len, &pos, &status);
    // ICU accepts a number followed by other text, so a stop before the end is turned into an
    // error. For "12x" in English pos is 2 and len is 3, and the caller gets nil, "U_PARSE_ERROR"
    // and 3.
    if (U_SUCCESS(status) && pos != len) status = U_PARSE_ERROR;
    if (U_FAILURE(status)) {
        lua_pushnil(L);
        lua_pushstring(L, u_errorName(status));
        // One is added because Lua counts from 1. The position counts UTF-16 units, not bytes of a
        // UTF-8 string.
        lua_pushinteger(L, static_cast<lua_Integer>(pos) + 1);
        return 3;
    }
    push_number(L, v);
    return 1;
}

namespace {

// The visible fraction digits of a plain decimal text ("-12", "1.50"), or
// -1 for any other text.
int32_t fraction_digits(const char* s, size_t len) {
    size_t i = 0, digits = 0;
    if (i < len && (s[i] == '-' || s[i] == '+')) ++i;
    while (i < len && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    // At least one digit must stand before the point, so ".5", "-" and the empty text all give -1
    // and are left to Lua's own number reading.
    if (digits == 0) return -1;
    if (i == len) return 0;
    if (s[i] != '.') return -1;
    size_t dot = ++i;
    while (i < len && s[i] >= '0' && s[i] <= '9') ++i;
    // Rejects anything after the fraction ("1.5x", "1.5e3") and a point with no digits after it
    // ("1."). For "1.50" dot is 2 and i ends at 4, which gives 2 digits.
    if (i != len || i == dot) return -1;
    // The cap bounds the skeleton that plural_of_decimal_found builds: a point, 999 zeros and the
    // terminator take 1001 of its 1008 chars.
    return i - dot > 999 ? 999 : static_cast<int32_t>(i - dot);
}

int plural_of_decimal_found(lua_State* L, UPluralRules* rules, int rules_slot, const name& locale, const char* s,
                            size_t len, int32_t fraction);
int plural_of_decimal_with(lua_State* L, UPluralRules* rules, UNumberFormatter* f, const name& locale,
                           const char* s, size_t len);

// The category of a decimal text, with its visible fraction digits: the
// number is formatted with exactly that many (by number's formatter for
// the skeleton ".00..."), and the rules read the formatted number.
int plural_of_decimal(lua_State* L, UPluralRules* rules, int rules_slot, const name& locale, const char* s,
                      size_t len, int32_t fraction) {
    cache* c = the_cache(L);
    // The formatter the same rules took for as many digits last time.
    auto& memo = c->decimal_memo;
    UNumberFormatter* f = nullptr;
    // The locale needs no test of its own, as it is part of the key under which the rules were
    // cached. The stamp is compared besides the slot number because a slot may since have been
    // given to another formatter. If the number formatter's stamp no longer fits, f stays null and
    // the full lookup runs.
    if (rules_slot >= 0 && memo.rules_slot == rules_slot && memo.fraction == fraction &&
        memo.rules_stamp == slot_stamp(c, rules_slot))
        f = static_cast<UNumberFormatter*>(find_stamped(c, memo.number_slot, memo.number_stamp));
    if (!f) return plural_of_decimal_found(L, rules, rules_slot, locale, s, len, fraction);
    return plural_of_decimal_with(L, rules, f, locale, s, len);
}

// The slower path: finds or opens the number formatter by its key, then notes both slots in
// decimal_memo so that the next call with the same rules and digit count can skip building the
// skeleton and key.
int plural_of_decimal_found(lua_State* L, UPluralRules* rules, int rules_slot, const name& locale, const char* s,
                            size_t len, int32_t fraction) {
    // Large enough only because fraction lies between 0 and 999, as fraction_digits ensures.
    char skeleton[1008];
    int32_t slen;
    if (fraction == 0) {
        // Copies the 17 characters and the terminator; slen counts the characters alone. A
        // fraction of 2 takes the other branch and gives ".00" with slen 3.
        std::memcpy(skeleton, "precision-integer", 18);
        slen = 17;
    } else {
        skeleton[0] = '.';
        std::memset(skeleton + 1, '0', static_cast<size_t>(fraction));
        slen = fraction + 1;
        skeleton[slen] = '\0';
    }
    text skeleton_text{skeleton, nullptr, slen, false};
    key k(kind_number);
    k.add_name(locale.icu, locale.icu_len);
    k.add_text(skeleton_text);
    cache* c = the_cache(L);
    auto* f = static_cast<UNumberFormatter*>(find(c, k));
    UErrorCode status = U_ZERO_ERROR;
    if (!f) {
        UChar units[1008];
        // This conversion is enough because the skeleton built above holds only ASCII characters.
        u_charsToUChars(skeleton, units, slen);
        UParseError pe;
        f = unumf_openForSkeletonAndLocaleWithError(units, slen, locale.icu, &pe, &status);
        if (U_FAILURE(status)) {
            if (f) unumf_close(f);
            return soft_failure(L, status);
        }
        store(c, k, f);
    }
    // Refers to the number formatter that find or store has just handled. The slot of the rules
    // had to be passed in as rules_slot, since this lookup has replaced it as the last one.
    int number_slot = last_slot(c);
    // A negative slot means there is nothing to refer to later, so the memo is left as it was.
    if (rules_slot >= 0 && number_slot >= 0) {
        auto& memo = c->decimal_memo;
        memo.rules_slot = rules_slot;
        memo.rules_stamp = slot_stamp(c, rules_slot);
        memo.number_slot = number_slot;
        memo.number_stamp = slot_stamp(c, number_slot);
        memo.fraction = fraction;
    }
    return plural_of_decimal_with(L, rules, f, locale, s, len);
}

// The shared last step of both paths: formats the text with f, then lets the rules choose by the
// formatted number. In English "1" gives "one", but "1.0" keeps a visible fraction digit and gives
// "other".
int plural_of_decimal_with(lua_State* L, UPluralRules* rules, UNumberFormatter* f, const name& locale,
                           const char* s, size_t len) {
    cache* c = the_cache(L);
    UErrorCode status = U_ZERO_ERROR;
    UFormattedNumber* r = number_result(c, &status);
    // The digits go to ICU as text, not through a double, so a long decimal is not rounded to
    // double precision first.
    if (U_SUCCESS(status)) unumf_formatDecimal(f, s, static_cast<int32_t>(len), r, &status);
    UChar word[32];
    int32_t n = U_SUCCESS(status) ? uplrules_selectFormatted(rules, r, word, 32, &status) : 0;
    // A length of 32 would fill the buffer without room for a terminator and may come with a mere
    // warning, so it is refused along with real failures.
    if (U_FAILURE(status) || n > 31) return soft_failure(L, U_FAILURE(status) ? status : U_BUFFER_OVERFLOW_ERROR);
    char ascii[32];
    for (int32_t i = 0; i < n; ++i) ascii[i] = static_cast<char>(word[i]);
    push_category(L, ascii, static_cast<size_t>(n), locale.ustring);
    return 1;
}

}  // namespace

// plural(n [, locale [, "cardinal" | "ordinal"]])
int locale_plural(lua_State* L) {
    static const char* const types[] = {"cardinal", "ordinal", nullptr};
    // A number given as a plain decimal text keeps its visible fraction
    // digits ("1.0" is not "1"); other texts are read as Lua reads numbers.
    const char* digits = nullptr;
    size_t digits_len = 0;
    int32_t fraction = -1;
    // Tests the actual type, because lua_isstring would also accept numbers. A Lua number
    // therefore leaves digits null and is read by luaL_checknumber.
    if (lua_type(L, 1) == LUA_TSTRING) {
        digits = lua_tolstring(L, 1, &digits_len);
    } else if (has_type(L, 1, ustring_mt)) {
        push_utf8(L, ustring_units(L, 1), ustring_length(L, 1));
        // Putting the UTF-8 copy in place of the argument keeps digits valid for the whole call,
        // and lets luaL_checknumber read the same text if it is no plain decimal.
        lua_replace(L, 1);
        digits = lua_tolstring(L, 1, &digits_len);
    }
    if (digits) fraction = fraction_digits(digits, digits_len);
    // Texts such as "1e3" have fraction -1 and are read here; one that is no number raises an
    // error. For plain decimals n is not used afterwards.
    double n = fraction >= 0 ? 0 : luaL_checknumber(L, 1);
    name locale;
    check_locale(L, 2, lk_for_text, &locale);
    int type = check_option(L, 3, types, 0);
    key k(kind_plural);
    // The option's index is part of the key, so the cardinal and ordinal rules of one locale are
    // separate entries.
    k.add_byte(static_cast<char>(type));
    k.add_name(locale.icu, locale.icu_len);
    cache* c = the_cache(L);
    auto* f = static_cast<UPluralRules*>(find(c, k));
    if (!f) {
        if (!icu_has_room()) return soft_failure(L, U_MEMORY_ALLOCATION_ERROR);
        UErrorCode status = U_ZERO_ERROR;
        f = uplrules_openForType(locale.icu, type ? UPLURAL_TYPE_ORDINAL : UPLURAL_TYPE_CARDINAL, &status);
        if (U_FAILURE(status)) {
            if (f) uplrules_close(f);
            return soft_failure(L, status);
        }
        store(c, k, f);
    }
    // last_slot is read here, before plural_of_decimal looks up a number formatter and moves it
    // on.
    if (fraction >= 0) return plural_of_decimal(L, f, last_slot(c), locale, digits, digits_len, fraction);
    // Rules never change, so the category of a small whole number is asked
    // of ICU once per formatter.
    uint8_t* memo = nullptr;
    // The range is tested before the cast to int, which would be undefined for NaN or a huge
    // value. 5.5 fails the last test, since the cast gives 5.
    if (last_slot(c) >= 0 && n >= 0 && n <= 255 && n == static_cast<double>(static_cast<int>(n)))
        memo = &c->plural_memo[last_slot(c)][static_cast<int>(n)];
    // Zero means not asked yet, so indexes are stored plus one. English cardinal 1 gives "one",
    // index 1, stored as 2; the next call reads plural_words[1] without asking ICU.
    if (memo && *memo) {
        push_category(L, plural_words[*memo - 1], plural_lengths[*memo - 1], locale.ustring);
        return 1;
    }
    UChar word[32];
    UErrorCode status = U_ZERO_ERROR;
    int32_t len = uplrules_select(f, n, word, 32, &status);
    if (U_FAILURE(status) || len > 31) return soft_failure(L, U_FAILURE(status) ? status : U_BUFFER_OVERFLOW_ERROR);
    char ascii[32];  // the keywords are ASCII
    for (int32_t i = 0; i < len; ++i) ascii[i] = static_cast<char>(word[i]);
    ascii[len] = '\0';
    if (memo) {
        // A keyword that is not in the table leaves the memo at zero, and ICU is simply asked
        // again next time.
        for (int i = 0; plural_words[i]; ++i)
            if (std::strcmp(plural_words[i], ascii) == 0) *memo = static_cast<uint8_t>(i + 1);
    }
    push_category(L, ascii, static_cast<size_t>(len), locale.ustring);
    return 1;
}

// list(items [, locale [, "and" | "or" | "unit" [, "wide" | "short" | "narrow"]]])
int locale_list(lua_State* L) {
    // The index chosen here also selects from icu_types further down, so both lists must keep the
    // same order; widths and icu_widths are tied in the same way.
    static const char* const types[] = {"and", "or", "unit", nullptr};
    static const char* const widths[] = {"wide", "short", "narrow", nullptr};
    luaL_checktype(L, 1, LUA_TTABLE);
    name locale;
    check_locale(L, 2, lk_for_text, &locale);
    int type = check_option(L, 3, types, 0);
    int width = check_option(L, 4, widths, 0);
    // The items up to the first nil. A short list is read in one pass, its
    // Lua strings converted into units on the C stack; a longer one is
    // measured first (a Lua string of n bytes needs at most n units), then
    // read again into one scratch block for the item pointers, their lengths
    // and the units of the Lua strings.
    constexpr size_t local_items = 16;
    constexpr int32_t local_units = 512;
    const UChar* local_pointers[local_items];
    int32_t local_lengths[local_items];
    UChar local_text[local_units];
    const UChar** items = local_pointers;
    int32_t* lengths = local_lengths;
    int32_t used = 0;
    bool local = true;
    size_t count = 0;
    // units_needed sums the bytes of the Lua strings and sizes the scratch block. total sums the
    // units of all items and feeds the guess for the output size.
    uint64_t units_needed = 0, total = 0;
    bool any_ustring = false;
    for (;; ++count) {
        // The limit keeps count + 1 within an int for lua_rawgeti.
        if (count >= static_cast<size_t>(INT32_MAX / 8)) luaL_argerror(L, 1, "too many items");
        lua_rawgeti(L, 1, static_cast<int>(count + 1));
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            break;
        }
        // The 17th item ends the use of the local arrays, but the loop goes on: the remaining
        // items must still be type-checked and measured.
        if (count >= local_items) local = false;
        int t = lua_type(L, -1);
        if (t == LUA_TUSERDATA && has_type(L, -1, ustring_mt)) {
            any_ustring = true;
            if (local) {
                items[count] = ustring_units(L, -1);  // kept alive by the table
                lengths[count] = ustring_length(L, -1);
            }
        } else if (t == LUA_TSTRING || t == LUA_TNUMBER) {
            size_t n;
            const char* s = lua_tolstring(L, -1, &n);  // a number is made a string, as below
            units_needed += n;
            // Comparing bytes with free units is sufficient, because UTF-8 text takes at most one
            // UTF-16 unit per byte.
            if (local && n <= static_cast<size_t>(local_units - used)) {
                // ASCII is widened here; other text goes through ICU.
                UChar* out = local_text + used;
                size_t i = 0;
                while (i < n && static_cast<unsigned char>(s[i]) < 0x80) {
                    out[i] = static_cast<UChar>(s[i]);
                    ++i;
                }
                int32_t m = static_cast<int32_t>(n);
                // The first non-ASCII byte makes ICU convert the string again from its start, over
                // the part already widened. A two-byte "é" has n = 2 but ends with m = 1, so used
                // advances by m.
                if (i < n) {
                    UErrorCode st = U_ZERO_ERROR;
                    u_strFromUTF8WithSub(out, local_units - used, &m, s, static_cast<int32_t>(n), 0xFFFD, nullptr,
                                         &st);
                    if (U_FAILURE(st)) m = 0;
                }
                items[count] = local_text + used;
                lengths[count] = m;
                used += m;
            } else {
                local = false;
            }
        } else {
            return luaL_argerror(L, 1, lua_pushfstring(L, "item %d: string or ustring expected, got %s",
                                                       static_cast<int>(count + 1), luaL_typename(L, -1)));
        }
        if (local) total += static_cast<uint64_t>(lengths[count]);
        lua_pop(L, 1);
    }
    int scratch = 0;
    if (!local) {
        // The block holds pointers, then lengths, then units, going from the strictest alignment
        // to the loosest. With 8-byte pointers, 20 items and 100 bytes of Lua strings take 20 * 12
        // + 200 = 440 bytes.
        uint64_t bytes = count * (sizeof(UChar*) + sizeof(int32_t)) + units_needed * sizeof(UChar);
        if (bytes > static_cast<uint64_t>(INT32_MAX)) luaL_error(L, "not enough memory");
        char* block = static_cast<char*>(push_scratch(L, static_cast<size_t>(bytes)));
        scratch = lua_gettop(L);
        items = reinterpret_cast<const UChar**>(block);
        lengths = reinterpret_cast<int32_t*>(block + count * sizeof(UChar*));
        UChar* units = reinterpret_cast<UChar*>(block + count * (sizeof(UChar*) + sizeof(int32_t)));
        // The first pass stopped adding to total once local became false, so it is summed afresh.
        total = 0;
        for (size_t i = 1; i <= count; ++i) {
            lua_rawgeti(L, 1, static_cast<int>(i));
            if (has_type(L, -1, ustring_mt)) {
                items[i - 1] = ustring_units(L, -1);
                lengths[i - 1] = ustring_length(L, -1);
            } else {
                size_t n;
                const char* s = lua_tolstring(L, -1, &n);
                UErrorCode st = U_ZERO_ERROR;
                int32_t m = 0;
                // Each string may use as many units as it has bytes, the same measure that
                // units_needed was summed from. The pointer then advances by m, which is no more
                // than that.
                u_strFromUTF8WithSub(units, static_cast<int32_t>(n), &m, s, static_cast<int32_t>(n), 0xFFFD, nullptr,
                                     &st);
                if (U_FAILURE(st)) m = 0;
                items[i - 1] = units;
                lengths[i - 1] = m;
                units += m;
            }
            total += static_cast<uint64_t>(lengths[i - 1]);
            lua_pop(L, 1);
        }
    }
    key k(kind_list);
    k.add_byte(static_cast<char>(type));
    k.add_byte(static_cast<char>(width));
    k.add_name(locale.icu, locale.icu_len);
    cache* c = the_cache(L);
    auto* f = static_cast<UListFormatter*>(find(c, k));
    if (!f) {
        if (!icu_has_room()) return soft_failure(L, U_MEMORY_ALLOCATION_ERROR);
        static const UListFormatterType icu_types[] = {ULISTFMT_TYPE_AND, ULISTFMT_TYPE_OR, ULISTFMT_TYPE_UNITS};
        static const UListFormatterWidth icu_widths[] = {ULISTFMT_WIDTH_WIDE, ULISTFMT_WIDTH_SHORT,
                                                         ULISTFMT_WIDTH_NARROW};
        UErrorCode status = U_ZERO_ERROR;
        f = ulistfmt_openForType(locale.icu, icu_types[type], icu_widths[width], &status);
        if (U_FAILURE(status)) {
            if (f) ulistfmt_close(f);
            return soft_failure(L, status);
        }
        store(c, k, f);
    }
    // Carries only the flag: one ustring among the items makes the whole result a ustring.
    text like{nullptr, nullptr, 0, any_ustring};
    // The first guess allows the items' own units plus 8 per item and 16 more for separators and
    // words. For "a", "b" and "c" that is 3 + 24 + 16 = 43 units, ample for "a, b, and c".
    UErrorCode status = guessed_call(
        L, total + 8 * count + 16,
        [&](UChar* dest, int32_t cap, UErrorCode* st) {
            return ulistfmt_format(f, items, lengths, static_cast<int32_t>(count), dest, cap, st);
        },
        [&](const UChar* u, int32_t len) { push_result(L, like, u, len); });
    if (U_FAILURE(status)) return soft_failure(L, status);
    // The scratch block lies below the result and can go only now, as items and lengths pointed
    // into it during formatting. Zero means none was taken, since stack indexes start at 1.
    if (scratch) lua_remove(L, scratch);
    return 1;
}

// relative(n, unit [, locale [, "long" | "short" | "narrow" [, "always" | "auto"]]])
int locale_relative(lua_State* L) {
    // Parallel to icu_units: the index from check_option selects the ICU unit, so both must change
    // together.
    static const char* const units[] = {"second", "minute", "hour", "day", "week", "month", "quarter", "year",
                                        nullptr};
    static const URelativeDateTimeUnit icu_units[] = {
        UDAT_REL_UNIT_SECOND, UDAT_REL_UNIT_MINUTE, UDAT_REL_UNIT_HOUR,    UDAT_REL_UNIT_DAY,
        UDAT_REL_UNIT_WEEK,   UDAT_REL_UNIT_MONTH,  UDAT_REL_UNIT_QUARTER, UDAT_REL_UNIT_YEAR,
    };
    static const char* const styles[] = {"long", "short", "narrow", nullptr};
    static const UDateRelativeDateTimeFormatterStyle icu_styles[] = {UDAT_STYLE_LONG, UDAT_STYLE_SHORT,
                                                                     UDAT_STYLE_NARROW};
    double n = luaL_checknumber(L, 1);
    if (lua_isnoneornil(L, 2)) check_any_text(L, 2, ustring_mt);  // raises: a unit is needed
    int unit = check_option(L, 2, units, 0);
    bool ustring_unit = has_type(L, 2, ustring_mt);
    name locale;
    check_locale(L, 3, lk_for_relative, &locale);
    int style = check_option(L, 4, styles, 0);
    static const char* const numerics[] = {"always", "auto", nullptr};
    bool words = check_option(L, 5, numerics, 0) == 1;
    // Unit and "always" or "auto" are left out of the key because they are passed with each format
    // call; one formatter per style and locale serves them all.
    key k(kind_relative);
    k.add_byte(static_cast<char>(style));
    k.add_name(locale.icu, locale.icu_len);
    cache* c = the_cache(L);
    auto* f = static_cast<URelativeDateTimeFormatter*>(find(c, k));
    if (!f) {
        if (!icu_has_room()) return soft_failure(L, U_MEMORY_ALLOCATION_ERROR);
        UErrorCode status = U_ZERO_ERROR;
        // The formatter gets a number format of its own (it adopts it).
        // Left to itself, ICU gives every relative formatter of a locale one
        // shared number format from its process-wide cache, so that the Lua
        // states of different threads would format through one object.
        UNumberFormat* digits = unum_open(UNUM_DECIMAL, nullptr, 0, locale.icu, nullptr, &status);
        if (U_FAILURE(status)) {
            if (digits) unum_close(digits);
            return soft_failure(L, status);
        }
        f = ureldatefmt_open(locale.icu, digits, icu_styles[style], UDISPCTX_CAPITALIZATION_NONE, &status);
        if (U_FAILURE(status)) {
            if (f) ureldatefmt_close(f);
            return soft_failure(L, status);
        }
        store(c, k, f);
    }
    // The result follows the type of the unit argument: a ustring unit gives a ustring.
    text like{nullptr, nullptr, 0, ustring_unit};
    UErrorCode status = sized_call<UChar>(
        L,
        [&](UChar* dest, int32_t cap, UErrorCode* st) {
            // "auto": ICU's words where it has them ("yesterday", "next week").
            return words ? ureldatefmt_format(f, n, icu_units[unit], dest, cap, st)
                         : ureldatefmt_formatNumeric(f, n, icu_units[unit], dest, cap, st);
        },
        [&](const UChar* u, int32_t len) { push_result(L, like, u, len); });
    if (U_FAILURE(status)) return soft_failure(L, status);
    return 1;
}

}  // namespace uw::loc
