// icu.collator, icu.normalizer and icu.idna against the same ICU functions
// called directly from C++.
//
// Collation sorts 100,000 words of a real language, read from a Debian word
// list (package wngerman, or wamerican); without one that case is skipped.
#include "bench.h"

#include <unicode/ucol.h>
#include <unicode/uidna.h>
#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/unorm.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The file is repeated whole until 2^20 bytes are reached: a file of 300,000 bytes would be taken
// four times, giving 1,200,000. It must not be empty, as the loop ends only by growing.
std::string sample_mib() {
    std::ifstream in(UW_SOURCE_DIR "/bench/data/multilingual.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string unit = ss.str(), text;
    while (text.size() < (1u << 20)) text += unit;
    return text;
}

// The buffer has one unit per input byte plus one for the terminator, which covers the worst case,
// plain ASCII. n comes back without the terminator, and the final resize cuts the string to it.
std::u16string to_utf16(const std::string& s) {
    std::u16string out(s.size() + 1, u'\0');
    int32_t n = 0;
    UErrorCode st = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(&out[0]), static_cast<int32_t>(out.size()), &n, s.data(),
                         static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &st);
    out.resize(static_cast<size_t>(n));
    return out;
}

// Up to `count` words of the first word list found, shuffled with a fixed
// seed (the lists are sorted, which would flatter any sort).
std::vector<std::string> load_words(size_t count, std::string* source) {
    // The order is the preference: the first list that opens is read alone, and source receives
    // its path. If none opens, the result is empty and source is left as it was.
    const char* lists[] = {"/usr/share/dict/ngerman", "/usr/share/dict/american-english"};
    std::vector<std::string> words;
    for (const char* path : lists) {
        std::ifstream in(path);
        if (!in) continue;
        *source = path;
        std::string w;
        // Empty lines are dropped, so every word has at least one byte.
        while (std::getline(in, w))
            if (!w.empty()) words.push_back(w);
        break;
    }
    uint64_t seed = 0x9e3779b97f4a7c15u;
    // A Fisher-Yates shuffle from the back: with three words, i = 3 picks from indexes 0 to 2,
    // then i = 2 from 0 to 1. The condition i > 1 also covers an empty list.
    for (size_t i = words.size(); i > 1; --i) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        // Only the high 31 bits are used, because the low bits of such a generator repeat after
        // short periods.
        std::swap(words[i - 1], words[static_cast<size_t>(seed >> 33) % i]);
    }
    // Cutting after the shuffle takes a sample of the whole list. Cutting before it would keep
    // only the first words of the alphabet.
    if (words.size() > count) words.resize(count);
    return words;
}

// The table is created with room for the whole list, so it does not grow while it is filled.
void set_string_table(lua_State* L, const char* name, const std::vector<std::string>& list) {
    lua_createtable(L, static_cast<int>(list.size()), 0);
    for (size_t i = 0; i < list.size(); ++i) {
        lua_pushlstring(L, list[i].data(), list[i].size());
        // The string is on top of the stack and the table just below it, hence -2. lua_rawseti
        // pops the string, and Lua's indexes start at 1.
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    lua_setglobal(L, name);
}

// Best-of-N time of a chunk, with a full collection before each round so
// that results made by an earlier round are not found in the pool again.
double time_lua_fresh(lua_State* L, const std::string& code, int rounds = 5) {
    // Larger than any real time, so the first round always replaces it.
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        lua_gc(L, LUA_GCCOLLECT, 0);
        // One round per call, since the repetition is done here: more rounds inside time_lua would
        // run without a collection between them. The collection itself stays outside the measured
        // time.
        double ms = bench::time_lua(L, code, 1);
        if (ms < best) best = ms;
    }
    return best;
}

