// icu.collator's sort and sortkey against table.sort with plain < and
// against ICU's sort keys made and sorted directly in C++.
//
// 100,000 words of a real language, read from a Debian word list (package
// wngerman, or wamerican); without one the program says so and stops.
#include "bench.h"
#include "words.h"

#include <unicode/ucol.h>

#include <cstring>

namespace {

// Times a collator's sort and sort keys from Lua against the same work done with ICU in C++, on
// one shuffled word list held as Lua strings and as ustrings. The direct sort packs the keys into
// one block and sorts small references into it, so a reference is good only while that block is
// neither resized nor refilled. The Lua sort times have the cost of copying the list taken off
// before they are reported.
struct key_ref {
    const uint8_t* bytes;
    int32_t len;
    size_t pos;
};

// Sort keys of every text made with ucol_getSortKey into one block, then a
// stable sort of references to them: the work c:sort does, done directly.
template <class Units>
void sort_by_keys(UCollator* coll, const std::vector<Units>& texts, std::vector<uint8_t>& block,
                  std::vector<key_ref>& refs, std::vector<size_t>& offsets) {
    // The three vectors belong to the caller and clear() keeps their capacity, so later rounds
    // refill memory the first round allocated.
    block.clear();
    offsets.clear();
    for (const auto& t : texts) {
        size_t used = block.size();
        // Grows the block geometrically, so that appending many keys copies the old ones only a
        // few times. From empty it reserves 4096 bytes; with 3600 used only 496 are left, so it
        // reserves 4096 * 2 + 4096 = 12288.
        if (block.capacity() - used < 512) block.reserve(block.capacity() * 2 + 4096);
        block.resize(used + 512);
        int32_t n = ucol_getSortKey(coll, reinterpret_cast<const UChar*>(t.data()), static_cast<int32_t>(t.size()),
                                    block.data() + used, 512);
        // Cuts the 512 byte window back to the key's length, so the next key starts right behind
        // this one.
        block.resize(used + static_cast<size_t>(n));
        offsets.push_back(used);
    }
    // References are made only after the last key is in place, because growing the block moves it
    // and would leave earlier pointers dangling.
    refs.clear();
    for (size_t i = 0; i < texts.size(); ++i) {
        size_t end = i + 1 < texts.size() ? offsets[i + 1] : block.size();
        // A key ends where the next begins, and the 1 taken off is ICU's terminating zero byte.
        // Keys of 10 and 7 bytes give offsets 0 and 10, a block of 17 and lengths 9 and 6.
        refs.push_back({block.data() + offsets[i], static_cast<int32_t>(end - offsets[i] - 1), i});
    }
    std::stable_sort(refs.begin(), refs.end(), [](const key_ref& a, const key_ref& b) {
        int r = std::memcmp(a.bytes, b.bytes, static_cast<size_t>(std::min(a.len, b.len)));
        // When one key is a prefix of the other, the shorter sorts first. Equal keys compare as
        // neither less, so the stable sort keeps their input order.
        return r != 0 ? r < 0 : a.len < b.len;
    });
}

}  // namespace

