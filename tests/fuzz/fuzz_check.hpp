#pragma once
// Property checks inside the fuzz targets. A broken property prints what broke and aborts, which
// libFuzzer reports as a crash, saving the input that caused it.

#include <cstdio>
#include <cstdlib>

namespace corvane::fuzz {

[[noreturn]] inline void fail(const char* file, int line, const char* what) {
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, what);
    std::abort();
}

}  // namespace corvane::fuzz

#define FUZZ_CHECK(condition)                                                    \
    do {                                                                         \
        if (!(condition)) ::corvane::fuzz::fail(__FILE__, __LINE__, #condition); \
    } while (0)
