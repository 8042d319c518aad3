// Command-line options of the reliability host: --name value pairs.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

namespace rh {

// Each lookup scans argv afresh and the first match wins; the strings are borrowed from argv, not
// copied.
struct options {
    int argc;
    char** argv;

    const char* get(const char* name, const char* def = nullptr) const {
        // Stops one short of the end, so a name given last, with no value after it, yields def.
        for (int i = 0; i + 1 < argc; ++i)
            if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
        return def;
    }
    long num(const char* name, long def) const {
        const char* v = get(name);
        // Text that does not start with a number reads as 0, not as def.
        return v ? std::strtol(v, nullptr, 10) : def;
    }
    bool flag(const char* name) const {
        for (int i = 0; i < argc; ++i)
            if (std::strcmp(argv[i], name) == 0) return true;
        return false;
    }
};

int allocfail_main(const options& o);
int threads_main(const options& o);
int gcstress_main(const options& o);
int list_main(const options& o);

}  // namespace rh
