// Pieces shared by the files of icu.locale: the formatter cache, the reading
// of names (locales, zones, options) and of numbers.
//
// Upvalues of every function: 1 the cache, 2 the ustring metatable, 3 the
// ustring pool, 4 the module's words.
#pragma once

#include "frame/frame.h"
#include "frame/locale_name.h"
#include "frame/text.h"

#include <unicode/unumberformatter.h>
#include <unicode/unumberrangeformatter.h>
#include <unicode/uformattedvalue.h>
#include <unicode/ufieldpositer.h>

#include <cstdint>

namespace uw::loc {

// The value of a number argument for ICU: a whole number that a double
// holds exactly (|n| <= 2^53, and every Lua integer) goes to ICU as an
// integer, so that it keeps every digit. NaN is given without its sign bit
// (0/0 has it set on x86, and ICU would print "-NaN").
struct number_arg {
    double d;
    int64_t i;
    bool whole;
};
number_arg check_number(lua_State* L, int arg);

inline const int cache_index = lua_upvalueindex(1);
inline const int ustring_mt = lua_upvalueindex(2);
inline const int ustring_pool = lua_upvalueindex(3);
// 4: the module's words (field names and values of its result tables) as
// Lua strings, by the ids of more.h, so that results push them without
// hashing a C string at every call.
inline const int words_index = lua_upvalueindex(4);

inline constexpr const char* cache_registry = "icu.locale cache";

// ---------------------------------------------------------------------------
// The formatter cache.
//
// ICU takes tens of microseconds to open a formatter and well under one to
// use it, so the opened formatters are kept, per Lua state, in one full
// userdata that every function of the module holds as its first upvalue. It
// has a fixed number of slots, each holding one ICU handle and the settings it
// was opened with (its key); when all are taken, the one used least recently
// is closed. Its __gc closes them all. Storing a handle never allocates, so a
// handle is owned by the cache from the moment ICU gives it.

enum kind : uint8_t {
    kind_none,
    kind_number,    // UNumberFormatter (skeleton, locale)
    kind_parse,     // UNumberFormat, decimal style (locale)
    kind_date,      // UDateFormat (pattern, locale, zone)
    kind_plural,    // UPluralRules (type, locale)
    kind_list,      // UListFormatter (type, locale)
    kind_relative,  // URelativeDateTimeFormatter (style, locale)
    // The kinds of more.h, closed by close_more.
    kind_message,   // message_entry (pattern, locale, zone)
    kind_interval,  // UDateIntervalFormat (skeleton, locale, zone)
    kind_range,     // range_entry (skeleton, locale)
    kind_duration,  // icu::MeasureFormat (style, locale)
    kind_names,     // ULocaleDisplayNames (locale)
    kind_facts,     // locale_facts (name)
    kind_calendar,  // UCalendar (zone)
    kind_zonename,  // UDateFormat (style, locale, zone)
    kind_zonelist,  // zone_list (region)
    kind_nameop,    // a name's maximized, minimized or canonical form (operation, name)
};

// Closes a handle of the kinds from kind_message on (more.cpp).
void close_more(uint8_t k, void* h);

inline constexpr int32_t key_capacity = 240;
inline constexpr int slot_count = 32;

// The settings of a formatter, made on the C stack: the kind, then each
// setting with a terminator or a type mark. Settings too long for a slot
// mark the key as such; its formatter is kept in the cache's one transient
// slot, which is replaced by the next such formatter.
struct key {
    char bytes[key_capacity];
    int32_t len = 0;
    bool too_long = false;

