// The pattern matcher: Lua-style patterns matched code point by code point.
//
// One algorithm, written over two cursors (cursor.h): P reads the pattern, S
// the subject. Every position the matcher keeps (capture bounds, match start
// and end, backtracking points) is a cursor state; the caller's Text policy
// turns a pair of subject states into the caller's string type:
//
//   Text::push(ms, from, to)   pushes the subject text between two states
//   Text::add(ms, from, to)    appends it to ms.buffer
//
// An attempt that reaches a faulty part of the pattern stops there: the
// matcher records the message and returns failure through every level without
// trying anything else, and the driver raises it with luaL_error. So errors
// leave from the driver's frame, never from deep in the recursion. Nothing
// here owns memory or has a destructor.
#pragma once

#include "frame/frame.h"
#include "pattern/cursor.h"

#include <unicode/uchar.h>

#include <cctype>

namespace uw::pattern {

inline constexpr int max_captures = 32;
// C stack the recursive matcher may take below the driver's frame before
// "pattern too complex": with the frames of a Lua call around it, the deepest
// accepted pattern fits a thread stack of 128 KB (the default of musl's
// threads), and it is still far beyond what written patterns reach.
// Sanitizers make every frame several times larger; the budget grows with them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define UW_PATTERN_STACK_SCALE 4
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define UW_PATTERN_STACK_SCALE 4
#endif
#endif
#ifndef UW_PATTERN_STACK_SCALE
#define UW_PATTERN_STACK_SCALE 1
#endif
inline constexpr uintptr_t stack_budget = 48 * 1024 * UW_PATTERN_STACK_SCALE;
// Pattern items matched between two looks at the state's hooks (hook_watch).
inline constexpr int32_t steps_per_watch = 4096;

inline constexpr const char* interrupted_message = "interrupted";
inline constexpr const char* too_complex_message = "pattern too complex";

// Steps kept out of the recursive frames, so that each level of the
// recursion takes little C stack.
#define UW_OUTLINE __attribute__((noinline))

enum capture_kind : int32_t { cap_closed = 0, cap_open = -1, cap_position = -2 };

template <class SC>
struct pattern_state {
    using sstate = typename SC::state;
    struct slot {
        sstate start;
        sstate end;
        int32_t kind;
    };
    int32_t level = 0;  // capture slots in use
    lua_State* L = nullptr;
    luaL_Buffer* buffer = nullptr;  // gsub's result
    const void* subject = nullptr;  // read only by the Text policy
    sstate match_end{};
    sstate match_start{};
    int32_t ticks = steps_per_watch;  // steps left before the next look at the hooks
    uintptr_t stack_limit = 0;        // lowest frame address the recursion may reach
    hook_watch watch{};
    // The error met by the current attempt: a message, or a format with one
    // %s for the ICU error name of `error_status`.
    const char* error = nullptr;
    UErrorCode error_status = U_ZERO_ERROR;
    slot capture[max_captures];
};

[[noreturn]] inline void raise(lua_State* L, const char* msg) {
    luaL_error(L, "%s", msg);
    for (;;) {}
}
[[noreturn]] inline void raise_status(lua_State* L, const char* fmt, UErrorCode status) {
    luaL_error(L, fmt, u_errorName(status));
    for (;;) {}
}

// Raises the error recorded in ms.
template <class MS>
[[noreturn]] void raise_recorded(MS& ms) {
    if (ms.error == interrupted_message) raise_interrupted(ms.L);
    if (U_FAILURE(ms.error_status)) raise_status(ms.L, ms.error, ms.error_status);
    raise(ms.L, ms.error);
}

inline int32_t ascii_lower(int32_t c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// The runtime library's classification in the current locale. glibc's table
// is read directly (its address is a per-thread constant) so that the tests
// inline; elsewhere the functions are called.
#if defined(__GLIBC__)
inline bool ctype_is(int c, unsigned short mask) { return ((*__ctype_b_loc())[c] & mask) != 0; }
#define UW_CTYPE(fn, mask) ctype_is(c, mask)
#else
#define UW_CTYPE(fn, mask) (fn(c) != 0)
#endif

// %x: the runtime library's classification of code points 0 to 255 (none above
// belongs to a plain class, nor does the end marker -1).
inline bool plain_class(int32_t letter, int32_t c) {
    const bool byte = c >= 0 && c <= 255;
    bool res;
    switch (ascii_lower(letter)) {
        case 'a': res = byte && UW_CTYPE(isalpha, _ISalpha); break;
        case 'c': res = byte && UW_CTYPE(iscntrl, _IScntrl); break;
        case 'd': res = byte && UW_CTYPE(isdigit, _ISdigit); break;
        case 'l': res = byte && UW_CTYPE(islower, _ISlower); break;
        case 'p': res = byte && UW_CTYPE(ispunct, _ISpunct); break;
        case 's': res = byte && UW_CTYPE(isspace, _ISspace); break;
        case 'u': res = byte && UW_CTYPE(isupper, _ISupper); break;
        case 'w': res = byte && UW_CTYPE(isalnum, _ISalnum); break;
        case 'x': res = byte && UW_CTYPE(isxdigit, _ISxdigit); break;
        case 'z': res = c == 0; break;
        default: return letter == c;
    }
    return (letter >= 'A' && letter <= 'Z') ? !res : res;
}
#undef UW_CTYPE

// %!x: ICU's character properties.
inline bool unicode_class(int32_t letter, int32_t c) {
    const bool cp = c >= 0;
    bool res;
    switch (ascii_lower(letter)) {
        case 'a': res = cp && u_isalpha(c); break;
        case 'c': res = cp && u_iscntrl(c); break;
        case 'd': res = cp && u_isdigit(c); break;
        case 'l': res = cp && u_islower(c); break;
        case 'p': res = cp && u_ispunct(c); break;
        case 's': res = cp && u_isspace(c); break;
        case 'u': res = cp && u_isupper(c); break;
        case 'w': res = cp && u_isalnum(c); break;
        case 'x': res = cp && u_isxdigit(c); break;
        case 'z': res = c == 0; break;
        default: return letter == c;
    }
    return (letter >= 'A' && letter <= 'Z') ? !res : res;
}

// A single-character item, read once from the pattern.
enum item_kind { item_any, item_literal, item_plain, item_unicode, item_set };

template <class PS>
struct item {
    item_kind kind;
    int32_t value;  // the literal or the class letter
    PS start;       // the item's first code point
    PS end;         // just after the item (classend)
};

template <class PC, class SC, class Text>
class matcher {
public:
    using PS = typename PC::state;
    using SS = typename SC::state;
    using state_type = pattern_state<SC>;

    matcher(state_type& ms, PC& p, SC& s) : ms_(ms), P(p), S(s) {}

    bool match_here() {
        // The C stack this call stands on, against the limit set from the
        // driver's frame (the stack grows downwards on every target built for).
        uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        if (here < ms_.stack_limit) return fail(too_complex_message);
        return match_loop();
    }

    // Every steps_per_watch steps: whether the host has set a hook since the
    // call began.
    UW_OUTLINE bool interrupted() {
        ms_.ticks = steps_per_watch;
        return hooks_changed(ms_.watch);
    }

    // Records an error of the attempt; returns false (the attempt's result).
    bool fail(const char* msg, UErrorCode status = U_ZERO_ERROR) {
        if (!ms_.error) {
            ms_.error = msg;
            ms_.error_status = status;
        }
        return false;
    }
    bool failed() const { return ms_.error != nullptr; }

    // Where the single-character item at P ends; P is left where it was. On a
    // malformed item the error is recorded (check failed()).
    UW_OUTLINE PS classend() {
        PS saved = P.save();
        int32_t c = P.current();
        if (c == '%') {
            P.next();
            int32_t d = P.current();
            if (d == '!') {
                P.next();
                if (P.current() < 0) {
                    fail("malformed pattern (ends with '%!')");
                    return saved;
                }
            } else if (d < 0) {
                fail("malformed pattern (ends with '%')");
                return saved;
            }
            P.next();
        } else if (c == '[') {
            P.next();
            if (P.current() == '^') P.next();
            for (;;) {
                int32_t e = P.current();
                if (e < 0) {
                    fail("malformed pattern (missing ']')");
                    return saved;
                }
                if (e == ']') break;
                P.next();
                if (e == '%') P.next();
            }
            P.next();
        } else {
            P.next();
        }
        PS end = P.save();
        UErrorCode st = P.restore(saved);
        if (U_FAILURE(st)) fail("unable to set state after classend: %s", st);
        return end;
    }

    // Reads the item at P (which stays there) ending at `end`.
    UW_OUTLINE item<PS> read_item(PS end) {
        item<PS> it{item_literal, 0, P.save(), end};
        int32_t c = P.current();
        if (c == '.') {
            it.kind = item_any;
        } else if (c == '[') {
            it.kind = item_set;
        } else if (c == '%') {
            P.next();
            int32_t d = P.current();
            if (d == '!') {
                P.next();
                it.kind = item_unicode;
                it.value = P.current();
            } else {
                it.kind = item_plain;
                it.value = d;
            }
            P.restore(it.start);
        } else {
            it.value = c;
        }
        return it;
    }

    bool single_match(const item<PS>& it, int32_t c) {
        switch (it.kind) {
            case item_any: return true;
            case item_literal: return it.value == c;
            case item_plain: return plain_class(it.value, c);
            case item_unicode: return unicode_class(it.value, c);
            case item_set: {
                PS here = P.save();
                P.restore(it.start);
                bool r = match_set(c, it.end);
                P.restore(here);
                return r;
            }
        }
        return false;
    }

    // Whether the set at P (ending at `end`) contains c; P is left where it was.
    UW_OUTLINE bool match_set(int32_t c, PS end) {
        PS saved = P.save();
        P.next();  // '['
        bool negated = false;
        if (P.current() == '^') {
            negated = true;
            P.next();
        }
        bool found = false;
        for (;;) {
            if (PC::same(P.save(), end)) break;
            int32_t x = P.current();
            if (x == ']' || x < 0) break;
            if (x == '%') {
                P.next();
                int32_t d = P.current();
                if (d == '!') {
                    P.next();
                    if (unicode_class(P.current(), c)) {
                        found = true;
                        break;
                    }
                } else if (plain_class(d, c)) {
                    found = true;
                    break;
                }
                P.next();
            } else {
                if (x == c) {
                    found = true;
                    break;
                }
                P.next();
                if (P.current() == '-') {
                    P.next();
                    int32_t y = P.current();
                    if (y == ']') continue;
                    if (x < c && c <= y) {
                        found = true;
                        break;
                    }
                    P.next();
                }
            }
        }
        P.restore(saved);
        return found != negated;
    }

private:
    bool match_loop() {
        for (;;) {
            // Counted per pattern item, not per recursion: an attempt can run
            // through thousands of optional items that fail without recursing.
            if (--ms_.ticks <= 0 && interrupted()) return fail(interrupted_message);
            int32_t c = P.current();
            switch (c) {
                case -1: return true;
                case '(':
                    P.next();
                    if (P.current() == ')') {
                        P.next();
                        return open_capture(cap_position);
                    }
                    return open_capture(cap_open);
                case ')':
                    P.next();
                    return close_capture();
                case '$':
                    if (S.current() < 0) return true;
                    break;
                case '%': {
                    PS at = P.save();
                    P.next();
                    int32_t d = P.current();
                    if (d == 'b') {
                        P.next();
                        if (!match_balance()) return false;
                        continue;
                    }
                    if (d == 'f') {
                        P.next();
                        if (!frontier()) return false;
                        continue;
                    }
                    if (d >= '0' && d <= '9') {
                        if (!match_back_reference(d)) return false;
                        P.next();
                        continue;
                    }
                    P.restore(at);
                    break;
                }
                default: break;
            }
            // A single-character item, maybe with a quantifier.
            PS start = P.save();
            PS end = classend();
            if (failed()) return false;
            if (U_FAILURE(P.restore(start))) return fail("cannot restore state to beginning of match class");
            item<PS> it = read_item(end);
            P.restore(end);
            int32_t q = P.current();
            switch (q) {
                case '*':
                    P.restore(start);
                    return max_expand(it);
                case '-':
                    P.restore(start);
                    return lazy_expand(it);
                case '+': {
                    P.restore(start);
                    int32_t s = S.current();
                    if (s < 0 || !single_match(it, s)) return false;
                    S.next();
                    return max_expand(it);
                }
                case '?': {
                    P.restore(start);
                    int32_t s = S.current();
                    bool m = s >= 0 && single_match(it, s);
                    P.restore(end);
                    P.next();
                    if (m) {
                        SS saved = S.save();
                        S.next();
                        if (match_here()) return true;
                        if (failed()) return false;
                        S.restore(saved);
                        P.restore(end);
                        P.next();
                    }
                    continue;
                }
                default: {
                    P.restore(start);
                    int32_t s = S.current();
                    if (s < 0 || !single_match(it, s)) return false;
                    S.next();
                    P.restore(end);
                    continue;
                }
            }
        }
    }

    UW_OUTLINE bool max_expand(const item<PS>& it) {
        int32_t count = 0;
        int32_t s;
        while ((s = S.current()) >= 0 && single_match(it, s)) {
            S.next();
            ++count;
        }
        UErrorCode st = P.restore(it.end);
        if (U_FAILURE(st)) return fail("cannot restore state in max_expand: %s", st);
        P.next();  // the quantifier
        PS rest = P.save();
        SS here = S.save();
        for (;;) {
            if (match_here()) return true;
            if (failed() || count == 0) return false;
            P.restore(rest);
            S.restore(here);
            S.previous();
            here = S.save();
            --count;
        }
    }

    UW_OUTLINE bool lazy_expand(const item<PS>& it) {
        for (;;) {
            P.restore(it.end);
            P.next();  // the '-'
            SS saved = S.save();
            if (match_here()) return true;
            if (failed()) return false;
            P.restore(it.start);
            S.restore(saved);
            int32_t s = S.current();
            if (s < 0 || !single_match(it, s)) return false;
            S.next();
        }
    }

    bool open_capture(int32_t kind) {
        if (ms_.level >= max_captures) return fail("too many captures");
        auto& slot = ms_.capture[ms_.level];
        slot.start = slot.end = S.save();
        slot.kind = kind;
        ++ms_.level;
        if (match_here()) return true;
        --ms_.level;
        return false;
    }

    bool close_capture() {
        int l = ms_.level - 1;
        while (l >= 0 && ms_.capture[l].kind != cap_open) --l;
        if (l < 0) return fail("invalid pattern capture");
        ms_.capture[l].end = S.save();
        ms_.capture[l].kind = cap_closed;
        if (match_here()) return true;
        ms_.capture[l].kind = cap_open;
        return false;
    }

    // %bxy with P after the 'b'.
    UW_OUTLINE bool match_balance() {
        int32_t x = P.current();
        if (x < 0) return fail("unbalanced pattern");
        P.next();
        int32_t y = P.current();
        if (y < 0) return fail("unbalanced pattern");
        P.next();
        if (S.current() != x) return false;
        SS saved = S.save();
        int32_t depth = 1;
        for (;;) {
            S.next();
            int32_t c = S.current();
            if (c < 0) break;
            if (c == y) {
                if (--depth == 0) {
                    S.next();
                    return true;
                }
            } else if (c == x) {
                ++depth;
            }
        }
        S.restore(saved);
        return false;
    }

    // %f[set] with P after the 'f'.
    UW_OUTLINE bool frontier() {
        if (P.current() != '[') return fail("missing '[' after '%f' in pattern");
        PS end = classend();
        if (failed()) return false;
        int32_t prev = 0;
        if (S.has_previous()) {
            prev = S.previous();
            S.next();
        }
        int32_t next = S.current();
        if (match_set(prev, end) || !match_set(next, end)) return false;
        P.restore(end);
        return true;
    }

    UW_OUTLINE bool match_back_reference(int32_t digit) {
        int l = digit - '1';
        if (l < 0 || l >= ms_.level || ms_.capture[l].kind == cap_open) return fail("invalid capture index");
        if (ms_.capture[l].kind == cap_position) return false;
        SC c = S;
        c.restore(ms_.capture[l].start);
        const SS end = ms_.capture[l].end;
        while (!SC::same(c.save(), end) && c.has_next()) {
            int32_t a = c.current();
            int32_t b = S.current();
            if (b < 0 || a != b) return false;
            c.next();
            S.next();
        }
        return true;
    }

    state_type& ms_;
    PC& P;
    SC& S;
};

// What a search may skip: when every match must begin with a code point that
// one test decides, positions whose code point fails it are passed over
// without an attempt (such an attempt fails at its first item and has no other
// effect). Only used with direct cursors.
template <class PS>
struct first_item {
    bool usable = false;
    bool literal = false;  // item.value is a plain code point
    item<PS> it{};
};

// Looks at the first item of the pattern at P (P is left where it was). Never
// raises: a pattern that would raise gives no shortcut.
template <class PC, class SC, class Text>
first_item<typename PC::state> analyse_first(matcher<PC, SC, Text>& m, PC& P) {
    using PS = typename PC::state;
    first_item<PS> f;
    PS saved = P.save();
    // Skip plain '(' openings: they add no test (up to the number an attempt
    // may open without raising "too many captures").
    for (int opened = 0;; ++opened) {
        if (P.current() != '(') break;
        if (opened == max_captures) {
            P.restore(saved);
            return f;
        }
        P.next();
        if (P.current() == ')') {
            P.restore(saved);
            return f;
        }
    }
    PS start = P.save();
    int32_t c = P.current();
    bool ok = true;
    if (c < 0 || c == ')' || c == '$' || c == '.') ok = false;
    if (ok && c == '%') {
        P.next();
        int32_t d = P.current();
        if (d < 0 || d == 'b' || d == 'f' || (d >= '0' && d <= '9')) ok = false;
        if (ok && d == '!') {
            P.next();
            if (P.current() < 0) ok = false;
        }
        if (ok) P.next();
    } else if (ok && c == '[') {
        P.next();
        if (P.current() == '^') P.next();
        for (;;) {
            int32_t e = P.current();
            if (e < 0) {
                ok = false;
                break;
            }
            if (e == ']') break;
            P.next();
            if (e == '%') P.next();
        }
        if (ok) P.next();
    } else if (ok) {
        P.next();
    }
    if (ok) {
        PS end = P.save();
        int32_t q = P.current();
        if (q == '*' || q == '-' || q == '?') ok = false;
        if (ok) {
            P.restore(start);
            f.it = m.read_item(end);
            f.usable = true;
            f.literal = f.it.kind == item_literal;
        }
    }
    P.restore(saved);
    return f;
}

// Moves S to the next position where the first item can match (or the end).
template <class PC, class SC, class Text>
inline void skip_ahead(matcher<PC, SC, Text>& m, SC& S, const first_item<typename PC::state>& f) {
    if (f.literal && f.it.value != 0xFFFD && !U_IS_SURROGATE(f.it.value)) {
        S.skip_to(f.it.value);
        return;
    }
    int32_t c;
    while ((c = S.current()) >= 0 && !m.single_match(f.it, c)) S.next();
}

// Searches from S's position. On success S stands at the end of the match and
// ms.match_start, the capture slots and the level are set.
// Takes the hook watch and the stack base for one driver call.
template <class SC>
__attribute__((always_inline)) inline void start_watch(pattern_state<SC>& ms) {
    ms.watch = watch_hooks(ms.L);
    ms.ticks = steps_per_watch;
    uintptr_t base = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    ms.stack_limit = base > stack_budget ? base - stack_budget : 0;
}

template <class Text, class PC, class SC>
bool pattern_find(pattern_state<SC>& ms, PC& P, SC& S) {
    start_watch(ms);
    matcher<PC, SC, Text> m(ms, P, S);
    bool anchored = false;
    if (P.current() == '^') {
        P.next();
        anchored = true;
    }
    first_item<typename PC::state> f;
    if constexpr (SC::direct) {
        if (!anchored) f = analyse_first(m, P);
    }
    bool first = true;
    for (;;) {
        if constexpr (SC::direct) {
            // The first attempt is always made, so that a position between
            // the halves of a character is tried as such.
            if (f.usable && !first) {
                skip_ahead(m, S, f);
                if (S.current() < 0) return false;
            }
        }
        first = false;
        auto ps = P.save();
        auto ss = S.save();
        ms.level = 0;
        ms.error = nullptr;
        ms.match_start = ss;
        if (m.match_here()) return true;
        if (ms.error) raise_recorded(ms);
        UErrorCode st = P.restore(ps);
        if (U_FAILURE(st)) raise_status(ms.L, "cannot restore pattern iterator state: %s", st);
        st = S.restore(ss);
        if (U_FAILURE(st)) raise_status(ms.L, "cannot restore string iterator state: %s", st);
        if (anchored || S.current() < 0) return false;
        S.next();
    }
}

// Pushes the values of the last match (match start and end set).
template <class Text, class SC>
int push_captures(pattern_state<SC>& ms, SC& S) {
    lua_State* L = ms.L;
    if (ms.level == 0) {
        luaL_checkstack(L, 1, "too many captures");
        Text::push(ms, ms.match_start, ms.match_end);
        return 1;
    }
    luaL_checkstack(L, ms.level, "too many captures");
    for (int i = 0; i < ms.level; ++i) {
        const auto& slot = ms.capture[i];
        if (slot.kind == cap_position) {
            S.restore(slot.start);
            lua_pushinteger(L, static_cast<lua_Integer>(S.index()) + 1);
        } else if (slot.kind == cap_closed) {
            Text::push(ms, slot.start, slot.end);
        } else {
            raise(L, "unfinished captures in pattern");
        }
    }
    return ms.level;
}

// Replaces up to max matches; `replace(ms)` appends the replacement of one
// match to ms.buffer. Unreplaced text is appended with Text::add. Returns the
// number of matches replaced.
template <class Text, class PC, class SC, class Replace>
int32_t pattern_gsub(pattern_state<SC>& ms, PC& P, SC& S, Replace&& replace, int32_t max) {
    using SS = typename SC::state;
    start_watch(ms);
    matcher<PC, SC, Text> m(ms, P, S);
    SS src = S.save();
    SS pending = src;  // start of the subject text not yet appended
    bool anchored = false;
    if (P.current() == '^') {
        P.next();
        anchored = true;
    }
    first_item<typename PC::state> f;
    if constexpr (SC::direct) {
        if (!anchored) f = analyse_first(m, P);
    }
    int32_t n = 0;
    while (n < max) {
        if constexpr (SC::direct) {
            if (f.usable) {
                skip_ahead(m, S, f);
                src = S.save();
                if (S.current() < 0) break;
            }
        }
        ms.level = 0;
        ms.error = nullptr;
        ms.match_start = S.save();
        if (m.match_here()) {
            ms.match_end = S.save();
            if (ms.level == 0) {
                ms.capture[0].start = ms.match_start;
                ms.capture[0].end = ms.match_end;
                ms.capture[0].kind = cap_closed;
                ms.level = 1;
            }
            Text::add(ms, pending, ms.match_start);
            replace(ms);
            // The replacement may have run script code that set a hook.
            ms.watch = watch_hooks(ms.L);
            ++n;
            src = S.save();
            pending = src;
            if (SC::same(ms.match_end, ms.match_start)) {
                if (S.current() < 0) break;
                S.next();
                src = S.save();
            }
        } else {
            if (ms.error) raise_recorded(ms);
            S.restore(src);
            if (S.current() < 0) break;
            S.next();
            src = S.save();
        }
        if (anchored) break;
        P.seek_start();
    }
    Text::add(ms, pending, S.end_state());
    return n;
}

// The state of one gmatch iteration.
template <class PC, class SC>
struct gmatch_record {
    pattern_state<SC> ms;
    SC S;
    PC P;
    typename SC::state next_start;
    uint32_t end_reached;
};

// One step of gmatch: the number of values pushed, 0 when the iteration is over.
template <class Text, class PC, class SC>
int pattern_gmatch_next(gmatch_record<PC, SC>& r, lua_State* L) {
    pattern_state<SC>& ms = r.ms;
    ms.L = L;
    start_watch(ms);
    SC& S = r.S;
    PC& P = r.P;
    matcher<PC, SC, Text> m(ms, P, S);
    S.restore(r.next_start);
    P.seek_start();
    first_item<typename PC::state> f;
    if constexpr (SC::direct) f = analyse_first(m, P);
    for (;;) {
        if constexpr (SC::direct) {
            if (f.usable) {
                skip_ahead(m, S, f);
                r.next_start = S.save();
                if (S.current() < 0) return 0;
            }
        }
        ms.level = 0;
        ms.error = nullptr;
        ms.match_start = S.save();
        if (m.match_here()) break;
        if (ms.error) raise_recorded(ms);
        S.restore(ms.match_start);
        if (S.current() < 0) return 0;
        S.next();
        r.next_start = S.save();
        P.seek_start();
    }
    ms.match_end = S.save();
    r.next_start = ms.match_end;
    if (SC::same(ms.match_end, ms.match_start)) {
        if (!S.has_next()) {
            if (r.end_reached) return 0;
            r.end_reached = 1;
        }
        S.next();
        r.next_start = S.save();
    }
    return push_captures<Text>(ms, S);
}

}  // namespace uw::pattern