void bench_collation(lua_State* L) {
    std::string source;
    std::vector<std::string> words = load_words(100000, &source);
    // Returning here is harmless to the later sections, because no global has been set yet.
    if (words.size() < 100000) {
        std::printf("collation: skipped (no word list of 100,000 words; install wngerman or wamerican)\n");
        return;
    }
    std::printf("collation: %zu words from %s\n", words.size(), source.c_str());
    set_string_table(L, "WORDS", words);
    // UWORDS keeps the order of WORDS, so every sort starts from the same shuffled sequence.
    bench::run(L, "C = require 'icu.collator' COLL = C.open('de') UWORDS = {} "
                  "for i, w in ipairs(WORDS) do UWORDS[i] = U(w) end");
    // table.sort works in place, so each round fills a fresh t. Sorting UWORDS itself would hand
    // later rounds a list already in order. The copying is part of the time, as filling the
    // pointer vector is in the C++ case.
    double ours = bench::time_lua(L,
        "local lt, c, t = C.lessthan, COLL, {} for i, w in ipairs(UWORDS) do t[i] = w end "
        "table.sort(t, function(a, b) return lt(c, a, b) end)", 3);
    // The same sort, but the method is looked up on the collator at every comparison instead of
    // once in a local.
    double method = bench::time_lua(L,
        "local c, t = COLL, {} for i, w in ipairs(UWORDS) do t[i] = w end "
        "table.sort(t, function(a, b) return c:lessthan(a, b) end)", 3);
    // No collator is involved: this shows what table.sort and its calls of a Lua comparison
    // function cost by themselves.
    double bytes = bench::time_lua(L,
        "local t = {} for i, w in ipairs(WORDS) do t[i] = w end "
        "table.sort(t, function(a, b) return a < b end)", 3);

    // Filled before the timing and not changed afterwards, because the sort below holds pointers
    // to its elements.
    std::vector<std::u16string> units;
    for (const auto& w : words) units.push_back(to_utf16(w));
    UErrorCode st = U_ZERO_ERROR;
    UCollator* coll = ucol_open("de", &st);
    double direct = bench::time_ms([&] {
        // Sorting pointers means that a swap moves one pointer and not a string. The vector is
        // rebuilt in each round, so every round sorts the shuffled order.
        std::vector<const std::u16string*> v;
        v.reserve(units.size());
        for (const auto& u : units) v.push_back(&u);
        std::sort(v.begin(), v.end(), [&](const std::u16string* a, const std::u16string* b) {
            // Only UCOL_LESS counts as true, so equal words compare false both ways, which
            // std::sort requires of its comparison.
            return ucol_strcoll(coll, reinterpret_cast<const UChar*>(a->data()), static_cast<int32_t>(a->size()),
                                reinterpret_cast<const UChar*>(b->data()), static_cast<int32_t>(b->size())) ==
                   UCOL_LESS;
        });
    }, 3);
    ucol_close(coll);
    bench::report("sort 1e5 words, table.sort + lessthan", ours, direct, "std::sort + ucol_strcoll");
    bench::report("sort 1e5 words, table.sort + c:lessthan", method, direct, "std::sort + ucol_strcoll");
    bench::report("  (floor: same sort of byte strings with <)", bytes, direct, "std::sort + ucol_strcoll");
    bench::run(L, "WORDS, UWORDS = nil, nil collectgarbage()");
}

