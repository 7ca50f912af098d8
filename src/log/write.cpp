#include "log/write.hpp"

#include <unistd.h>

#include <cerrno>

namespace corvane::log {

void write_all(int fd, std::string_view data) noexcept {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            // An interrupted call wrote nothing, so the same range is tried again.
            if (errno == EINTR) continue;
            return;
        }
        p += n;
        left -= std::size_t(n);
    }
}

}  // namespace corvane::log
