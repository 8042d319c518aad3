// Locale names checked, made canonical and resolved (see locale_name.h).
#include "frame/locale_name.h"

#include <unicode/locid.h>
#include <unicode/uloc.h>

#include <cstring>

namespace uw {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }
char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
char to_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The characters ICU allows in a keyword value.
bool is_value_char(char c) { return is_alnum(c) || c == '/' || c == '_' || c == '+' || c == '-' || c == '.'; }

bool all_of(const char* s, size_t n, bool (*p)(char)) {
    for (size_t i = 0; i < n; ++i)
        if (!p(s[i])) return false;
    return true;
}

bool alpha_n(const char* s, size_t n, size_t lo, size_t hi) { return n >= lo && n <= hi && all_of(s, n, is_alpha); }

bool is_region(const char* s, size_t n) {
    return (n == 2 && is_alpha(s[0]) && is_alpha(s[1])) || (n == 3 && all_of(s, 3, is_digit));
}

inline constexpr size_t max_variants = 8;
inline constexpr size_t max_keywords = 16;
inline constexpr size_t max_variant_len = 16;
inline constexpr size_t max_key_len = 32;

// A name in ICU's form, as spans of its text.
struct span {
    const char* s = nullptr;
    size_t n = 0;
};

struct parts {
    span language, script, region;
    span variants[max_variants];
    size_t variant_count = 0;
    span keys[max_keywords], values[max_keywords];
    size_t keyword_count = 0;
};

// Splits the n bytes at s (ICU's form: fields separated by "_" or "-" in the
// base, then "@key=value;key=value") into p. False when not well formed.
bool parse_icu(const char* s, size_t n, parts* p) {
    const char* at = static_cast<const char*>(std::memchr(s, '@', n));
    size_t base_len = at ? static_cast<size_t>(at - s) : n;

    // The base's fields, empty ones included.
    span fields[3 + max_variants];
    size_t count = 0;
    size_t start = 0;
    for (size_t i = 0; i <= base_len; ++i) {
        if (i < base_len && s[i] != '_' && s[i] != '-') continue;
        if (count == sizeof fields / sizeof fields[0]) return false;
        fields[count].s = s + start;
        fields[count].n = i - start;
        ++count;
        start = i + 1;
    }
    size_t f = 0;
    span lang = fields[f];
    if (lang.n == 4 && count == 1) {
        // "root" alone names the root locale.
        char l[4];
        for (int i = 0; i < 4; ++i) l[i] = to_lower(lang.s[i]);
        if (std::memcmp(l, "root", 4) != 0) return false;
        lang = span{};
    }
    if (lang.n != 0 && !alpha_n(lang.s, lang.n, 2, 3) && !alpha_n(lang.s, lang.n, 5, 8)) return false;
    p->language = lang;
    ++f;
    if (f < count && fields[f].n == 4 && all_of(fields[f].s, 4, is_alpha)) p->script = fields[f++];
    if (f < count && is_region(fields[f].s, fields[f].n)) {
        p->region = fields[f++];
    } else if (f < count && fields[f].n == 0 && f + 1 < count) {
        ++f;  // "de__PHONEBOOK": no region before the variants
    }
    for (; f < count; ++f) {
        const span& v = fields[f];
        if (v.n == 0 || v.n > max_variant_len || !all_of(v.s, v.n, is_alnum)) return false;
        if (p->variant_count == max_variants) return false;
        p->variants[p->variant_count++] = v;
    }
    // "_CH" is a region alone; "_" or "__" name nothing.
    if (lang.n == 0 && count > 1 && !p->script.n && !p->region.n && !p->variant_count) return false;

    if (!at) return true;
    size_t i = base_len + 1;
    for (;;) {
        size_t k = i;
        while (k < n && is_alnum(s[k])) ++k;
        if (k == i || k - i > max_key_len || k >= n || s[k] != '=') return false;
        size_t v = k + 1, e = v;
        while (e < n && is_value_char(s[e])) ++e;
        if (e == v) return false;
        if (p->keyword_count == max_keywords) return false;
        p->keys[p->keyword_count] = span{s + i, k - i};
        p->values[p->keyword_count] = span{s + v, e - v};
        ++p->keyword_count;
        if (e == n) return true;
        if (s[e] != ';') return false;
        i = e + 1;
    }
}

