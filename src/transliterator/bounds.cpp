// Bounds on transform rules (bounds.h).
#include "transliterator/bounds.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <cstring>

namespace uw::translit {

namespace {

// Estimates how deeply rules nest and how long they become with variables written out. The caller
// allocates a hash table of the size table_entries gives; check_rules clears it and walks the
// rules once, statement by statement, looking up names that follow a '$' and recording the length
// of each definition. Only lengths are added up, so doubling variables cost no extra text. The
// table holds offsets into the rules, which must stay in place during the check.
bool space(UChar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

// The end of the variable name that starts at i (after '$'), or i when none does.
int32_t name_end(const UChar* s, int32_t n, int32_t i) {
    int32_t j = i;
    bool first = true;
    while (j < n) {
        int32_t k = j;
        UChar32 c;
        U16_NEXT(s, k, n, c);
        if (first ? !u_isIDStart(c) : !u_isIDPart(c)) break;
        first = false;
        j = k;
    }
    return j;
}

uint32_t hash_name(const UChar* s, int32_t len) {
    uint32_t h = 2166136261u;
    for (int32_t i = 0; i < len; ++i) h = (h ^ s[i]) * 16777619u;
    return h;
}

// Open addressing with linear probing. A length of 0 marks a free entry, which works because
// check_rules passes only non-empty names; the spare entries from table_entries end the search for
// an unknown name.
struct names {
    const UChar* rules;
    variable* table;
    int32_t mask;

    variable* find(int32_t name, int32_t len, bool add) {
        for (uint32_t h = hash_name(rules + name, len) & mask;; h = (h + 1) & mask) {
            variable& v = table[h];
            if (v.length == 0) {
                if (!add) return nullptr;
                v.name = name;
                v.length = len;
                v.size = 0;
                return &v;
            }
            if (v.length == len && std::memcmp(rules + v.name, rules + name, sizeof(UChar) * len) == 0) return &v;
        }
    }
};

int64_t capped(int64_t a) { return a > max_expanded ? max_expanded + 1 : a; }

}  // namespace

int32_t table_entries(const UChar* rules, int32_t n) {
    // Each definition has its '=', so there are no more names than those.
    int64_t definitions = 0;
    for (int32_t i = 0; i < n; ++i) definitions += rules[i] == '=';
    // Two '=' need 6 entries and get 16; eight need 18 and get 32. A power of two lets entries - 1
    // serve as the mask in find.
    int64_t entries = 16;
    while (entries < 2 * definitions + 2) entries *= 2;
    return static_cast<int32_t>(entries);
}

rules_check check_rules(const UChar* s, int32_t n, variable* table, int32_t entries, int32_t* at) {
    std::memset(table, 0, sizeof(variable) * static_cast<size_t>(entries));
    names vars{s, table, entries - 1};
    int32_t depth = 0, set_depth = 0;
    int64_t total = 0;
    int32_t i = 0;
    while (i < n) {
        // One statement: a variable definition or a rule, ended by ';' outside
        // sets and quotes.
        int32_t defines = -1, defines_len = 0;
        int32_t p = i;
        while (p < n && space(s[p])) ++p;
        if (p < n && s[p] == '$') {
            int32_t e = name_end(s, n, p + 1);
            int32_t q = e;
            while (q < n && space(s[q])) ++q;
            // Without an '=' i stays at the start of the statement, so in $a > b; the scan below
            // counts $a as a use.
            if (e > p + 1 && q < n && s[q] == '=') {
                defines = p + 1;
                defines_len = e - p - 1;
                i = q + 1;
            }
        }
        int64_t size = 0;
        bool quoted = false;
        for (; i < n; ++i) {
            UChar c = s[i];
            if (quoted) {
                if (c == '\'') quoted = false;
                ++size;
                continue;
            }
            if (c == ';' && set_depth == 0) break;
            switch (c) {
                case '\'': quoted = true; break;
                case '\\': ++i; ++size; break;
                // Sets share the nesting bound with parentheses; set_depth also keeps a ';' inside
                // a set from ending the statement.
                case '[': ++set_depth; [[fallthrough]];
                case '(':
                    if (++depth > max_nesting) {
                        *at = i;
                        return rules_check::too_deep;
                    }
                    break;
                case ']': if (set_depth > 0) --set_depth; [[fallthrough]];
                case ')': if (depth > 0) --depth; break;
                case '$': {
                    int32_t e = name_end(s, n, i + 1);
                    if (e > i + 1) {
                        const variable* v = vars.find(i + 1, e - i - 1, false);
                        // After $a=xy; (size 2), $b=$a$a; counts 2 + 1 per use, the 1 from the
                        // ++size below, so 6. An undefined name counts as its own text.
                        size += v ? v->size : e - i;
                        i = e - 1;
                    }
                    break;
                }
                default: break;
            }
            ++size;
            if (size > max_expanded) {
                *at = i;
                return rules_check::too_large;
            }
        }
        // Recorded after the value is read, so a name used in its own definition takes its earlier
        // size.
        if (defines >= 0) vars.find(defines, defines_len, true)->size = capped(size);
        total += size;
        // A backslash as the last unit leaves i at n + 1, hence the clamp.
        if (total > max_expanded) {
            *at = i < n ? i : n;
            return rules_check::too_large;
        }
        ++i;  // the ';'
    }
    return rules_check::ok;
}

}  // namespace uw::translit
