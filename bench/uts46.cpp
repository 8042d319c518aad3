// icu.idna's UTS #46 conversion of names against ICU's UIDNA functions
// called directly, on 100,000 names made from a word list (wngerman or
// wamerican) or, without one, synthetic names.
#include "bench.h"
#include "words.h"

#include <unicode/uidna.h>

int main() {
    lua_State* L = bench::new_state();
    bench::run(L, "U = require 'icu.ustring' I = require 'icu.idna'");
    std::string source;
    std::vector<std::string> words = bench::load_words(100000, &source);
    std::vector<std::string> names;
    // load_words returns at most 100000 words, so a smaller count means that the list is absent or
    // too short. The words are then left unused and all names are synthetic.
    if (words.size() < 100000) {
        // Every third name is non-ASCII: 0 gives bücher0.de, while 1 and 2 give label1.de and
        // label2.de. The literal is split because the c of "cher" would otherwise be read as part
        // of the hex escape.
        for (int i = 0; i < 100000; ++i) names.push_back((i % 3 ? "label" : "b\xc3\xbc" "cher") + std::to_string(i) + ".de");
        std::printf("uts46: 100000 synthetic names\n");
    } else {
        for (const auto& w : words) names.push_back("www." + w + ".de");
        std::printf("uts46: 100000 names www.<word>.de, words from %s\n", source.c_str());
    }
    bench::set_string_table(L, "NAMES", names);
    // Converted before the timing, so that the ustring run measures no decoding.
    bench::run(L, "UNAMES = {} for i, w in ipairs(NAMES) do UNAMES[i] = U(w) end");
    double ours = bench::time_lua(L, "local f, N = I.nametoascii, NAMES for i = 1, #N do local r = f(N[i]) end");
    double ours_u = bench::time_lua(L, "local f, N = I.nametoascii, UNAMES for i = 1, #N do local r = f(N[i]) end");

    UErrorCode st = U_ZERO_ERROR;
    // One instance, opened outside the timing, serves all direct calls. Nontransitional processing
    // keeps ß as a letter of its own instead of mapping it to ss.
    UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                      UIDNA_NONTRANSITIONAL_TO_UNICODE, &st);
    std::vector<std::u16string> units;
    for (const auto& n : names) units.push_back(bench::to_utf16(n));
    double direct = bench::time_ms([&] {
        char out[512];
        for (const auto& n : names) {
            UIDNAInfo info = UIDNA_INFO_INITIALIZER;
            // Reset for each name: ICU functions return at once when given a failed code, so one
            // failure would turn the later calls into no work.
            UErrorCode e = U_ZERO_ERROR;
            uidna_nameToASCII_UTF8(idna, n.data(), static_cast<int32_t>(n.size()), out, 512, &info, &e);
        }
    });
    double direct_u = bench::time_ms([&] {
        UChar out[512];
        for (const auto& u : units) {
            UIDNAInfo info = UIDNA_INFO_INITIALIZER;
            UErrorCode e = U_ZERO_ERROR;
            uidna_nameToASCII(idna, reinterpret_cast<const UChar*>(u.data()), static_cast<int32_t>(u.size()), out, 512,
                              &info, &e);
        }
    });
    uidna_close(idna);
    bench::report("nametoascii of 1e5 strings", ours, direct, "uidna_nameToASCII_UTF8");
    bench::report("nametoascii of 1e5 ustrings", ours_u, direct_u, "uidna_nameToASCII");
    // What a Lua loop costs that calls a C function making a new string of
    // each name (Lua 5.1 interns every string it makes).
    double floor = bench::time_lua(L, "local f, N = string.upper, NAMES for i = 1, #N do local r = f(N[i]) end");
    // The floor takes the place of the module's time here, which sets it against the same direct
    // anchor as the first report.
    bench::report("  (floor: string.upper of the same names)", floor, direct, "uidna_nameToASCII_UTF8");
    lua_close(L);
}