// The syntax of a BCP 47 language tag (RFC 5646, without the grandfathered
// tags): language (2-3 letters and up to three extended subtags of 3, or 5-8
// letters), script, region, variants, extensions, private use.
bool bcp47_well_formed(const char* s, size_t n) {
    span tags[locale_capacity / 2 + 1];
    size_t count = 0, start = 0;
    for (size_t i = 0; i <= n; ++i) {
        if (i < n && s[i] != '-') continue;
        size_t len = i - start;
        if (len == 0 || len > 8 || !all_of(s + start, len, is_alnum)) return false;
        if (count == sizeof tags / sizeof tags[0]) return false;
        tags[count++] = span{s + start, len};
        start = i + 1;
    }
    size_t t = 0;
    auto is = [&](size_t i, size_t lo, size_t hi, bool (*p)(char)) {
        return i < count && tags[i].n >= lo && tags[i].n <= hi && all_of(tags[i].s, tags[i].n, p);
    };
    auto singleton = [&](size_t i) { return i < count && tags[i].n == 1; };
    auto private_use = [&](size_t i) {
        // "x" and one or more subtags of 1-8 characters, to the end.
        return singleton(i) && to_lower(tags[i].s[0]) == 'x' && i + 1 < count;
    };
    if (private_use(0)) return true;
    if (is(t, 2, 3, is_alpha)) {
        ++t;
        for (int e = 0; e < 3 && is(t, 3, 3, is_alpha); ++e) ++t;
    } else if (is(t, 5, 8, is_alpha)) {
        ++t;
    } else {
        return false;
    }
    if (is(t, 4, 4, is_alpha)) ++t;
    if (is(t, 2, 2, is_alpha) || is(t, 3, 3, is_digit)) ++t;
    while (t < count && (is(t, 5, 8, is_alnum) || (tags[t].n == 4 && is_digit(tags[t].s[0])))) ++t;
    bool seen[36] = {};
    while (t < count) {
        if (private_use(t)) return true;
        if (!singleton(t)) return false;
        char c = to_lower(tags[t].s[0]);
        int slot = is_digit(c) ? c - '0' : 10 + (c - 'a');
        if (seen[slot]) return false;
        seen[slot] = true;
        ++t;
        if (!is(t, 2, 8, is_alnum)) return false;
        while (is(t, 2, 8, is_alnum)) ++t;
    }
    return true;
}

bool reads_as_tag(const char* s, size_t n) {
    return !std::memchr(s, '@', n) && !std::memchr(s, '_', n) && std::memchr(s, '-', n);
}

// The bytes are printable ASCII without NUL (every well-formed name is).
bool plain(const char* s, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(s[i]) <= 0x20 || static_cast<unsigned char>(s[i]) >= 0x7F) return false;
    return true;
}

// A small string builder over a fixed buffer of locale_capacity bytes.
struct builder {
    char* out;
    size_t len = 0;
    bool full = false;
    explicit builder(char* o) : out(o) { out[0] = '\0'; }
    void add(const char* s, size_t n) {
        if (full || n >= static_cast<size_t>(locale_capacity) - len) {
            full = true;
            return;
        }
        std::memcpy(out + len, s, n);
        len += n;
        out[len] = '\0';
    }
    void add(const char* s) { add(s, std::strlen(s)); }
    void add(char c) { add(&c, 1); }
    void add(const span& sp) { add(sp.s, sp.n); }
};

// The name on the stack of an ICU call, NUL-terminated.
struct cstr {
    char s[locale_capacity];
};