int main() {
    lua_State* L = bench::new_state();
    bench::run(L, "U = require 'icu.ustring' C = require 'icu.collator'");
    std::string source;
    std::vector<std::string> words = bench::load_words(100000, &source);
    if (words.size() < 100000) {
        std::printf("collation: skipped (no word list of 100,000 words; install wngerman or wamerican)\n");
        return 0;
    }
    std::printf("collation: %zu shuffled words from %s, collator de\n", words.size(), source.c_str());
    bench::set_string_table(L, "WORDS", words);
    bench::run(L, "COLL = C.open('de') UWORDS = {} for i, w in ipairs(WORDS) do UWORDS[i] = U(w) end");

    // The sort works in place, so each round gets a new copy; otherwise rounds after the first
    // would be handed a sorted list.
    const char* copy = "local t = {} for i = 1, #W do t[i] = W[i] end ";
    auto lua_sort = [&](const char* list, const char* sort) {
        return bench::time_lua(L, std::string("local W = ") + list + " " + copy + sort, 5);
    };
    // With no sort statement the chunk only copies, which gives the time to subtract from the
    // three sorts below.
    double copy_only = lua_sort("WORDS", "");
    double ours = lua_sort("WORDS", "COLL:sort(t)") - copy_only;
    double ours_u = lua_sort("UWORDS", "COLL:sort(t)") - copy_only;
    double plain = lua_sort("WORDS", "table.sort(t)") - copy_only;

    UErrorCode st = U_ZERO_ERROR;
    UCollator* coll = ucol_open("de", &st);
    std::vector<std::u16string> units;
    for (const auto& w : words) units.push_back(bench::to_utf16(w));
    std::vector<uint8_t> block;
    std::vector<key_ref> refs;
    std::vector<size_t> offsets;
    double direct_u = bench::time_ms([&] { sort_by_keys(coll, units, block, refs, offsets); });
    // The Lua strings are UTF-8, so this anchor includes the conversion to UTF-16, while direct_u
    // starts from units made beforehand.
    double direct = bench::time_ms([&] {
        std::vector<std::u16string> converted;
        converted.reserve(words.size());
        for (const auto& w : words) converted.push_back(bench::to_utf16(w));
        sort_by_keys(coll, converted, block, refs, offsets);
    });
    bench::report("c:sort(t), 1e5 strings", ours, plain, "table.sort(t) with <");
    bench::report("c:sort(t), 1e5 strings", ours, direct, "UTF-8 to 16, getSortKey, sort");
    bench::report("c:sort(t), 1e5 ustrings", ours_u, direct_u, "getSortKey, sort");

    // The function, collator and list are held in locals, so the loop does no global or method
    // lookup per word.
    double keys = bench::time_lua(L, "local f, c, W = C.sortkey, COLL, WORDS for i = 1, #W do local k = f(c, W[i]) end", 5);
    double keys_u = bench::time_lua(L, "local f, c, W = C.sortkey, COLL, UWORDS for i = 1, #W do local k = f(c, W[i]) end", 5);
    uint8_t buf[512];
    double direct_keys_u = bench::time_ms([&] {
        for (const auto& u : units)
            ucol_getSortKey(coll, reinterpret_cast<const UChar*>(u.data()), static_cast<int32_t>(u.size()), buf, 512);
    });
    double direct_keys = bench::time_ms([&] {
        UChar tmp[256];
        for (const auto& w : words) {
            int32_t n = 0;
            UErrorCode e = U_ZERO_ERROR;
            // Ill-formed UTF-8 becomes U+FFFD instead of stopping the conversion with an error.
            u_strFromUTF8WithSub(tmp, 256, &n, w.data(), static_cast<int32_t>(w.size()), 0xFFFD, nullptr, &e);
            ucol_getSortKey(coll, tmp, n, buf, 512);
        }
    });
    std::vector<std::string> kept(units.size());
    double direct_kept = bench::time_ms([&] {
        for (size_t i = 0; i < units.size(); ++i) {
            int32_t n = ucol_getSortKey(coll, reinterpret_cast<const UChar*>(units[i].data()),
                                        static_cast<int32_t>(units[i].size()), buf, 512);
            // Stores the key without its terminating zero, so a returned length of 10 keeps 9
            // bytes. Later rounds can reuse the capacity each string already has.
            kept[i].assign(reinterpret_cast<const char*>(buf), static_cast<size_t>(n - 1));
        }
    });
    // What a Lua loop costs that calls a C function making a new string of
    // each word (Lua 5.1 interns every string it makes).
    double floor = bench::time_lua(L, "local f, W = string.upper, WORDS for i = 1, #W do local k = f(W[i]) end", 5);
    bench::report("sortkey of 1e5 strings", keys, direct_keys, "UTF-8 to 16, ucol_getSortKey");
    bench::report("sortkey of 1e5 ustrings", keys_u, direct_keys_u, "ucol_getSortKey");
    bench::report("sortkey of 1e5 ustrings", keys_u, direct_kept, "ucol_getSortKey, kept as std::string");
    // Here the floor takes the place of our own time, so the ratio shows how much of the gap to
    // ICU a plain Lua loop accounts for.
    bench::report("  (floor: string.upper of the same words)", floor, direct_keys_u, "ucol_getSortKey");
    ucol_close(coll);
    lua_close(L);
}
