// The installed logger, end to end: records go to standard error whole, one line each, also when
// many threads log at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "log/log.hpp"

namespace corvane::log {
namespace {

// Points descriptor 2 at a temporary file, logs from eight threads, then checks the file line by
// line. Redirecting the descriptor catches the output however the logger writes it.
TEST(Logger, ConcurrentRecordsNeverInterleave) {
    char path[] = "/tmp/corvane_log_emit_XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    // Kept so that standard error can be put back before the checks, whose failure messages should
    // not land in the file.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(fd, STDERR_FILENO);

    // If this were written, the line pattern and the count below would both fail.
    info(kMain, "before init is discarded");
    ::setenv("CORVANE_LOG", "info,corvane_miner::miner=warn", 1);
    ::setenv("CORVANE_LOG_STYLE", "never", 1);
    // The variables must be set before this call. Style "never" keeps colour codes out of the
    // lines matched below.
    init_logger(false, false);

    constexpr int kThreads = 8;
    constexpr int kLines = 300;
    // Long records make a write that is split or mixed with another easier to see.
    const std::string payload(200, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                info(kClient,
                     "thread " + std::to_string(t) + " line " + std::to_string(i) + " " + payload);
                info(kMiner, "filtered out");
            }
        });
    }
    for (auto& thread : threads) thread.join();

    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ::close(fd);
    ::unlink(path);

    // A single digit for the thread number is enough while kThreads is at most 10.
    const std::regex line_re(
        R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ INFO  corvane_miner::client\] thread \d line \d+ x{200})");
    std::size_t lines = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "unterminated last line";
        const std::string line = text.substr(start, end - start);
        ASSERT_TRUE(std::regex_match(line, line_re)) << line;
        ++lines;
        start = end + 1;
    }
    // 8 threads times 300 lines is 2400. The filtered kMiner records must add nothing.
    EXPECT_EQ(lines, std::size_t(kThreads * kLines));
}

}  // namespace
}  // namespace corvane::log
