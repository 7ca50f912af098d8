// Start-up paths of the program that end before the connection loop: their exit statuses and
// what they leave on standard output and standard error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "app/kernel_choice.hpp"
#include "app/main_task.hpp"
#include "app/stop_guard.hpp"
#include "corvanex/kernels.hpp"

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
    class Capture {
      public:
        explicit Capture(int fd) : fd_(fd) {
            std::fflush(nullptr);
            file_ = ::mkstemp(path_);
            saved_ = ::dup(fd_);
            ::dup2(file_, fd_);
        }
        std::string finish() {
            std::fflush(nullptr);
            ::dup2(saved_, fd_);
            ::close(saved_);
            ::close(file_);
            std::ifstream in(path_);
            std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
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

// A kernel request that cannot be met ends the start-up before the system report, like a bad node
// address, with the variable's name in the error.
TEST_F(Startup, UnusableKernelRequestEndsTheStartUp) {
    ::setenv(kKernelsVariable, "sha256=sha1", 1);
    const Outcome o = run_program({"-a", "m", "-s", "127.0.0.1", "-p", "1"});
    ::unsetenv(kKernelsVariable);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("Error: CORVANE_KERNELS: unknown sha256 kernel sha1"), std::string::npos)
        << o.err;
    EXPECT_EQ(o.err.find("Failed to connect"), std::string::npos) << o.err;
}

// The start-up line names the kernel of every family and the batch width; a request fixes them.
TEST(ChooseKernels, NamesEveryFamilyAndKeepsTheRequest) {
    const Result<std::string> line =
        choose_kernels("branch=portable sha256=portable sort=portable lanes=2");
    ASSERT_TRUE(line) << line.error().text;
    EXPECT_EQ(line.value().rfind("Kernels: branch portable, sha256 portable, sort portable, 2 "
                                 "lanes (measured in ",
                                 0),
              0u)
        << line.value();
    const corvanex::KernelChoice chosen = corvanex::selected_kernels();
    EXPECT_EQ(chosen.lanes, 2u);

    const Result<std::string> measured = choose_kernels(nullptr);
    ASSERT_TRUE(measured) << measured.error().text;
    for (const char* part : {"Kernels: branch ", ", sha256 ", ", sort ", " lanes"})
        EXPECT_NE(measured.value().find(part), std::string::npos) << measured.value();
    EXPECT_FALSE(choose_kernels("lanes=0"));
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
