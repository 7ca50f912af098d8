#pragma once
// Property checks inside the fuzz targets. A broken property prints what broke and aborts, which
// libFuzzer reports as a crash, saving the input that caused it.

#include <google/protobuf/message.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace corvane::fuzz {

[[noreturn]] inline void fail(const char* file, int line, const char* what) {
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, what);
    std::abort();
}

// Two messages hold the same fields: their encodings are equal. Unlike a field-by-field
// comparison this also holds for a NaN double.
inline bool same_message(const google::protobuf::Message& a, const google::protobuf::Message& b) {
    return a.GetDescriptor() == b.GetDescriptor() && a.SerializeAsString() == b.SerializeAsString();
}

}  // namespace corvane::fuzz

#define FUZZ_CHECK(condition)                                                   \
    do {                                                                        \
        if (!(condition)) ::corvane::fuzz::fail(__FILE__, __LINE__, #condition); \
    } while (0)
