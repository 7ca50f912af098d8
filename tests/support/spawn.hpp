#pragma once
// Starts a program as a child that dies with this process, its standard output and error on the
// given descriptors.

#include <sys/types.h>

#include <string>
#include <vector>

namespace corvane::testing {

// `argv[0]` is the program's path. Returns the child's pid, or -1 when fork fails. The caller
// closes its copies of `out_fd` and `err_fd` afterwards.
pid_t spawn(const std::vector<std::string>& argv, int out_fd, int err_fd);

}  // namespace corvane::testing
