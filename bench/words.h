// Inputs shared by the benchmarks of the text services: a Debian word list
// (package wngerman, or wamerican), shuffled, and the multilingual sample.
#pragma once

#include <lua.hpp>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

// The multilingual sample repeated to at least 1 MiB.
inline std::string sample_mib() {
    std::ifstream in(UW_SOURCE_DIR "/bench/data/multilingual.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string unit = ss.str(), text;
    while (text.size() < (1u << 20)) text += unit;
    return text;
}

inline std::u16string to_utf16(const std::string& s) {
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
inline std::vector<std::string> load_words(size_t count, std::string* source) {
    const char* lists[] = {"/usr/share/dict/ngerman", "/usr/share/dict/american-english"};
    std::vector<std::string> words;
    for (const char* path : lists) {
        std::ifstream in(path);
        if (!in) continue;
        *source = path;
        std::string w;
        while (std::getline(in, w))
            if (!w.empty()) words.push_back(w);
        break;
    }
    uint64_t seed = 0x9e3779b97f4a7c15u;
    for (size_t i = words.size(); i > 1; --i) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        std::swap(words[i - 1], words[static_cast<size_t>(seed >> 33) % i]);
    }
    if (words.size() > count) words.resize(count);
    return words;
}

// Sets the global `name` to an array of the strings.
inline void set_string_table(lua_State* L, const char* name, const std::vector<std::string>& list) {
    lua_createtable(L, static_cast<int>(list.size()), 0);
    for (size_t i = 0; i < list.size(); ++i) {
        lua_pushlstring(L, list[i].data(), list[i].size());
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    lua_setglobal(L, name);
}

}  // namespace bench
