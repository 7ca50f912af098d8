// The metrics endpoint read by a real Prometheus server, and the endpoint's start-up errors.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <thread>

#include "harness.hpp"
#include "support/http_get.hpp"

namespace corvane::integration {
namespace {

namespace fs = std::filesystem;
using testing::http_get;
using testing::url_encode;

std::optional<std::string> find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        // For the last entry find() returns npos, which min() turns into the string's length. With
        // "/usr/bin:/bin" the ends are 8 and 13; start then becomes 14, past the size of 13, and
        // the loop stops.
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return std::nullopt;
}

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "corvane-prometheus-XXXXXX").string();
        // mkdtemp() writes the chosen name over the X's in place, hence the writable string. On
        // failure path_ stays empty, which the test asserts against and the destructor takes as
        // nothing to remove.
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing, which in a destructor
        // would end the whole test program.
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// A Prometheus server on a loopback port that scrapes one target every half second.
class PrometheusServer {
  public:
    PrometheusServer(const std::string& binary, const fs::path& dir, std::uint16_t target_port)
        : port_(unused_loopback_port()) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the server starts and reads it. Prometheus rejects a scrape timeout
        // longer than the interval, so the two must be changed together.
        std::ofstream(dir / "prometheus.yml") << "global:\n"
                                                 "  scrape_interval: 500ms\n"
                                                 "  scrape_timeout: 400ms\n"
                                                 "scrape_configs:\n"
                                                 "  - job_name: corvane-miner\n"
                                                 "    static_configs:\n"
                                                 "      - targets: ['127.0.0.1:"
                                              << target_port << "']\n";
        child_ = ChildProcess::start({binary, "--config.file=" + (dir / "prometheus.yml").string(),
                                      "--storage.tsdb.path=" + (dir / "data").string(),
                                      "--web.listen-address=127.0.0.1:" + std::to_string(port_),
                                      "--log.level=warn"});
    }

    bool wait_ready(std::chrono::seconds timeout) const {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            const auto r = http_get(port_, "/-/ready");
            if (r && r->status == 200) return true;
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }

    // The value of an instant query whose result is one sample; nothing otherwise.
    std::optional<double> value(const std::string& expr) const {
        const auto r = http_get(port_, "/api/v1/query?query=" + url_encode(expr));
        if (!r || r->status != 200) return std::nullopt;
        // A reply holding "value":[1700000000.5,"42"] gives 42. An empty result has no such pair
        // and gives nothing, which keeps an absent series distinct from one that is zero.
        static const std::regex sample(R"re("value":\[[0-9.]+,"([^"]+)"\])re");
        std::smatch m;
        if (!std::regex_search(r->body, m, sample)) return std::nullopt;
        // Searching on behind the first match refuses an answer with two series instead of
        // returning whichever came first. Counters split by label are therefore queried through
        // sum().
        const std::string rest = m.suffix();
        if (std::regex_search(rest, sample)) return std::nullopt;  // more than one series
        return std::stod(m[1]);
    }

    // Every stored sample of a range selector's single series, oldest first.
    std::vector<double> samples(const std::string& range_expr) const {
        std::vector<double> out;
        const auto r = http_get(port_, "/api/v1/query?query=" + url_encode(range_expr));
        if (!r || r->status != 200) return out;
        // A range selector sent to the instant query endpoint returns the raw samples as a list:
        // "values":[[1.5,"10"],[2,"30"]] gives 10 and 30. The pattern ignores series boundaries,
        // so the samples of two series would run together.
        static const std::regex sample(R"re(\[[0-9.]+,"([^"]+)"\])re");
        for (std::sregex_iterator it(r->body.begin(), r->body.end(), sample), end; it != end; ++it)
            out.push_back(std::stod((*it)[1]));
        return out;
    }

    std::string log() const { return child_ ? child_->err().dump(40) : "not started"; }
    bool started() const { return child_ != nullptr; }

  private:
    std::uint16_t port_;
    std::unique_ptr<ChildProcess> child_;
};

// The server must be there where CI runs; elsewhere a missing one only skips.
std::optional<std::string> required_program(const std::string& name) {
    auto found = find_program(name);
    // The failure is recorded without leaving the function, so the caller still looks up its other
    // program, and its later skip does not hide the failure.
    if (!found && std::getenv("CI") != nullptr)
        ADD_FAILURE() << name << " is not installed; scripts/install-deps installs it";
    return found;
}

TEST(EndToEndPrometheus, CountersReadBackThroughPrometheusMatchTheNode) {
    const auto prometheus = required_program("prometheus");
    const auto promtool = required_program("promtool");
    if (!prometheus || !promtool) GTEST_SKIP() << "prometheus or promtool not installed";

    // Declared before the server and so destroyed after it: the process must be gone before the
    // folder with its configuration and data is removed.
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::uint16_t metrics_port = unused_loopback_port();
    PrometheusServer server(*prometheus, dir.path(), metrics_port);
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(server.wait_ready(60s)) << server.log();

    // Ten good templates, then the node says it is not synced: the workers go idle and every
    // counter settles, whatever the machine's speed.
    TestNode node(
        {.difficulty = 64, .notify_every_ms = 1000, .fault = "not-synced", .fault_after = 10});
    ASSERT_NE(node.port(), 0);
    Miner miner(node.port(), 2, {"--metrics", std::to_string(metrics_port)});

    // The endpoint's own text passes Prometheus's checker.
    std::optional<testing::HttpResponse> scrape;
    for (const auto deadline = Clock::now() + 30s; Clock::now() < deadline;) {
        scrape = http_get(metrics_port, "/metrics");
        if (scrape && scrape->status == 200) break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(scrape && scrape->status == 200) << node_and_miner_logs(node, miner);
    std::ofstream(dir.path() / "scrape.txt") << scrape->body;
    const std::string check =
        *promtool + " check metrics < '" + (dir.path() / "scrape.txt").string() + "'";
    EXPECT_EQ(std::system(check.c_str()), 0) << scrape->body;

    // Two templates are requested at the opening and one more per notification, so the eleventh,
    // the first marked not synced, comes after about nine seconds. The miner's own warning is
    // awaited next, because the node's line only shows that the answer was sent.
    ASSERT_TRUE(node.out().wait_for(contains("fault=not-synced"), 120s))
        << node_and_miner_logs(node, miner);
    ASSERT_TRUE(
        miner.log().wait_for(message_is("Zadaduda is not synced, skipping current template"), 60s))
        << node_and_miner_logs(node, miner);

    struct Read {
        const char* expr;
        std::optional<double> value;
        double expected;
    };
    std::vector<Read> reads;
    // Counts the node's lines afresh on each pass, since a submission may still arrive between
    // passes. The space before "submit:" and the one after it matter: " submit: valid" does not
    // match inside " submit: invalid".
    const auto read_all = [&] {
        const double submissions = static_cast<double>(node.out().count(contains(" submit: ")));
        const double valid = static_cast<double>(node.out().count(contains(" submit: valid")));
        const double invalid = static_cast<double>(node.out().count(contains(" submit: invalid")));
        reads = {
            {"corvane_miner_blocks_found_total", {}, submissions},
            {"corvane_miner_blocks_submitted_total", {}, submissions},
            {"corvane_miner_blocks_accepted_total", {}, valid},
            {"sum(corvane_miner_blocks_rejected_total)", {}, invalid},
            {"corvane_miner_node_synced", {}, 0},
            {"corvane_miner_node_connected", {}, 1},
            {"corvane_miner_connection_attempts_total", {}, 1},
            {"corvane_miner_disconnects_total", {}, 0},
            {"corvane_miner_info{threads=\"2\",version=\"0.3.17\"}", {}, 1},
        };
        bool all = true;
        for (Read& r : reads) {
            r.value = server.value(r.expr);
            // An empty optional never equals a number, so a missing series fails even where 0 is
            // expected; the rejected counter must be exported before anything is rejected. The
            // query above runs regardless of earlier mismatches, so each entry has a fresh value
            // to print.
            all = all && r.value == r.expected;
        }
        return all;
    };
    // read_all() stands before the deadline test, so it runs at least once and the checks below
    // see the last pass. Retrying is needed because Prometheus lags behind the miner by up to a
    // scrape interval.
    for (const auto deadline = Clock::now() + 60s; !read_all() && Clock::now() < deadline;)
        std::this_thread::sleep_for(500ms);
    for (const Read& r : reads) {
        std::cout << "prometheus: " << r.expr << " = " << (r.value ? *r.value : -1) << " (expected "
                  << r.expected << ")\n";
        EXPECT_EQ(r.value, r.expected) << r.expr << "\n" << node_and_miner_logs(node, miner);
    }
    // Without this, a run in which no block was found would pass the comparisons above with zeros
    // on both sides.
    EXPECT_GE(node.out().count(contains(" submit: valid")), 1u) << node.out().dump();

    // Hashes grew while the miner mined and never went back; the total is the workers' sum.
    const std::vector<double> hashes = server.samples("corvane_miner_hashes_total[10m]");
    std::cout << "prometheus: corvane_miner_hashes_total[10m] has " << hashes.size()
              << " samples, from " << (hashes.empty() ? 0 : hashes.front()) << " to "
              << (hashes.empty() ? 0 : hashes.back()) << "\n";
    ASSERT_GE(hashes.size(), 2u) << server.log();
    EXPECT_LT(hashes.front(), hashes.back());
    for (std::size_t i = 1; i < hashes.size(); ++i) EXPECT_LE(hashes[i - 1], hashes[i]) << i;
    const auto total = server.value("corvane_miner_hashes_total");
    const auto by_worker = server.value("sum(corvane_miner_worker_hashes_total)");
    std::cout << "prometheus: corvane_miner_hashes_total = " << total.value_or(-1)
              << ", sum(corvane_miner_worker_hashes_total) = " << by_worker.value_or(-1) << "\n";
    // The two values come from separate queries and can fall on different scrapes, so they agree
    // only because the workers are already idle.
    EXPECT_EQ(total, by_worker);
    const auto templates = server.value("corvane_miner_templates_received_total");
    // Ten good templates and at least one marked not synced make 11. Two of them answer the
    // opening requests and the others follow a notification each, which leaves the 9 expected
    // below. A missing series counts as 0 and fails.
    EXPECT_GE(templates.value_or(0), 11);
    EXPECT_GE(server.value("corvane_miner_template_notifications_total").value_or(0), 9);
}

// A listening socket on a loopback port, closed with the object.
class BusyPort {
  public:
    // Binding to port 0 lets the kernel pick a free port, which getsockname() reads back into
    // addr. port_ is set only when all three calls succeed, so 0 tells the test that nothing is
    // being held.
    BusyPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::listen(fd_, 1) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port_ = ntohs(addr.sin_port);
    }
    ~BusyPort() { ::close(fd_); }
    std::uint16_t port() const { return port_; }

  private:
    int fd_;
    std::uint16_t port_ = 0;
};

TEST(MetricsEndpoint, AnAddressThatCannotServeEndsStartUpWithStatus1) {
    BusyPort busy;
    ASSERT_NE(busy.port(), 0);
    const std::string busy_port = std::to_string(busy.port());
    struct Case {
        std::string value;
        std::string error;
    };
    const Case cases[] = {
        {busy_port, "Error: cannot bind the metrics endpoint to 127.0.0.1:" + busy_port},
        {"localhost:9464", "Error: invalid metrics address 'localhost:9464'"},
    };
    for (const Case& c : cases) {
        // Nothing listens on the node port: start-up must end before any connection matters.
        Miner miner(unused_loopback_port(), 1, {"--metrics", c.value});
        EXPECT_EQ(miner.process().wait_exit(30s), 1) << c.value << "\n" << miner.log().dump();
        EXPECT_TRUE(miner.log().wait_for(contains(c.error), 5s)) << miner.log().dump();
        // The error comes before the system report, like a bad node address.
        EXPECT_EQ(miner.process().out().count(contains("System Information")), 0u);
    }
}

}  // namespace
}  // namespace corvane::integration
