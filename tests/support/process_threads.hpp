#pragma once
// Threads of the test process, as the kernel lists them.

#include <dirent.h>

namespace corvane::testing {

inline int process_threads() {
    int n = 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (dirent* e = ::readdir(dir))
            if (e->d_name[0] != '.') ++n;
        ::closedir(dir);
    }
    return n;
}

}  // namespace corvane::testing