bool available(const char* name) {
    // uloc_getAvailable() lists ICU's locales in the order of its resource
    // keys, which is byte order.
    int32_t lo = 0, hi = uloc_countAvailable();
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        int c = std::strcmp(uloc_getAvailable(mid), name);
        if (c == 0) return true;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return false;
}

bool in_list(const char* const* list, const char* s) {
    for (; *list; ++list)
        if (std::strcmp(*list, s) == 0) return true;
    return false;
}

// Writes language [_script] [_region] into b; empty parts are left out.
void base_name(builder* b, const span& lang, const span& script, const span& region) {
    b->add(lang);
    if (script.n) {
        b->add('_');
        b->add(script);
    }
    if (region.n) {
        b->add('_');
        b->add(region);
    }
}

bool try_base(char* out, const span& lang, const span& script, const span& region) {
    builder b(out);
    base_name(&b, lang, script, region);
    return !b.full && available(out);
}

// The kept keywords, in the order of their names, with the set each belongs to.
struct keyword_kind {
    const char* key;
    uint32_t set;
};
const keyword_kind kept_keywords[] = {
    {"calendar", lk_calendar}, {"cf", lk_currency},    {"currency", lk_currency}, {"fw", lk_week},
    {"hours", lk_hours},       {"lb", lk_breaks},      {"lw", lk_breaks},         {"measure", lk_measure},
    {"numbers", lk_numbers},   {"rg", lk_region},      {"ss", lk_breaks},
};

// The value of a kept keyword in ICU's legacy form, or null when ICU does
// not know it.
const char* known_value(const char* key, const char* value) {
    if (std::strcmp(key, "rg") == 0) {
        // A region of ICU's list followed by "zzzz".
        if (std::strlen(value) != 6 || std::strcmp(value + 2, "zzzz") != 0) return nullptr;
        char region[3] = {to_upper(value[0]), to_upper(value[1]), '\0'};
        if (!in_list(uloc_getISOCountries(), region)) return nullptr;
        return uloc_toUnicodeLocaleType(key, value) ? value : nullptr;
    }
    // For a value ICU does not know but that is well formed, both functions
    // return the argument itself; for one it knows, its entry in ICU's data.
    const char* bcp = uloc_toUnicodeLocaleType(key, value);
    if (!bcp || bcp == value) return nullptr;
    const char* legacy = uloc_toLegacyType(key, value);
    return legacy && legacy != value ? legacy : bcp;
}

}  // namespace

bool locale_well_formed(const char* s, size_t n) {
    if (n >= static_cast<size_t>(locale_capacity) || !plain(s, n)) return false;
    if (reads_as_tag(s, n)) return bcp47_well_formed(s, n);
    parts p;
    return parse_icu(s, n, &p);
}

int32_t canonical_locale(const char* s, size_t n, char out[locale_capacity]) {
    out[0] = '\0';
    if (!locale_well_formed(s, n)) return -1;
    cstr icu_form;
    if (reads_as_tag(s, n)) {
        cstr tag;
        std::memcpy(tag.s, s, n);
        tag.s[n] = '\0';
        UErrorCode status = U_ZERO_ERROR;
        int32_t parsed = 0;
        int32_t len = uloc_forLanguageTag(tag.s, icu_form.s, locale_capacity, &parsed, &status);
        if (U_FAILURE(status) || parsed != static_cast<int32_t>(n) || len >= locale_capacity) return -1;
        icu_form.s[len] = '\0';
    } else {
        // The base's separators become "_", keyword names lower case.
        const char* at = static_cast<const char*>(std::memchr(s, '@', n));
        size_t base_len = at ? static_cast<size_t>(at - s) : n;
        for (size_t i = 0; i < n; ++i) icu_form.s[i] = i < base_len && s[i] == '-' ? '_' : s[i];
        icu_form.s[n] = '\0';
    }
    int32_t len = -1;
    {
        icu::Locale loc = icu::Locale::createCanonical(icu_form.s);
        const char* name = loc.getName();
        size_t m = std::strlen(name);
        if (!loc.isBogus() && m < static_cast<size_t>(locale_capacity)) {
            std::memcpy(out, name, m + 1);
            len = static_cast<int32_t>(m);
        }
    }
    if (len < 0) {
        out[0] = '\0';
        return -1;
    }
    parts p;
    if (!parse_icu(out, static_cast<size_t>(len), &p)) {
        out[0] = '\0';
        return -1;
    }
    return len;
}

