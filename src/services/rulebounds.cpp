// Bounds on collation rules (rulebounds.h).
#include "services/rulebounds.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <cstring>

namespace uw::svc {

namespace {

// Walks collation rule text once from front to back, counting the relations it tailors and how
// many tailor something seen before, and stops when either count passes its limit. The check
// clears the scratch memory, then drives one reader statement by statement, choosing the method by
// the character at the cursor. The methods share that cursor, and each leaves it at the first unit
// it did not consume. Two bit sets in the scratch memory, one for single code points and one for
// string hashes, carry what was seen from one relation to the next.
struct reader {
    const UChar* s;
    int32_t n;
    int32_t i = 0;
    uint8_t* points;   // one bit per code point tailored alone
    uint8_t* strings;  // one bit per hash of a string tailored
    int64_t relations = 0;
    int64_t repeats = 0;

    bool space(UChar32 c) const { return u_hasBinaryProperty(c, UCHAR_PATTERN_WHITE_SPACE); }

    UChar32 peek() const {
        if (i >= n) return U_SENTINEL;
        UChar32 c;
        int32_t k = i;
        U16_NEXT(s, k, n, c);
        return c;
    }
    // Needs i < n, because U16_NEXT reads a unit before it looks at the length.
    UChar32 next() {
        UChar32 c;
        U16_NEXT(s, i, n, c);
        return c;
    }
    // The character of an escape, the backslash read: \uhhhh, \Uhhhhhhhh,
    // \xhh, \x{h...}, or the character itself.
    UChar32 escape() {
        if (i >= n) return '\\';
        UChar32 c = next();
        int32_t digits = c == 'u' ? 4 : c == 'U' ? 8 : c == 'x' ? 2 : 0;
        if (!digits) return c;
        bool braces = c == 'x' && i < n && s[i] == '{';
        if (braces) {
            ++i;
            digits = 8;
        }
        UChar32 v = 0;
        int32_t k = 0;
        for (; k < digits && i < n; ++k) {
            int d = u_digit(s[i], 16);
            if (d < 0) break;
            v = v * 16 + d;
            ++i;
        }
        if (braces && i < n && s[i] == '}') ++i;
        if (k == 0 || v > 0x10FFFF) return c;
        return v;
    }
    // Loops because a comment may be followed by more white space and further comments.
    void skip_space() {
        for (;;) {
            while (i < n && space(peek())) next();
            if (i < n && s[i] == '#') {
                while (i < n && s[i] != '\n' && s[i] != '\r') ++i;
                continue;
            }
            return;
        }
    }
    // Skips a bracketed option ([strength 2], [before 1], [import de],
    // [optimize [a-z]], ...), brackets nested.
    void skip_option() {
        // The cursor is on the opening bracket, so depth is 1 after the first unit; [optimize
        // [a-z]] goes 1, 2, 1, 0. An unclosed option runs to the end of the text.
        int32_t depth = 0;
        while (i < n) {
            UChar c = s[i++];
            if (c == '\\' && i < n) ++i;
            else if (c == '[') ++depth;
            else if (c == ']' && --depth == 0) return;
        }
    }
    // Sets bit k and tells whether it was already set; k = 10 is bit 2 of byte 1.
    bool mark(uint8_t* bits, uint32_t k) {
        bool seen = (bits[k >> 3] >> (k & 7)) & 1;
        bits[k >> 3] |= static_cast<uint8_t>(1u << (k & 7));
        return seen;
    }

    void tailored_point(UChar32 c) {
        ++relations;
        if (mark(points, static_cast<uint32_t>(c))) ++repeats;
    }

