#include "harness.hpp"

#include <gtest/gtest.h>

namespace corvane::integration {

TestNode::TestNode(const NodeSettings& s) {
    std::vector<std::string> argv = {CORVANE_TESTNODE_BIN,
                                     "--listen",
                                     "127.0.0.1:0",
                                     "--difficulty",
                                     std::to_string(s.difficulty),
                                     "--notify-every",
                                     std::to_string(s.notify_every_ms),
                                     "--fault",
                                     s.fault,
                                     "--fault-after",
                                     std::to_string(s.fault_after),
                                     "--fault-connections",
                                     std::to_string(s.fault_connections),
                                     "--exit-after",
                                     std::to_string(s.exit_after_s)};
    if (s.submissions_per_second != 0) {
        argv.push_back("--submissions-per-second");
        argv.push_back(std::to_string(s.submissions_per_second));
    }
    if (s.oversize_bytes) {
        argv.push_back("--oversize-bytes");
        argv.push_back(std::to_string(*s.oversize_bytes));
    }
    child_ = ChildProcess::start(argv);
    if (!child_) {
        ADD_FAILURE() << "cannot start " << CORVANE_TESTNODE_BIN;
        return;
    }
    const std::string prefix = "corvane-testnode: listening on 127.0.0.1:";
    const auto at = child_->out().wait_for(contains(prefix), 15s);
    if (!at) {
        ADD_FAILURE() << "the test node did not report its port:\n"
                      << child_->out().dump() << child_->err().dump();
        return;
    }
    port_ = static_cast<std::uint16_t>(
        std::stoul(child_->out().lines()[*at].text.substr(prefix.size())));
}

Miner::Miner(std::uint16_t port, int threads, const std::vector<std::string>& extra) {
    // Loopback only: the miner is never pointed anywhere else.
    std::vector<std::string> argv = {
        CORVANE_MINER_BIN,    "-a", kMiningAddress,         "-s", "127.0.0.1", "-p",
        std::to_string(port), "-t", std::to_string(threads)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    child_ = ChildProcess::start(argv);
    if (!child_) ADD_FAILURE() << "cannot start " << CORVANE_MINER_BIN;
}

std::optional<LogRecord> parse_log_line(const std::string& line) {
    if (line.empty() || line[0] != '[') return std::nullopt;
    const auto close = line.find("] ");
    if (close == std::string::npos) return std::nullopt;
    const std::string head = line.substr(1, close - 1);  // time, level, target
    const auto sp1 = head.find(' ');
    if (sp1 == std::string::npos) return std::nullopt;
    LogRecord r;
    std::size_t level_start = sp1 + 1;
    const auto level_end = head.find(' ', level_start);
    r.level = head.substr(
        level_start, level_end == std::string::npos ? std::string::npos : level_end - level_start);
    if (level_end != std::string::npos) {
        const auto target_start = head.find_first_not_of(' ', level_end);
        if (target_start != std::string::npos) r.target = head.substr(target_start);
    }
    r.message = line.substr(close + 2);
    return r;
}

// The whole message must match, including any trailing space.
LinePredicate message_is(std::string message) {
    return [message = std::move(message)](const std::string& line) {
        const auto r = parse_log_line(line);
        return r && r->message == message;
    };
}

LinePredicate message_starts_with(std::string prefix) {
    return [prefix = std::move(prefix)](const std::string& line) {
        const auto r = parse_log_line(line);
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        return r && r->message.rfind(prefix, 0) == 0;
    };
}

LinePredicate node_event(int conn, std::string event_prefix) {
    std::string start = "conn " + std::to_string(conn) + " " + event_prefix;
    return
        [start = std::move(start)](const std::string& line) { return line.rfind(start, 0) == 0; };
}

LinePredicate node_event_any(std::string event_prefix) {
    return [event_prefix = std::move(event_prefix)](const std::string& line) {
        if (line.rfind("conn ", 0) != 0) return false;
        const auto sp = line.find(' ', 5);
        return sp != std::string::npos &&
               line.compare(sp + 1, event_prefix.size(), event_prefix) == 0;
    };
}

// The prefix may sit anywhere in the line, so the "conn N " start or the log head need not be
// given. Only its first occurrence in a line counts.
std::vector<std::string> values_after(const LineLog& log, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : log.lines()) {
        const auto at = l.text.find(prefix);
        if (at != std::string::npos) out.push_back(l.text.substr(at + prefix.size()));
    }
    return out;
}

std::vector<std::string> received_on(const LineLog& node, int conn, std::size_t n) {
    const std::string prefix = "conn " + std::to_string(conn) + " recv ";
    std::vector<std::string> out;
    for (const auto& l : node.lines())
        if (out.size() < n && l.text.rfind(prefix, 0) == 0)
            out.push_back(l.text.substr(prefix.size()));
    return out;
}

// These strings are compared exactly, quotes and version text included. The second pay address is
// a parameter because a devfund share can already apply to that request, but not to the first.
std::vector<std::string> expected_opening(const std::string& second_pay_address) {
    const auto request = [](const std::string& pay) {
        return "GetBlockTemplateRequest pay_address=\"" + pay + "\" extra_data=\"0.3.17\"";
    };
    return {"GetInfoRequest", request(kMiningAddress), "NotifyNewBlockTemplateRequest",
            request(second_pay_address)};
}

// Each log is cut to its last lines by the default limit of dump.
std::string node_and_miner_logs(const TestNode& node, const Miner& miner) {
    return "--- node:\n" + node.out().dump() + "--- miner:\n" + miner.log().dump();
}

}  // namespace corvane::integration
