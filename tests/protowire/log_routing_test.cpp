// Diagnostics of protobuf and gRPC come out as ordinary log lines of the client target.

#include "protowire/log_routing.hpp"

#include <gmock/gmock.h>
#include <grpc/support/log.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "log/log.hpp"
#include "protowire/envelope.hpp"
#include "wire_bytes.hpp"

namespace protowire {
namespace {

using ::testing::StartsWith;

// What follows the time stamp when `out` is exactly one line of the standard format, else "".
std::string after_timestamp(const std::string& out) {
    // "[2024-05-01T12:03:07Z " is 22 characters.
    if (out.size() < 23 || out[0] != '[' || out[20] != 'Z' || out[21] != ' ' ||
        std::count(out.begin(), out.end(), '\n') != 1 || out.back() != '\n') {
        // An empty result cannot match the texts the tests expect, so bad framing fails there and
        // the raw output is printed. The size test comes first in the condition because the index
        // checks after it need those characters.
        return "";
    }
    // Drops the 22 characters of prefix and the final newline, 23 in all: a 30-character line
    // leaves 7.
    return out.substr(22, out.size() - 23);
}

class LogRouting : public ::testing::Test {
  protected:
    // Runs once for the suite, so the tests share one logger and one routing.
    static void SetUpTestSuite() {
        // Both variables are cleared before init_logger, so settings from the calling shell are
        // gone when the logger starts.
        unsetenv("CORVANE_LOG");
        unsetenv("CORVANE_LOG_STYLE");
        corvane::log::init_logger(false, false);
        route_protobuf_logs();
    }
};

TEST_F(LogRouting, ProtobufParseErrorIsOneWarningLine) {
    ::testing::internal::CaptureStderr();
    ZadadudaMessage envelope;
    const bool parsed = envelope.ParseFromString(testing::hex_bytes("EA 3E 03 0A 01 FF"));
    // The capture ends before the first expectation, so a failure message is not swallowed by it.
    const std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(parsed);
    EXPECT_THAT(after_timestamp(out),
                StartsWith("WARN  corvane_miner::client] protobuf: String field "
                           "'protowire.GetBlockTemplateRequestMessage.pay_address' contains "
                           "invalid UTF-8"))
        << out;
}

TEST_F(LogRouting, DecodeErrorIsNotAlsoLoggedByProtobuf) {
    ::testing::internal::CaptureStderr();
    // The same bytes as in the parse test above, so the empty output below is down to
    // decode_envelope: the fault is reported once, through its result.
    const auto decoded = decode_envelope(testing::hex_bytes("EA 3E 03 0A 01 FF"));
    const std::string out = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(
        decoded.error().text,
        "Invalid ZadadudaMessage: invalid UTF-8 in GetBlockTemplateRequestMessage.pay_address");
    EXPECT_EQ(out, "");
}

TEST_F(LogRouting, GrpcErrorKeepsItsLevelOnOneLine) {
    ::testing::internal::CaptureStderr();
    // The inner newline becomes a space and the trailing one disappears, which keeps a multi-line
    // diagnostic on one log line.
    gpr_log(GPR_ERROR, "%s", "connect failed:\nconnection refused\n");
    const std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(after_timestamp(out),
              "ERROR corvane_miner::client] gRPC: connect failed: connection refused")
        << out;
}

}  // namespace
}  // namespace protowire
