#pragma once
// An invariant check that stays on in release builds: a broken invariant stops the program.

#include <cstdio>
#include <cstdlib>

#define CORVANEX_CHECK(cond)                                                                  \
    do {                                                                                      \
        if (!(cond)) [[unlikely]] {                                                           \
            std::fprintf(stderr, "%s:%d: assertion failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                     \
        }                                                                                     \
    } while (0)
