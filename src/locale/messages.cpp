// icu.locale.message: ICU's MessageFormat with named arguments from a table.
#include "locale/more.h"

#include <unicode/datefmt.h>
#include <unicode/fmtable.h>
#include <unicode/messagepattern.h>
#include <unicode/msgfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

namespace uw::loc {

namespace {

// Messages with more distinct arguments are refused: ICU looks each
// placeholder's argument up among all of them.
constexpr int32_t max_arguments = 256;
// Nor more arguments with a type (number, date, time, spellout, ...): ICU
// keeps a formatter for each of them, tens of kilobytes for a date.
constexpr int32_t max_formatted = 32;
// Nor does a message nest deeper than this (ICU parses and formats nested
// messages recursively).
constexpr int32_t max_depth = 64;

enum use : uint8_t {
    use_any,     // {x}: a number is written as a number, a text as it is
    use_number,  // number, plural, selectordinal, choice, spellout, ...
    use_date,    // date, time: Unix seconds
    use_text,    // select: numbers and booleans are taken as their Lua text
};

// One distinct argument of a message: its name (UTF-8, in the entry's
// names) or number (-1 when named), and how the pattern uses it.
struct message_arg {
    int32_t name_at;
    int32_t name_len;
    int32_t number;
    uint8_t use;
};

// With a zone, each date or time argument of the pattern (at any depth) is
// written by a date format of the entry's in that zone: the message is
// opened on the pattern with such arguments replaced by placeholders, whose
// values are the written dates.
struct date_slot {
    icu::DateFormat* format;
    int32_t arg;  // the index of the argument in args
};

struct message_entry {
    icu::MessageFormat* format;
    icu::UnicodeString* names_u;  // the argument names, as format() takes them, then the placeholders'
    date_slot* dates;
    int32_t n_dates;
    int32_t count;
    message_arg* args;
    char* names;
};

}  // namespace

void close_message(void* h) {
    auto* e = static_cast<message_entry*>(h);
    delete e->format;
    delete[] e->names_u;
    for (int32_t i = 0; i < e->n_dates; ++i) delete e->dates[i].format;
    std::free(e->dates);
    std::free(e);
}

namespace {

// The deepest nesting of braces outside quoted text (ICU's apostrophe rules:
// "'" quotes from a following brace, "#" or "|" to the next "'"; "''" is an
// apostrophe). At least the nesting ICU would parse.
int32_t brace_depth(const UChar* u, int32_t n) {
    int32_t depth = 0, deepest = 0;
    for (int32_t i = 0; i < n; ++i) {
        UChar c = u[i];
        if (c == '\'') {
            if (i + 1 < n && u[i + 1] == '\'') {
                ++i;
            } else if (i + 1 < n && (u[i + 1] == '{' || u[i + 1] == '}' || u[i + 1] == '#' || u[i + 1] == '|')) {
                ++i;
                while (i + 1 < n && u[i + 1] != '\'') ++i;
                ++i;
            }
        } else if (c == '{') {
            if (++depth > deepest) deepest = depth;
        } else if (c == '}') {
            if (depth > 0) --depth;
        }
    }
    return deepest;
}

// The name of the k-th date placeholder: U+FDD0 (a noncharacter, which no
// message of text holds) and k.
icu::UnicodeString placeholder(int32_t k) {
    icu::UnicodeString name(static_cast<UChar>(0xFDD0));
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", static_cast<int>(k));
    return name.append(icu::UnicodeString(digits, -1, US_INV));
}

// The date format of a date or time argument, as MessageFormat makes it: a
// style ("short", ..., "full"; none for medium), a skeleton after "::", or a
// date pattern.
icu::DateFormat* argument_date_format(const icu::UnicodeString& style, bool date, const icu::Locale& locale,
                                      UErrorCode& status) {
    int32_t i = 0;
    while (i < style.length() && u_isUWhiteSpace(style.charAt(i))) ++i;
    if (style.compare(i, 2, u"::", 0, 2) == 0)
        return icu::DateFormat::createInstanceForSkeleton(style.tempSubString(i + 2), locale, status);
    icu::UnicodeString word(style);
    word.trim().toLower("");
    static const char16_t* const words[] = {u"", u"short", u"medium", u"long", u"full"};
    static const icu::DateFormat::EStyle styles[] = {icu::DateFormat::kDefault, icu::DateFormat::kShort,
                                                     icu::DateFormat::kMedium, icu::DateFormat::kLong,
                                                     icu::DateFormat::kFull};
    int known = -1;
    for (int k = 0; k < 5 && known < 0; ++k)
        if (word == words[k]) known = k;
    icu::DateFormat::EStyle chosen = known >= 0 ? styles[known] : icu::DateFormat::kDefault;
    icu::DateFormat* f = date ? icu::DateFormat::createDateInstance(chosen, locale)
                              : icu::DateFormat::createTimeInstance(chosen, locale);
    if (!f) {
        status = U_MEMORY_ALLOCATION_ERROR;
        return nullptr;
    }
    if (known < 0 && f->getDynamicClassID() == icu::SimpleDateFormat::getStaticClassID())
        static_cast<icu::SimpleDateFormat*>(f)->applyPattern(style);
    return f;
}

// Gives e date formats in the zone for its date and time arguments, and
// opens its message format again on the pattern with those replaced by
// placeholders. Distinct date arguments (argument and style) are limited.
void zone_dates(message_entry* e, const icu::MessagePattern& mp, const icu::UnicodeString& pattern,
                const char* locale, const zone_name& zone, UParseError& pe, UErrorCode* status, bool* limited) {
    constexpr int32_t max_dates = 64;
    int32_t parts = mp.countParts();
    icu::UnicodeString rewritten;
    int32_t last = 0;
    icu::Locale loc(locale);
    icu::UnicodeString zone_id(zone.units, zone.n.len);
    for (int32_t i = 0; i + 2 < parts && U_SUCCESS(*status); ++i) {
        const icu::MessagePattern::Part& p = mp.getPart(i);
        if (p.getType() != UMSGPAT_PART_TYPE_ARG_START || p.getArgType() != UMSGPAT_ARG_TYPE_SIMPLE) continue;
        const icu::MessagePattern::Part& id = mp.getPart(i + 1);
        icu::UnicodeString type = mp.getSubstring(mp.getPart(i + 2));
        type.trim().toLower("");
        if (type != u"date" && type != u"time") continue;
        icu::UnicodeString style;
        if (i + 3 < parts && mp.getPart(i + 3).getType() == UMSGPAT_PART_TYPE_ARG_STYLE)
            style = mp.getSubstring(mp.getPart(i + 3));
        // The argument among e's.
        int32_t number = id.getType() == UMSGPAT_PART_TYPE_ARG_NUMBER ? id.getValue() : -1;
        icu::UnicodeString name = mp.getSubstring(id);
        int32_t arg = -1;
        for (int32_t j = 0; j < e->count && arg < 0; ++j) {
            const message_arg& a = e->args[j];
            if (a.number != number) continue;
            if (number >= 0 ||
                name == icu::UnicodeString::fromUTF8(icu::StringPiece(e->names + a.name_at, a.name_len)))
                arg = j;
        }
        if (arg < 0) continue;
        if (!e->dates) {
            e->dates = static_cast<date_slot*>(std::malloc(sizeof(date_slot) * max_dates));
            if (!e->dates) {
                *status = U_MEMORY_ALLOCATION_ERROR;
                return;
            }
        }
        if (e->n_dates == max_dates) {
            *status = U_ILLEGAL_ARGUMENT_ERROR;
            *limited = true;
            return;
        }
        icu::DateFormat* f = argument_date_format(style, type == u"date", loc, *status);
        if (U_FAILURE(*status)) {
            delete f;
            return;
        }
        icu::TimeZone* tz = icu::TimeZone::createTimeZone(zone_id);
        if (tz) f->adoptTimeZone(tz);
        e->dates[e->n_dates++] = date_slot{f, arg};
        int32_t limit = mp.getPart(mp.getLimitPartIndex(i)).getLimit();
        rewritten.append(pattern, last, p.getIndex() - last);
        rewritten.append(u'{').append(placeholder(e->n_dates - 1)).append(u'}');
        last = limit;
        i = mp.getLimitPartIndex(i);
    }
    if (U_FAILURE(*status) || e->n_dates == 0) return;
    rewritten.append(pattern, last, pattern.length() - last);
    delete e->format;
    e->format = new icu::MessageFormat(rewritten, loc, pe, *status);
    if (!e->format && U_SUCCESS(*status)) *status = U_MEMORY_ALLOCATION_ERROR;
}

// Opens the message format of a pattern and lists its arguments. On a parse
// failure *offset is the 0-based offset ICU gives.
message_entry* open_message(const UChar* u, int32_t n, const char* locale, const zone_name* zone,
                            UErrorCode* status, int32_t* offset) {
    *offset = -1;
    if (brace_depth(u, n) > max_depth) {
        *status = U_PATTERN_SYNTAX_ERROR;
        return nullptr;
    }
    icu::UnicodeString pattern(u, n);
    UParseError pe{};
    icu::MessagePattern mp(pattern, &pe, *status);
    if (U_FAILURE(*status)) {
        *offset = pe.offset;
        return nullptr;
    }
    // The arguments, first as parts of mp, then with their names copied.
    int32_t parts = mp.countParts();
    message_arg args[max_arguments];
    int32_t count = 0, names_len = 0, formatted = 0;
    for (int32_t i = 0; i + 1 < parts; ++i) {
        const icu::MessagePattern::Part& p = mp.getPart(i);
        if (p.getType() != UMSGPAT_PART_TYPE_ARG_START) continue;
        const icu::MessagePattern::Part& id = mp.getPart(i + 1);
        uint8_t how = use_any;
        switch (p.getArgType()) {
            case UMSGPAT_ARG_TYPE_PLURAL:
            case UMSGPAT_ARG_TYPE_SELECTORDINAL:
            case UMSGPAT_ARG_TYPE_CHOICE: how = use_number; break;
            case UMSGPAT_ARG_TYPE_SELECT: how = use_text; break;
            case UMSGPAT_ARG_TYPE_SIMPLE:
                if (++formatted > max_formatted) {
                    *status = U_ILLEGAL_ARGUMENT_ERROR;
                    return nullptr;
                }
                if (i + 2 < parts && mp.getPart(i + 2).getType() == UMSGPAT_PART_TYPE_ARG_TYPE) {
                    icu::UnicodeString type = mp.getSubstring(mp.getPart(i + 2));
                    type.trim().toLower("");
                    how = (type == u"date" || type == u"time") ? use_date : use_number;
                }
                break;
            default: break;
        }
        int32_t number = id.getType() == UMSGPAT_PART_TYPE_ARG_NUMBER ? id.getValue() : -1;
        int32_t found = -1;
        for (int32_t j = 0; j < count && found < 0; ++j) {
            if (args[j].number != number) continue;
            if (number >= 0 ||
                pattern.compare(id.getIndex(), id.getLength(), pattern, mp.getPart(args[j].name_at).getIndex(),
                                mp.getPart(args[j].name_at).getLength()) == 0)
                found = j;
        }
        if (found >= 0) {
            if (args[found].use == use_any) args[found].use = how;
            continue;
        }
        if (count == max_arguments) {
            *status = U_ILLEGAL_ARGUMENT_ERROR;
            return nullptr;
        }
        // name_at holds the part index for now.
        args[count] = message_arg{i + 1, 0, number, how};
        if (number < 0) names_len += 3 * id.getLength() + 1;
        ++count;
    }
    size_t bytes = sizeof(message_entry) + sizeof(message_arg) * static_cast<size_t>(count) +
                   static_cast<size_t>(names_len) + 1;
    auto* e = static_cast<message_entry*>(std::malloc(bytes));
    if (!e) {
        *status = U_MEMORY_ALLOCATION_ERROR;
        return nullptr;
    }
    e->count = count;
    e->format = nullptr;
    e->names_u = nullptr;
    e->dates = nullptr;
    e->n_dates = 0;
    e->args = reinterpret_cast<message_arg*>(e + 1);
    e->names = reinterpret_cast<char*>(e->args + count);
    int32_t at = 0;
    for (int32_t j = 0; j < count; ++j) {
        e->args[j] = args[j];
        const icu::MessagePattern::Part& id = mp.getPart(args[j].name_at);
        e->args[j].name_at = at;
        e->args[j].name_len = 0;
        if (args[j].number >= 0) continue;
        int32_t len = 0;
        UErrorCode st = U_ZERO_ERROR;
        u_strToUTF8WithSub(e->names + at, names_len - at, &len, pattern.getBuffer() + id.getIndex(), id.getLength(),
                           0xFFFD, nullptr, &st);
        e->args[j].name_len = len;
        at += len + 1;
        e->names[at - 1] = '\0';
    }
    e->format = new icu::MessageFormat(pattern, icu::Locale(locale), pe, *status);
    if (!e->format && U_SUCCESS(*status)) *status = U_MEMORY_ALLOCATION_ERROR;
    bool limited = false;
    if (U_SUCCESS(*status) && zone) zone_dates(e, mp, pattern, locale, *zone, pe, status, &limited);
    if (U_SUCCESS(*status)) {
        e->names_u = new icu::UnicodeString[count + e->n_dates > 0 ? count + e->n_dates : 1];
        if (!e->names_u) *status = U_MEMORY_ALLOCATION_ERROR;
    }
    for (int32_t j = 0; U_SUCCESS(*status) && j < count; ++j) {
        const message_arg& a = e->args[j];
        if (a.number >= 0) {
            char digits[16];
            std::snprintf(digits, sizeof digits, "%d", static_cast<int>(a.number));
            e->names_u[j] = icu::UnicodeString(digits, -1, US_INV);
        } else {
            e->names_u[j] = icu::UnicodeString::fromUTF8(icu::StringPiece(e->names + a.name_at, a.name_len));
        }
    }
    for (int32_t k = 0; U_SUCCESS(*status) && k < e->n_dates; ++k) e->names_u[count + k] = placeholder(k);
    if (U_FAILURE(*status)) {
        if (!limited) *offset = pe.offset;
        close_message(e);
        return nullptr;
    }
    return e;
}

// The value of one argument, read from the table before ICU is called.
struct arg_value {
    enum : uint8_t { v_double, v_int, v_decimal, v_utf8, v_units, v_date } type;
    double d;
    int64_t i;
    const char* bytes;
    const UChar* units;
    int32_t len;
    char digits[32];
};

// True when the len bytes at s are a decimal number ("-12", "1.50", "2e3").
bool is_decimal(const char* s, size_t len) {
    size_t i = 0, digits = 0;
    if (i < len && (s[i] == '-' || s[i] == '+')) ++i;
    while (i < len && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < len && s[i] == '.') {
        ++i;
        while (i < len && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < len && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < len && (s[i] == '-' || s[i] == '+')) ++i;
        size_t e = 0;
        while (i < len && s[i] >= '0' && s[i] <= '9') ++i, ++e;
        if (e == 0) return false;
    }
    return i == len;
}

[[noreturn]] void bad_argument(lua_State* L, const message_entry* e, const message_arg& a, const char* what) {
    if (a.number >= 0)
        lua_pushfstring(L, "argument '%d': %s", static_cast<int>(a.number), what);
    else
        lua_pushfstring(L, "argument '%s': %s", e->names + a.name_at, what);
    luaL_argerror(L, 2, lua_tostring(L, -1));
    std::abort();  // not reached
}

// Reads the arguments of e from the table at 2 into v. Texts that must be
// converted are pushed on the stack, which keeps them until the call ends.
void read_arguments(lua_State* L, const message_entry* e, arg_value* v) {
    for (int32_t j = 0; j < e->count; ++j) {
        const message_arg& a = e->args[j];
        if (a.number >= 0) {
            lua_rawgeti(L, 2, a.number);
        } else {
            lua_pushlstring(L, e->names + a.name_at, static_cast<size_t>(a.name_len));
            lua_rawget(L, 2);
        }
        arg_value& x = v[j];
        int t = lua_type(L, -1);
        if (t == LUA_TNIL) {
            if (a.number >= 0)
                lua_pushfstring(L, "missing argument '%d'", static_cast<int>(a.number));
            else
                lua_pushfstring(L, "missing argument '%s'", e->names + a.name_at);
            luaL_argerror(L, 2, lua_tostring(L, -1));
        }
        if (t == LUA_TNUMBER) {
            if (a.use == use_date) {
                double s = lua_tonumber(L, -1);
                if (!(s >= -8.64e12 && s <= 8.64e12)) bad_argument(L, e, a, "time out of range");
                x.type = arg_value::v_date;
                x.d = s * 1000.0;
            } else {
#if LUA_VERSION_NUM >= 503
                bool integer = lua_isinteger(L, -1);
#else
                bool integer = false;
#endif
                if (integer) {
                    x.type = arg_value::v_int;
                    x.i = static_cast<int64_t>(lua_tointeger(L, -1));
                } else {
                    x.type = arg_value::v_double;
                    x.d = lua_tonumber(L, -1);
                    // 0/0 has its sign bit set on x86; ICU would write "-NaN".
                    if (std::isnan(x.d)) x.d = std::numeric_limits<double>::quiet_NaN();
                }
                if (a.use == use_text) {
                    // A select takes the number's Lua text.
                    if (integer)
                        std::snprintf(x.digits, sizeof x.digits, "%lld", static_cast<long long>(x.i));
                    else
                        std::snprintf(x.digits, sizeof x.digits, "%.14g", x.d);
                    x.type = arg_value::v_utf8;
                    x.bytes = x.digits;
                    x.len = static_cast<int32_t>(std::strlen(x.digits));
                }
            }
        } else if (t == LUA_TBOOLEAN && a.use != use_number && a.use != use_date) {
            x.type = arg_value::v_utf8;
            x.bytes = lua_toboolean(L, -1) ? "true" : "false";
            x.len = static_cast<int32_t>(std::strlen(x.bytes));
        } else if (t == LUA_TSTRING || has_type(L, -1, ustring_mt)) {
            if (a.use == use_date) bad_argument(L, e, a, "time expected");
            if (t != LUA_TSTRING) {
                x.units = ustring_units(L, -1);
                x.len = ustring_length(L, -1);
                x.type = arg_value::v_units;
                if (a.use == use_number) {
                    push_utf8(L, x.units, x.len);
                    lua_replace(L, -2);
                    t = LUA_TSTRING;
                }
            }
            if (t == LUA_TSTRING) {
                size_t len;
                x.bytes = lua_tolstring(L, -1, &len);
                if (len > static_cast<size_t>(INT32_MAX)) bad_argument(L, e, a, "string too long");
                x.len = static_cast<int32_t>(len);
                x.type = arg_value::v_utf8;
                if (a.use == use_number) {
                    if (!is_decimal(x.bytes, len)) bad_argument(L, e, a, "number expected, got string");
                    x.type = arg_value::v_decimal;
                }
            }
        } else {
            const char* want = a.use == use_date ? "time expected, got %s"
                               : a.use == use_number ? "number expected, got %s"
                                                     : "number or text expected, got %s";
            lua_pushfstring(L, want, luaL_typename(L, -1));
            bad_argument(L, e, a, lua_tostring(L, -1));
        }
        // The value stays on the stack (converted texts must; the others
        // are kept by the table, so they could go, but one rule is simpler).
    }
}

// The Formattables of one call: on the C stack for up to 16 arguments,
// constructed in place for the arguments there are.
struct values_owner {
    alignas(icu::Formattable) unsigned char local[16 * sizeof(icu::Formattable)];
    icu::Formattable* values = nullptr;
    int32_t made = 0;
    bool heap = false;