    // The items of a relation that is not starred: the text up to the next
    // operator (prefix and extension included), tailored as one string.
    void tailored_string(bool counted) {
        uint32_t h = 2166136261u;
        int32_t length = 0;
        UChar32 only = 0;
        bool quoted = false;
        while (i < n) {
            UChar32 c = peek();
            if (quoted) {
                next();
                if (c == '\'') quoted = false;
                else h = (h ^ static_cast<uint32_t>(c)) * 16777619u, ++length, only = c;
                continue;
            }
            if (c == '\'') {
                next();
                if (peek() == '\'') {
                    next();
                    h = (h ^ 0x27u) * 16777619u, ++length, only = 0x27;
                } else {
                    quoted = true;
                }
                continue;
            }
            if (space(c)) {
                next();
                continue;
            }
            if (c == '\\') {
                next();
                UChar32 e = escape();
                h = (h ^ static_cast<uint32_t>(e)) * 16777619u, ++length, only = e;
                continue;
            }
            // The operator stays unread for the main loop.
            if (c == '&' || c == '<' || c == '=' || c == ',' || c == ';' || c == '[' || c == '#') break;
            next();
            h = (h ^ static_cast<uint32_t>(c)) * 16777619u, ++length, only = c;
        }
        if (!counted) return;
        ++relations;
        // A single character shares the bit set with starred lists, so <a and <*a repeat each
        // other. Longer strings are told apart by the low 20 bits of their hash, so two different
        // ones that agree there count as a repeat.
        bool seen = length == 1 && only >= 0 ? mark(points, static_cast<uint32_t>(only))
                                             : mark(strings, h & ((1u << 20) - 1));
        if (seen) ++repeats;
    }

    // The characters of a starred relation: each one tailored; x-y is a range.
    void tailored_list() {
        UChar32 last = -1;
        while (i < n) {
            skip_space();
            UChar32 c = peek();
            // A | or / also ends the list; the main loop then steps over it.
            if (c == U_SENTINEL || c == '&' || c == '<' || c == '=' || c == ',' || c == ';' || c == '[' || c == '|' ||
                c == '/')
                return;
            next();
            if (c == '\'') {  // a quoted character, or '' for the quote
                if (i < n) c = next();
                if (c != '\'' && i < n && s[i] == '\'') next();
            } else if (c == '\\') {
                c = escape();
            } else if (c == '-' && last >= 0) {
                skip_space();
                if (i >= n) return;
                UChar32 hi = next();
                if (hi == '\\') hi = escape();
                // Starts after last, which was counted when read: a-e adds b to e, five in all.
                // The limit in the condition ends a huge range one relation past it, enough for
                // the caller's test to fire.
                for (UChar32 x = last + 1; x <= hi && relations <= max_relations; ++x) tailored_point(x);
                // A range end cannot start another range, so in a-c-e the second hyphen is an
                // ordinary character.
                last = -1;
                continue;
            }
            tailored_point(c);
            last = c;
        }
    }
};

}  // namespace

collation_check check_collation_rules(const UChar* rules, int32_t n, uint8_t* scratch, int32_t* at) {
    *at = 0;
    if (n > max_rule_units) {
        *at = max_rule_units;
        return collation_check::too_long;
    }
    std::memset(scratch, 0, collation_check_scratch);
    // The scratch memory must hold 139264 bytes for the code points, followed by 131072 for the
    // 2^20 hash bits.
    reader r{rules, n, 0, scratch, scratch + 0x110000 / 8};
    while (r.i < n) {
        r.skip_space();
        if (r.i >= n) break;
        UChar c = rules[r.i];
        if (c == '[') {
            r.skip_option();
        } else if (c == '&') {
            ++r.i;
            r.skip_space();
            if (r.i < n && rules[r.i] == '[') r.skip_option();
            // Still has to be read, so that its text is not taken for statements.
            r.tailored_string(false);  // the reset position is no relation
        } else if (c == '<' || c == '=' || c == ',' || c == ';') {
            while (r.i < n && (rules[r.i] == '<' || rules[r.i] == '=' || rules[r.i] == ',' || rules[r.i] == ';')) ++r.i;
            if (r.i < n && rules[r.i] == '*') {
                ++r.i;
                r.tailored_list();
            } else {
                r.skip_space();
                r.tailored_string(true);
            }
        } else {
            // Advancing here keeps the loop from standing still.
            r.next();  // syntax ICU will refuse
        }
        if (r.relations > max_relations) {
            *at = r.i;
            return collation_check::too_many_relations;
        }
        if (r.repeats > max_repeats) {
            *at = r.i;
            return collation_check::too_many_repeats;
        }
    }
    return collation_check::ok;
}

}  // namespace uw::svc