void bench_normalization(lua_State* L) {
    std::string text = sample_mib();
    std::u16string units = to_utf16(text);
    lua_pushlstring(L, text.data(), text.size());
    lua_setglobal(L, "TEXT");
    // UNFD is the decomposed text, kept as the input for the cases that compose it again.
    bench::run(L, "N = require 'icu.normalizer' UTEXT = U(TEXT) UNFD = N.normalize(UTEXT, 'nfd')");
    std::printf("normalization: %zu bytes of UTF-8, %zu UTF-16 units\n", text.size(), units.size());

    // The direct calls allocate a result buffer per call, as any caller
    // producing a new string must, and size it so that one call suffices.
    auto direct_normalize = [](const std::u16string& src, UNormalizationMode mode) {
        // Room for three units per source unit, and the 16 keeps the buffer from being empty:
        // 1,000 units give 3,016. A longer result is not written past the end but sets a failure
        // status, which is printed below.
        size_t cap = 3 * src.size() + 16;
        UChar* out = static_cast<UChar*>(std::malloc(cap * sizeof(UChar)));
        UErrorCode st = U_ZERO_ERROR;
        unorm_normalize(reinterpret_cast<const UChar*>(src.data()), static_cast<int32_t>(src.size()), mode, 0, out,
                        static_cast<int32_t>(cap), &st);
        if (U_FAILURE(st)) std::printf("unorm_normalize: %s\n", u_errorName(st));
        std::free(out);
    };
    UErrorCode st = U_ZERO_ERROR;
    // The C++ counterpart of UNFD, made once outside the timing and then cut to the length ICU
    // returns.
    std::u16string nfd(3 * units.size() + 16, u'\0');
    int32_t nfd_len = unorm_normalize(reinterpret_cast<const UChar*>(units.data()), static_cast<int32_t>(units.size()),
                                      UNORM_NFD, 0, reinterpret_cast<UChar*>(&nfd[0]),
                                      static_cast<int32_t>(nfd.size()), &st);
    nfd.resize(static_cast<size_t>(nfd_len));

    // Both timings are arguments of one call, so C++ does not fix which runs first. Neither relies
    // on the other.
    bench::report("normalize 1 MiB to NFC (text is NFC)",
                  time_lua_fresh(L, "local r = N.normalize(UTEXT, 'nfc')"),
                  bench::time_ms([&] { direct_normalize(units, UNORM_NFC); }), "unorm_normalize");
    bench::report("normalize 1 MiB to NFD",
                  time_lua_fresh(L, "local r = N.normalize(UTEXT, 'nfd')"),
                  bench::time_ms([&] { direct_normalize(units, UNORM_NFD); }), "unorm_normalize");
    // Here composing has real work to do: an "a" followed by U+0301 has to become the single
    // U+00E1.
    bench::report("normalize its NFD form to NFC",
                  time_lua_fresh(L, "local r = N.normalize(UNFD, 'nfc')"),
                  bench::time_ms([&] { direct_normalize(nfd, UNORM_NFC); }), "unorm_normalize");
    // The forms by name: a Lua string as UTF-8, against Normalizer2's own
    // UTF-8 call into a buffer allocated per call; a ustring against
    // unorm2_normalize.
    std::string nfd8;
    {
        // The sink appends what ICU writes to nfd8, which is used as input both here and, as NFD8,
        // in Lua.
        icu::StringByteSink<std::string> sink(&nfd8);
        st = U_ZERO_ERROR;
        icu::Normalizer2::getNFDInstance(st)->normalizeUTF8(0, text, sink, nullptr, st);
    }
    lua_pushlstring(L, nfd8.data(), nfd8.size());
    lua_setglobal(L, "NFD8");
    auto direct_utf8 = [](const std::string& src, const icu::Normalizer2* nz) {
        int32_t cap = static_cast<int32_t>(3 * src.size() + 16);
        char* out = static_cast<char*>(std::malloc(static_cast<size_t>(cap)));
        // The sink stays within cap bytes: whatever does not fit is counted as overflow and not
        // written.
        icu::CheckedArrayByteSink sink(out, cap);
        UErrorCode s2 = U_ZERO_ERROR;
        nz->normalizeUTF8(0, src, sink, nullptr, s2);
        if (U_FAILURE(s2)) std::printf("normalizeUTF8: %s\n", u_errorName(s2));
        std::free(out);
    };
    // Differs from direct_normalize in taking a ready normalizer instance instead of a mode.
    auto direct_utf16 = [](const std::u16string& src, const UNormalizer2* nz) {
        size_t cap = 3 * src.size() + 16;
        UChar* out = static_cast<UChar*>(std::malloc(cap * sizeof(UChar)));
        UErrorCode s2 = U_ZERO_ERROR;
        unorm2_normalize(nz, reinterpret_cast<const UChar*>(src.data()), static_cast<int32_t>(src.size()), out,
                         static_cast<int32_t>(cap), &s2);
        std::free(out);
    };
    // The status is cleared because the three lookups below would do nothing if it held a failure.
    // The instances belong to ICU and must not be deleted.
    st = U_ZERO_ERROR;
    const icu::Normalizer2* nfc2 = icu::Normalizer2::getNFCInstance(st);
    const icu::Normalizer2* nfd2 = icu::Normalizer2::getNFDInstance(st);
    const icu::Normalizer2* cf2 = icu::Normalizer2::getNFKCCasefoldInstance(st);
    // ICU's C functions take the C++ normalizer under an opaque type, so a cast is all that is
    // needed to use one instance with both interfaces.
    auto c2 = [](const icu::Normalizer2* nz) { return reinterpret_cast<const UNormalizer2*>(nz); };
    bench::report("nfc of 1 MiB Lua string (text is NFC)", time_lua_fresh(L, "local r = N.nfc(TEXT)"),
                  bench::time_ms([&] { direct_utf8(text, nfc2); }), "normalizeUTF8");
    bench::report("nfc of its NFD form, Lua string", time_lua_fresh(L, "local r = N.nfc(NFD8)"),
                  bench::time_ms([&] { direct_utf8(nfd8, nfc2); }), "normalizeUTF8");
    bench::report("nfd of 1 MiB Lua string", time_lua_fresh(L, "local r = N.nfd(TEXT)"),
                  bench::time_ms([&] { direct_utf8(text, nfd2); }), "normalizeUTF8");
    bench::report("nfkccf of 1 MiB Lua string", time_lua_fresh(L, "local r = N.nfkccf(TEXT)"),
                  bench::time_ms([&] { direct_utf8(text, cf2); }), "normalizeUTF8");
    // The ICU call only answers yes or no, so this anchor allocates no result buffer.
    bench::report("check(s, 'nfc') of 1 MiB Lua string", time_lua_fresh(L, "local r = N.check(TEXT, 'nfc')"),
                  bench::time_ms([&] {
                      UErrorCode s2 = U_ZERO_ERROR;
                      nfc2->isNormalizedUTF8(text, s2);
                  }), "isNormalizedUTF8");
    bench::report("nfc of 1 MiB ustring (text is NFC)", time_lua_fresh(L, "local r = N.nfc(UTEXT)"),
                  bench::time_ms([&] { direct_utf16(units, c2(nfc2)); }), "unorm2_normalize");
    bench::report("nfc of its NFD form, ustring", time_lua_fresh(L, "local r = N.nfc(UNFD)"),
                  bench::time_ms([&] { direct_utf16(nfd, c2(nfc2)); }), "unorm2_normalize");
    bench::report("nfkccf of 1 MiB ustring", time_lua_fresh(L, "local r = N.nfkccf(UTEXT)"),
                  bench::time_ms([&] { direct_utf16(units, c2(cf2)); }), "unorm2_normalize");
    // Long runs of marks out of order stay linear (ICU alone is quadratic).
    std::printf("nfc of one base and n marks out of order, n doubling:");
    // After the loop, last and prev hold the times of the two longest runs, 131,072 and 65,536
    // marks.
    double last = 0, prev = 0;
    for (int marks = 8192; marks <= 131072; marks *= 2) {
        // Each repeat holds two marks, hence half the count: 8,192 marks are 4,096 repeats.
        bench::run(L, "RUN = 'a' .. ('\\204\\129\\204\\150'):rep(" + std::to_string(marks / 2) + ")");
        prev = last;
        last = time_lua_fresh(L, "local r = N.nfc(RUN)", 3);
        std::printf(" %.3g", last);
    }
    // The logarithm gives the exponent of growth: if twice the marks take twice the time it is 1,
    // which is linear, and if they take four times as long it is 2, which is quadratic.
    std::printf(" ms; growth %.2f\n", std::log2(last / prev));
    bench::run(L, "TEXT, UTEXT, UNFD, NFD8, RUN = nil, nil, nil, nil, nil collectgarbage()");
}

