// Start-up paths of the program that end before the connection loop: their exit statuses and
// what they leave on standard output and standard error.
#include "app/main_task.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/stop_guard.hpp"

namespace corvane::app {
namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Runs the program in this process with standard output and error captured in files.
class Startup : public ::testing::Test {
protected:
    Outcome run_program(std::initializer_list<const char*> args) {
        std::vector<char*> argv{const_cast<char*>("corvane-miner")};
        for (const char* a : args) argv.push_back(const_cast<char*>(a));
        // The array ends with a null pointer as in a real main, and argc leaves it out: for
        // {"--version"} there are three entries and argc is 2.
        argv.push_back(nullptr);

        Capture out(STDOUT_FILENO), err(STDERR_FILENO);
        const int status = run(int(argv.size() - 1), argv.data());
        // Braced initialisers are evaluated left to right, so standard output is restored before
        // standard error.
        return {status, out.finish(), err.finish()};
    }

private:
    // Redirects at descriptor level, so output is caught whichever stream wrote it. Call finish()
    // exactly once: it is what restores the descriptor and removes the file.
    class Capture {
    public:
        explicit Capture(int fd) : fd_(fd) {
            // Text buffered earlier must go to the original descriptor, or it would show up in the
            // capture.
            std::fflush(nullptr);
            // mkstemp replaces the X characters inside path_, which therefore has to be a writable
            // array and afterwards names the real file.
            file_ = ::mkstemp(path_);
            saved_ = ::dup(fd_);
            ::dup2(file_, fd_);
        }
        std::string finish() {
            // Flushed while the descriptor still points at the file; later, the remaining text
            // would escape to the real stream.
            std::fflush(nullptr);
            ::dup2(saved_, fd_);
            ::close(saved_);
            ::close(file_);
            // Opening by path reads from the start of the file.
            std::ifstream in(path_);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ::unlink(path_);
            return text;
        }

    private:
        int fd_;
        int file_ = -1;
        int saved_ = -1;
        char path_[32] = "/tmp/corvane_startup_XXXXXX";
    };
};

// An address with a port and a host name are both refused with status 1, an empty standard output
// and exactly one error line that quotes the address.
TEST_F(Startup, NodeAddressThatIsNotAnIpEndsBeforeTheReport) {
    for (const char* address : {"127.0.0.5:9000", "localhost"}) {
        const Outcome o = run_program({"-a", "m", "-s", address});
        EXPECT_EQ(o.status, 1) << address;
        EXPECT_EQ(o.out, "") << address;
        EXPECT_EQ(o.err.rfind("Error: ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find(address), std::string::npos) << o.err;
        EXPECT_TRUE(o.err.ends_with("\n"));
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    }
}

// Requested text goes to standard output with status 0, a usage error to standard error with
// status 2.
TEST_F(Startup, ParserOutcomesArePrintedWhereTheyBelong) {
    const Outcome version = run_program({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "corvane-miner 0.3.17\n");
    EXPECT_EQ(version.err, "");

    const Outcome missing = run_program({});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("--mining-address is required"), std::string::npos);
}

TEST(StopGuard, SetsTheFlagWhenItsScopeEnds) {
    const StopFlag flag = std::make_shared<std::atomic<bool>>(false);
    {
        const StopGuard guard(flag);
        EXPECT_FALSE(flag->load());
    }
    EXPECT_TRUE(flag->load());
}

}  // namespace
}  // namespace corvane::app
