// Bounds on transform rules, checked before ICU parses them.
//
// ICU's rule parser recurses once per level of nesting (segments, sets,
// quantified groups), so a rule nested some ten thousand levels deep
// overflows the stack; and a variable is written out wherever it is used,
// so variables defined from two copies of the one before double the text ICU
// parses with every line. The rules are therefore read here first: the
// nesting of parentheses and brackets may be at most `max_nesting` deep, and
// the rules with every variable written out at most `max_expanded` units
// long (each definition counted with its value written out, each use of a
// variable as the length of its value).
#pragma once

#include <unicode/utypes.h>

namespace uw::translit {

inline constexpr int32_t max_nesting = 100;
inline constexpr int64_t max_expanded = int64_t(1) << 22;

enum class rules_check { ok, too_deep, too_large };

// A variable's name (offset and length in the rules) and the length of its
// value written out.
struct variable {
    int32_t name;
    int32_t length;
    int64_t size;
};

// The number of entries check_rules needs in its table for rules[0, n): a
// power of two, at least twice the number of '=' in the rules.
int32_t table_entries(const UChar* rules, int32_t n);

// Checks rules[0, n) with a table of table_entries(rules, n) entries. On a
// refusal *at is the offset (in units) at which the bound was passed.
rules_check check_rules(const UChar* rules, int32_t n, variable* table, int32_t entries, int32_t* at);

}  // namespace uw::translit