    explicit key(kind k) { add_byte(static_cast<char>(k)); }
    void add_byte(char b) {
        if (len >= key_capacity) {
            too_long = true;
            return;
        }
        bytes[len++] = b;
    }
    void add(const void* p, size_t n) {
        if (n > static_cast<size_t>(key_capacity - len)) {
            too_long = true;
            return;
        }
        std::memcpy(bytes + len, p, n);
        len += static_cast<int32_t>(n);
    }
    // A name, with its terminator.
    void add_name(const char* s, int32_t n) {
        add(s, static_cast<size_t>(n));
        add_byte('\0');
    }
    // A text: a mark of its type, its length, then its bytes or units (a
    // Lua string and a ustring of the same text are two keys).
    void add_text(const text& t) {
        add_byte(t.is_ustring() ? 'u' : 's');
        add(&t.len, sizeof t.len);
        if (t.is_ustring())
            add(t.units, static_cast<size_t>(t.len) * sizeof(UChar));
        else
            add(t.bytes, static_cast<size_t>(t.len));
    }
    // A hash of the bytes, eight at a time; never 0 (the mark of an empty slot).
    uint32_t hash() const {
        uint64_t h = static_cast<uint64_t>(len) * 0x9E3779B97F4A7C15u;
        int32_t i = 0;
        for (; i + 8 <= len; i += 8) {
            uint64_t w;
            std::memcpy(&w, bytes + i, 8);
            h = (h ^ w) * 0xFF51AFD7ED558CCDu;
            h ^= h >> 32;
        }
        uint64_t w = 0;
        std::memcpy(&w, bytes + i, static_cast<size_t>(len - i));
        h = (h ^ w) * 0xC4CEB9FE1A85EC53u;
        h ^= h >> 29;
        uint32_t r = static_cast<uint32_t>(h);
        return r ? r : 1;
    }
};

struct slot {
    void* handle;
    uint64_t stamp;  // the cache's count of stores when this handle came
    uint32_t used;   // the cache's clock at the last use
    int32_t len;
    uint8_t kind;
    char key[key_capacity];
};

// Calls in progress. A call holds the handles it found or stored until it
// returns, but any Lua allocation it makes meanwhile (a scratch block, a
// result string, a table) can run a collection step, and the step can run
// __gc metamethods that call the module with other settings. So every call
// that uses the cache is recorded (by call_scope) with the handles it holds
// ("pins"); the store closes no pinned handle, and puts a new one in a spare
// slot when every slot it could take is pinned, so that it may briefly hold
// more than slot_count handles.
//
// A call ended by a Lua error leaves its record behind. Records are kept in
// the order of the C stack (which grows downward on every supported target):
// a call that starts at a frame at or above a record's frame proves that
// record's call gone, and drops it. A record left above a later, deeper call
// only keeps its handles from being closed until a call as shallow comes.
inline constexpr int call_capacity = 16;  // finalizers do not nest: 2 suffice
inline constexpr int pins_per_call = 4;   // no function holds more than 2
inline constexpr int spare_count = call_capacity * pins_per_call + 1;

struct call_record {
    uintptr_t frame;
    int16_t pins[pins_per_call];  // slot ids (see slot_id)
    int32_t count;
};

// A slot a handle goes to when every one it could take is pinned: never
// found again, closed when the spare is taken next or with the cache.
struct spare {
    void* handle;
    uint8_t kind;
};

struct cache {
    uint32_t hashes[slot_count];  // of the slots' keys (0 for an empty slot), scanned first
    int last;                     // the slot found last
    slot slots[slot_count];
    slot transient;
    // The categories plural rules gave for the whole numbers 0 to 255, per
    // slot: 0 not asked yet, else 1 + the index in plural_words.
    uint8_t plural_memo[slot_count][256];
    locale_memo names;  // the locale names resolved last
    uint32_t clock;
    bool closed;
    int memo_slot;  // the slot of the handle find or store gave last, or -1 (not a memo'd slot)
    uint64_t stores;
    // plural of a decimal text: the number formatter used last, for the
    // plural rules and fraction digits it was used with (slots and stamps).
    struct {
        int rules_slot, number_slot;
        uint64_t rules_stamp, number_stamp;
        int32_t fraction;
    } decimal_memo;
    int calls_in_progress;
    call_record calls[call_capacity];
    spare spares[spare_count];
    // The result objects of the number and number range formatters, one per
    // level of calls in progress (a nested call must not write over the
    // result the outer one is still reading).
    UFormattedNumber* number_results[call_capacity];
    UFormattedNumberRange* range_results[call_capacity];
    // The same for the readers of field positions (parts).
    UConstrainedFieldPosition* positions[call_capacity];
    UFieldPositionIterator* field_iterators[call_capacity];
};

// Pushes a new, empty cache with its metatable (made on first use).
cache* push_cache(lua_State* L);

inline cache* the_cache(lua_State* L) { return static_cast<cache*>(lua_touserdata(L, cache_index)); }

// The handle opened for these settings, or null.
void* find(cache* c, const key& k);

// Hands `handle`, opened for the settings k, to the cache, which closes it
// when it leaves. Never raises.
void store(cache* c, const key& k, void* handle);

// The stamp of slot i (see slot::stamp), and the handle of slot i if it
// still has that stamp (then used and pinned as by find), else null.
inline uint64_t slot_stamp(const cache* c, int i) { return c->slots[i].stamp; }
void* find_stamped(cache* c, int i, uint64_t stamp);

// The slot of the handle find() or store() gave last, for the memo of the
// plural categories; -1 when it is not one of the slots (a key too long, or
// a spare).
inline int last_slot(const cache* c) { return c->memo_slot; }

// The result object of the number formatters for the current call (opened
// on first use), or null with the status set.
UFormattedNumber* number_result(cache* c, UErrorCode* status);
UFormattedNumberRange* range_result(cache* c, UErrorCode* status);
// A constrained field position (reset) and a field position iterator of the
// current call, or null with the status set.
UConstrainedFieldPosition* field_position(cache* c, UErrorCode* status);
UFieldPositionIterator* field_iterator(cache* c, UErrorCode* status);

// Records a call in progress (see call_record): `frame` is the address of
// the frame of the function that the call runs in. Returns the token for
// end_call. Never raises.
int begin_call(cache* c, uintptr_t frame);
// Ends the call of the token (and any left above it by an error).
inline void end_call(cache* c, int token) {
    if (token >= 0 && token < c->calls_in_progress) c->calls_in_progress = token;
}

// The Lua function f run as a recorded call: every function of the module is
// registered through it, so that the handles a call finds or stores stay
// open until it returns.
template <lua_CFunction f>
int call_scope(lua_State* L) {
    cache* c = the_cache(L);
    int token = begin_call(c, reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
    int results = f(L);
    end_call(c, token);
    return results;
}

// ---------------------------------------------------------------------------
// Names: locale names and tags, zone names, option words. They are short
// ASCII texts given as a Lua string or a ustring.

inline constexpr int32_t name_capacity = 256;

struct name {
    const char* s;  // NUL-terminated: a Lua string's bytes, or buf
    int32_t len;
    bool ustring;
    char buf[name_capacity];
    // For a locale (check_locale): the name to open ICU's services with.
    char icu[locale_capacity];
    int32_t icu_len;
};

// Reads argument arg (string or ustring; anything else raises the argument
// error of check_any_text) into n, which refers to the argument's bytes while
// it is on the stack. False when the text is 256 bytes or longer or holds
// anything but printable ASCII.
bool read_name(lua_State* L, int arg, name* n);

// A locale argument: ICU's default locale when none or nil. Raises the
// argument error "invalid locale name" for text read_name refuses and for
// names that are not well formed. Sets n->icu to the name resolved by the
// frame's resolve_locale for the keywords the service reads (lk_for_numbers,
// lk_for_dates, ...): the formatters are opened and kept for that name, so
// that the names ICU sees are a fixed set however many distinct names arrive.
void check_locale(lua_State* L, int arg, uint32_t keywords, name* n);

// An option word among `words` (ended by null) at arg, or def when none or
// nil; any other text raises the argument error "invalid option '<word>'".
int check_option(lua_State* L, int arg, const char* const words[], int def);

// Pushes the n units at u in the type of `like` (see push_text), converting
// short results to UTF-8 on the C stack.
void push_result(lua_State* L, const text& like, const UChar* u, int32_t n);

// Pushes a number result: an integer where the value is a whole number that
// the Lua version holds as one.
void push_number(lua_State* L, double v);

}  // namespace uw::loc
