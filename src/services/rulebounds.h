// Bounds on collation rules, checked before ICU builds a collator from them.
//
// ICU builds a tailoring relation by relation; a relation that tailors a
// string already tailored by the same rules leaves work behind that every
// later relation pays for, so rules that tailor the same few characters over
// and over ("&a<b&a<b...", "&a<*a-za-z...") take time quadratic in their
// number (tens of seconds for some thousands). The rules are read here first:
// they may be at most `max_units` long, hold at most `max_relations`
// relations (a starred list or range counts one per character) and at most
// `max_repeats` relations that tailor a string tailored before. ICU's own
// tailorings stay far below these (the largest, Chinese, has some 40,000
// relations and no repeats to speak of).
#pragma once

#include <unicode/utypes.h>

namespace uw::svc {

inline constexpr int32_t max_rule_units = 1 << 20;
inline constexpr int64_t max_relations = 200000;
inline constexpr int64_t max_repeats = 256;

enum class collation_check { ok, too_long, too_many_relations, too_many_repeats };

// Bytes of scratch memory check_collation_rules needs.
inline constexpr size_t collation_check_scratch = (0x110000 + (1 << 20)) / 8;

// Checks rules[0, n) with `scratch` (collation_check_scratch bytes). On a
// refusal *at is the offset (in units) at which the bound was passed.
collation_check check_collation_rules(const UChar* rules, int32_t n, uint8_t* scratch, int32_t* at);

}  // namespace uw::svc