    bool make(int32_t n) {
        if (n > 16) {
            values = new icu::Formattable[n];
            heap = true;
            made = values ? n : 0;
            return values != nullptr;
        }
        values = reinterpret_cast<icu::Formattable*>(local);
        for (; made < n; ++made) new (values + made) icu::Formattable();
        return true;
    }
    ~values_owner() {
        if (heap) {
            delete[] values;
            return;
        }
        for (int32_t i = 0; i < made; ++i) values[i].~Formattable();
    }
};

// Formats e with the values v into out.
void format_message(const message_entry* e, const arg_value* v, icu::UnicodeString& out, UErrorCode& status) {
    int32_t n = e->count;
    values_owner owner;
    if (!owner.make(n + e->n_dates)) {
        status = U_MEMORY_ALLOCATION_ERROR;
        return;
    }
    icu::Formattable* values = owner.values;
    for (int32_t j = 0; j < n && U_SUCCESS(status); ++j) {
        const arg_value& x = v[j];
        switch (x.type) {
            case arg_value::v_double: values[j].setDouble(x.d); break;
            case arg_value::v_int: values[j].setInt64(x.i); break;
            case arg_value::v_date: values[j].setDate(x.d); break;
            case arg_value::v_decimal: values[j].setDecimalNumber(icu::StringPiece(x.bytes, x.len), status); break;
            case arg_value::v_utf8:
                values[j].setString(icu::UnicodeString::fromUTF8(icu::StringPiece(x.bytes, x.len)));
                break;
            case arg_value::v_units: values[j].setString(icu::UnicodeString(false, x.units, x.len)); break;
        }
    }
    for (int32_t k = 0; k < e->n_dates && U_SUCCESS(status); ++k) {
        const arg_value& x = v[e->dates[k].arg];
        if (x.type != arg_value::v_date) {
            status = U_ILLEGAL_ARGUMENT_ERROR;
            break;
        }
        icu::UnicodeString written;
        e->dates[k].format->format(x.d, written);
        values[n + k].setString(written);
    }
    if (U_FAILURE(status)) return;
    e->format->format(e->names_u, values, n + e->n_dates, out, status);
}

}  // namespace

// message(pattern, args [, locale [, zone]])
int locale_message(lua_State* L) {
    text pattern = check_any_text(L, 1, ustring_mt);
    luaL_checktype(L, 2, LUA_TTABLE);
    name locale;
    locale_arg(L, 3, lk_for_numbers | lk_for_dates, &locale);
    zone_name zone;
    bool has_zone = check_zone(L, 4, &zone);
    key k(kind_message);
    k.add_name(locale.icu, locale.icu_len);
    add_zone(&k, has_zone, zone);
    k.add_text(pattern);
    cache* c = the_cache(L);
    auto* e = static_cast<message_entry*>(find(c, k));
    if (!e) {
        int32_t len;
        const UChar* units = push_units_of(L, pattern, &len);
        const char* icu = locale_icu(locale);
        UErrorCode status = U_ZERO_ERROR;
        int32_t offset = -1;
        e = open_message(units, len, icu, has_zone ? &zone : nullptr, &status, &offset);
        lua_pop(L, 1);
        if (!e) {
            lua_pushnil(L);
            lua_pushstring(L, u_errorName(status));
            if (offset < 0) return 2;
            lua_pushinteger(L, static_cast<lua_Integer>(offset) + 1);
            return 3;
        }
        store(c, k, e);
    }
    luaL_checkstack(L, e->count + 8, "too many arguments");
    arg_value local[16];
    arg_value* values = local;
    if (e->count > 16) values = static_cast<arg_value*>(push_scratch(L, sizeof(arg_value) * e->count));
    // The entry stays in the cache while the arguments are read: reading
    // them runs no code of the module.
    read_arguments(L, e, values);
    UErrorCode status = string_call(
        L, [&](icu::UnicodeString& out, UErrorCode& st) { format_message(e, values, out, st); },
        [&](const UChar* u, int32_t len) { push_result(L, pattern, u, len); });
    if (U_FAILURE(status)) return soft_failure(L, status);
    return 1;
}

}  // namespace uw::loc
