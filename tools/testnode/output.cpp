/*
 * Appends the newline before locking, then writes and flushes under one mutex, so concurrent
 * callers cannot interleave their lines.
 */
#include "output.hpp"

#include <cstdio>
#include <mutex>
#include <string>

namespace corvane::testnode {

void print_line(std::string_view line) {
    static std::mutex mu;
    std::string whole(line);
    whole.push_back('\n');
    std::lock_guard lock(mu);
    std::fwrite(whole.data(), 1, whole.size(), stdout);
    std::fflush(stdout);
}

}  // namespace corvane::testnode