// Length of the ASCII form of a label (the input's when ICU refuses it).
size_t ascii_length(const std::string& label) {
    std::u16string u = to_utf16(label);
    // An ASCII form that does not fit in 256 units makes the call fail, and the label then counts
    // with its input length.
    UChar out[256];
    UParseError pe;
    UErrorCode st = U_ZERO_ERROR;
    int32_t n = uidna_toASCII(reinterpret_cast<const UChar*>(u.data()), static_cast<int32_t>(u.size()), out, 256,
                              UIDNA_DEFAULT, &pe, &st);
    size_t m = U_SUCCESS(st) ? static_cast<size_t>(n) : 0;
    // The longer of the two forms decides: "bücher" has 6 units, its ASCII form "xn--bcher-kva"
    // has 13, so the result is 13. A limit on this value therefore holds for both forms.
    return m > u.size() ? m : u.size();
}

// Times toascii over the labels against uidna_toASCII over the same labels.
void time_toascii(lua_State* L, const char* name, const std::vector<std::string>& labels) {
    set_string_table(L, "LABELS", labels);
    // The labels become ustrings before the clock starts, as the C++ side converts its units
    // beforehand.
    bench::run(L, "ULABELS = {} for i, w in ipairs(LABELS) do ULABELS[i] = U(w) end");
    double ours = time_lua_fresh(L,
        "local f, L, t = I.toascii, ULABELS, {} for i = 1, #L do t[i] = f(L[i]) end");
    std::vector<std::u16string> units;
    for (const auto& w : labels) units.push_back(to_utf16(w));
    double direct = bench::time_ms([&] {
        // One stack buffer serves all labels and each result is overwritten by the next, so the
        // C++ side allocates nothing per label.
        UChar out[256];
        for (const auto& u : units) {
            UParseError pe;
            // A new status per label, since a label that ICU refuses would otherwise make every
            // later call return at once.
            UErrorCode st = U_ZERO_ERROR;
            uidna_toASCII(reinterpret_cast<const UChar*>(u.data()), static_cast<int32_t>(u.size()), out, 256,
                          UIDNA_DEFAULT, &pe, &st);
        }
    });
    bench::report(name, ours, direct, "uidna_toASCII");
    bench::run(L, "LABELS, ULABELS = nil, nil collectgarbage()");
}