int32_t resolve_locale(const char* s, size_t n, uint32_t keywords, char out[locale_capacity]) {
    cstr canon;
    int32_t clen = canonical_locale(s, n, canon.s);
    out[0] = '\0';
    if (clen < 0) return -1;
    parts p;
    if (!parse_icu(canon.s, static_cast<size_t>(clen), &p)) return -1;

    // Lower-case language, title-case script, upper-case region and variants,
    // as ICU's canonical form writes them, in small copies.
    char lang[9] = {}, script[5] = {}, region[4] = {};
    // (The parse bounds the subtags; the copies are bounded again here.)
    if (p.language.n >= sizeof lang || p.script.n >= sizeof script || p.region.n >= sizeof region) return -1;
    for (size_t i = 0; i < p.language.n && i < sizeof lang - 1; ++i) lang[i] = to_lower(p.language.s[i]);
    for (size_t i = 0; i < p.script.n && i < sizeof script - 1; ++i)
        script[i] = i ? to_lower(p.script.s[i]) : to_upper(p.script.s[i]);
    for (size_t i = 0; i < p.region.n && i < sizeof region - 1; ++i) region[i] = to_upper(p.region.s[i]);
    span L{lang, p.language.n}, S{script, p.script.n}, R{region, p.region.n}, none{};

    cstr base;
    bool found = false;
    bool region_kept = false;
    if (L.n) {
        if (p.variant_count) {
            // The few locales with a variant (en_US_POSIX).
            builder b(base.s);
            base_name(&b, L, S, R);
            if (!R.n) b.add('_');
            for (size_t i = 0; i < p.variant_count; ++i) {
                b.add('_');
                for (size_t k = 0; k < p.variants[i].n; ++k) b.add(to_upper(p.variants[i].s[k]));
            }
            found = !b.full && available(base.s);
            region_kept = found;
        }
        if (!found && S.n && R.n) found = region_kept = try_base(base.s, L, S, R);
        if (!found && !S.n && R.n) found = region_kept = try_base(base.s, L, none, R);
        if (!found && R.n) {
            // "zh_TW" is "zh_Hant_TW": the script the region writes the
            // language in; and "en_Latn_US" is "en_US".
            char likely_script[5] = {};
            span S2{};
            {
                cstr lr, max;
                builder b(lr.s);
                base_name(&b, L, none, R);
                UErrorCode status = U_ZERO_ERROR;
                int32_t m = uloc_addLikelySubtags(lr.s, max.s, locale_capacity, &status);
                if (U_SUCCESS(status) && m > 0 && m < locale_capacity) {
                    max.s[m] = '\0';
                    status = U_ZERO_ERROR;
                    int32_t k = uloc_getScript(max.s, likely_script, sizeof likely_script, &status);
                    if (U_SUCCESS(status) && k == 4) S2 = span{likely_script, 4};
                }
            }
            if (!S.n && S2.n) {
                found = region_kept = try_base(base.s, L, S2, R);
                if (!found) found = try_base(base.s, L, S2, none);
            } else if (S.n && S2.n && std::memcmp(S.s, S2.s, 4) == 0) {
                found = region_kept = try_base(base.s, L, none, R);
            }
        }
        if (!found && S.n) found = try_base(base.s, L, S, none);
        if (!found) found = try_base(base.s, L, none, none);
        if (!found && in_list(uloc_getISOLanguages(), lang)) {
            // A language ICU knows without a locale of its own (it may have
            // plural rules, for instance).
            builder b(base.s);
            b.add(L);
            found = true;
        }
    }
    if (!found) base.s[0] = '\0';  // the root locale

    builder b(out);
    b.add(base.s);
    // The kept keywords, in the order of their names; a region the name lost
    // becomes "rg" unless the name has one.
    cstr lost_region;
    lost_region.s[0] = '\0';
    if ((keywords & lk_region) && R.n == 2 && !region_kept && in_list(uloc_getISOCountries(), region)) {
        lost_region.s[0] = to_lower(region[0]);
        lost_region.s[1] = to_lower(region[1]);
        std::memcpy(lost_region.s + 2, "zzzz", 5);
    }
    char sep = '@';
    for (const keyword_kind& kk : kept_keywords) {
        if (!(keywords & kk.set)) continue;
        bool is_rg = std::strcmp(kk.key, "rg") == 0;
        cstr value;
        value.s[0] = '\0';
        for (size_t i = 0; i < p.keyword_count && !value.s[0]; ++i) {
            // Keys in either spelling: "calendar" or "ca".
            cstr key;
            for (size_t k = 0; k < p.keys[i].n; ++k) key.s[k] = to_lower(p.keys[i].s[k]);
            key.s[p.keys[i].n] = '\0';
            const char* legacy = uloc_toLegacyKey(key.s);
            if (!legacy || std::strcmp(legacy, kk.key) != 0) continue;
            cstr v;
            for (size_t k = 0; k < p.values[i].n; ++k) v.s[k] = to_lower(p.values[i].s[k]);
            v.s[p.values[i].n] = '\0';
            const char* known = known_value(kk.key, v.s);
            size_t m = known ? std::strlen(known) : 0;
            if (m && m < sizeof value.s) std::memcpy(value.s, known, m + 1);
        }
        if (is_rg && !value.s[0]) std::memcpy(value.s, lost_region.s, std::strlen(lost_region.s) + 1);
        if (!value.s[0]) continue;
        size_t before = b.len;
        b.add(sep);
        b.add(kk.key);
        b.add('=');
        b.add(value.s);
        if (b.full) {
            // Not reached with the sets above; keep what fits.
            b.full = false;
            b.len = before;
            out[before] = '\0';
            break;
        }
        sep = ';';
    }
    return static_cast<int32_t>(b.len);
}

