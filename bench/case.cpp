// fold and title of icu.utf8 and icu.ustring on 1 MiB of mixed text against
// ICU's UTF-8 and UTF-16 case maps called directly.
#include "bench.h"
#include "words.h"

#include <unicode/ucasemap.h>
#include <unicode/ustring.h>

#include <cstdlib>

// Puts one mixed text into a Lua state, as a Lua string and as a ustring, and times fold and title
// on both. The same text goes to ICU from C++ through two adapters, one writing UTF-8 and one
// UTF-16, that add a fresh output buffer to the timed work. The Lua globals and the two case maps
// have to exist before the report calls, which do the timing while their arguments are evaluated.
int main() {
    lua_State* L = bench::new_state();
    bench::run(L, "U = require 'icu.ustring' U8 = require 'icu.utf8'");
    std::string text = bench::sample_mib();
    std::u16string units = bench::to_utf16(text);
    lua_pushlstring(L, text.data(), text.size());
    lua_setglobal(L, "TEXT");
    // Converted before any timing, so the ustring rows measure the case mapping and not the
    // conversion from UTF-8.
    bench::run(L, "UTEXT = U(TEXT)");
    std::printf("case: %zu bytes of UTF-8, %zu UTF-16 units\n", text.size(), units.size());

    UErrorCode st = U_ZERO_ERROR;
    UCaseMap* fold = ucasemap_open("", U_FOLD_CASE_DEFAULT, &st);
    UCaseMap* title = ucasemap_open(nullptr, 0, &st);
    // The direct calls write into a fresh buffer of the source size plus a
    // margin, as any caller producing a new string must.
    auto utf8_call = [&](auto map) {
        return bench::time_ms([&] {
            // For a text of exactly 1048576 bytes this gives 1048576 + 131072 + 16 = 1179664
            // bytes. A longer result makes ICU report an overflow, which is printed below while
            // the timing goes on.
            int32_t cap = static_cast<int32_t>(text.size() + text.size() / 8 + 16);
            char* out = static_cast<char*>(std::malloc(static_cast<size_t>(cap)));
            UErrorCode e = U_ZERO_ERROR;
            map(out, cap, &e);
            if (U_FAILURE(e)) std::printf("%s\n", u_errorName(e));
            std::free(out);
        });
    };
    auto utf16_call = [&](auto map) {
        return bench::time_ms([&] {
            int32_t cap = static_cast<int32_t>(units.size() + units.size() / 8 + 16);
            // The capacity counts UTF-16 units, as ICU expects, so only the allocation is scaled
            // to bytes.
            UChar* out = static_cast<UChar*>(std::malloc(static_cast<size_t>(cap) * sizeof(UChar)));
            UErrorCode e = U_ZERO_ERROR;
            map(out, cap, &e);
            if (U_FAILURE(e)) std::printf("%s\n", u_errorName(e));
            std::free(out);
        });
    };
    const char* s = text.data();
    int32_t n = static_cast<int32_t>(text.size());
    const UChar* u = reinterpret_cast<const UChar*>(units.data());
    int32_t un = static_cast<int32_t>(units.size());

    bench::report("utf8.fold of 1 MiB", bench::time_lua(L, "local r = U8.fold(TEXT)"),
                  utf8_call([&](char* d, int32_t c, UErrorCode* e) { ucasemap_utf8FoldCase(fold, d, c, s, n, e); }),
                  "ucasemap_utf8FoldCase");
    bench::report("utf8.title of 1 MiB", bench::time_lua(L, "local r = U8.title(TEXT)"),
                  utf8_call([&](char* d, int32_t c, UErrorCode* e) { ucasemap_utf8ToTitle(title, d, c, s, n, e); }),
                  "ucasemap_utf8ToTitle");
    // Dropping r before the collection lets the result be freed inside the timed round, as the
    // direct side frees its buffer.
    bench::report("ustring.fold of 1 MiB", bench::time_lua(L, "local r = U.fold(UTEXT) r = nil collectgarbage()"),
                  utf16_call([&](UChar* d, int32_t c, UErrorCode* e) { u_strFoldCase(d, c, u, un, U_FOLD_CASE_DEFAULT, e); }),
                  "u_strFoldCase");
    bench::report("ustring.title of 1 MiB", bench::time_lua(L, "local r = U.title(UTEXT) r = nil collectgarbage()"),
                  utf16_call([&](UChar* d, int32_t c, UErrorCode* e) { ucasemap_toTitle(title, d, c, u, un, e); }),
                  "ucasemap_toTitle");
    // Same Lua work as the row above, against the call that takes no case map and so cannot keep a
    // break iterator between calls.
    bench::report("ustring.title of 1 MiB", bench::time_lua(L, "local r = U.title(UTEXT) r = nil collectgarbage()"),
                  utf16_call([&](UChar* d, int32_t c, UErrorCode* e) { u_strToTitle(d, c, u, un, nullptr, nullptr, e); }),
                  "u_strToTitle");
    ucasemap_close(fold);
    ucasemap_close(title);
    lua_close(L);
}