void bench_idna(lua_State* L) {
    bench::run(L, "I = require 'icu.idna'");
    std::string source;
    // No limit here: words with a long form are filtered out below, so more than 100,000 may be
    // needed to find enough short ones.
    std::vector<std::string> words = load_words(SIZE_MAX, &source);
    std::vector<std::string> labels, short_labels;
    for (const auto& w : words) {
        if (labels.size() < 100000) labels.push_back(w);
        // The size is tested first, so the conversion in ascii_length is skipped once the short
        // list is full.
        if (short_labels.size() < 100000 && ascii_length(w) < 16) short_labels.push_back(w);
    }
    // Both lists must be full. If either is not, the synthetic labels replace them and only one
    // case is run.
    if (labels.size() < 100000 || short_labels.size() < 100000) {
        // Without a word list: synthetic labels, a third of them non-ASCII.
        labels.clear();
        // Multiples of 3 get the non-ASCII stem, so the list starts with bücher0, label1, label2,
        // bücher3. The number keeps all labels distinct. The literal is split after the escape
        // because a hex escape would otherwise take the following "c" as another digit.
        for (int i = 0; i < 100000; ++i)
            labels.push_back((i % 3 ? "label" : "b\xc3\xbc" "cher") + std::to_string(i));
        std::printf("idna: 100000 synthetic labels (no word list with enough words)\n");
        time_toascii(L, "toascii of 1e5 labels", labels);
        return;
    }
    std::printf("idna: labels from %s\n", source.c_str());
    time_toascii(L, "toascii of 1e5 words as labels", labels);
    // Texts of 16 to 31 Latin-1 code units are where Lua 5.1's string hash
    // (which samples every other byte of such strings, here all the zero high
    // bytes) collides when the pool interns them; labels whose Unicode and
    // ASCII forms are both shorter show the cost of the binding itself.
    time_toascii(L, "toascii of 1e5 words, both forms < 16 units", short_labels);
}

}  // namespace

int main() {
    lua_State* L = bench::new_state();
    // U is used by the Lua code of all three sections, so it has to be set before them. Each
    // section loads its own module and clears its large tables and texts when it ends.
    bench::run(L, "U = require 'icu.ustring'");
    bench_collation(L);
    bench_normalization(L);
    bench_idna(L);
    lua_close(L);
}