int32_t resolve_locale(locale_memo* m, const char* s, size_t n, uint32_t keywords, char out[locale_capacity]) {
    if (n >= static_cast<size_t>(locale_capacity)) {
        out[0] = '\0';
        return -1;
    }
    uint32_t h = 2166136261u ^ keywords;
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(s[i])) * 16777619u;
    h |= 1;  // never 0
    locale_memo::entry& e = m->entries[(h ^ (h >> 16)) % locale_memo::size];
    if (e.hash == h && e.keywords == keywords && e.raw_len == static_cast<int32_t>(n) &&
        std::memcmp(e.raw, s, n) == 0) {
        std::memcpy(out, e.resolved, static_cast<size_t>(e.len < 0 ? 0 : e.len) + 1);
        return e.len;
    }
    int32_t len = resolve_locale(s, n, keywords, out);
    e.hash = h;
    e.keywords = keywords;
    e.raw_len = static_cast<int32_t>(n);
    std::memcpy(e.raw, s, n);
    e.len = len;
    std::memcpy(e.resolved, out, static_cast<size_t>(len < 0 ? 0 : len) + 1);
    return len;
}

int32_t resolve_default_locale(uint32_t keywords, char out[locale_capacity]) {
    const char* d = uloc_getDefault();
    int32_t n = resolve_locale(d, std::strlen(d), keywords, out);
    if (n < 0) {
        out[0] = '\0';
        n = 0;
    }
    return n;
}

}  // namespace uw
