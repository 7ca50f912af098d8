#pragma once
// One line per event on standard output, written whole and flushed, so that a reader on a pipe
// sees every line as soon as it happens.

#include <string_view>

namespace corvane::testnode {

void print_line(std::string_view line);

}  // namespace corvane::testnode
