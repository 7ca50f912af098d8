#include "protowire/log_routing.hpp"

#include <google/protobuf/stubs/logging.h>
#include <grpc/support/log.h>

#include <string>
#include <string_view>

#include "log/log.hpp"

namespace protowire {
namespace {

namespace log = corvane::log;

// One log line per message: line breaks inside a library's message become blanks.
std::string one_line(std::string_view prefix, std::string_view message) {
    std::string line(prefix);
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
        message.remove_suffix(1);
    }
    for (char c : message) line += (c == '\n' || c == '\r') ? ' ' : c;
    return line;
}

void protobuf_handler(google::protobuf::LogLevel level, const char* /*filename*/, int /*line*/,
                      const std::string& message) {
    switch (level) {
        case google::protobuf::LOGLEVEL_INFO:
            return;
        case google::protobuf::LOGLEVEL_WARNING:
        case google::protobuf::LOGLEVEL_ERROR:
            log::warn(log::kClient, one_line("protobuf: ", message));
            return;
        case google::protobuf::LOGLEVEL_FATAL:
            log::error(log::kClient, one_line("protobuf: ", message));
            return;
    }
}

void grpc_handler(gpr_log_func_args* args) {
    const std::string line = one_line("gRPC: ", args->message ? args->message : "");
    switch (args->severity) {
        case GPR_LOG_SEVERITY_ERROR:
            log::error(log::kClient, line);
            return;
        case GPR_LOG_SEVERITY_INFO:
            log::info(log::kClient, line);
            return;
        case GPR_LOG_SEVERITY_DEBUG:
            log::emit(log::Level::Debug, log::kClient, line);
            return;
    }
}

}  // namespace

void route_protobuf_logs() {
    google::protobuf::SetLogHandler(&protobuf_handler);
    gpr_set_log_function(&grpc_handler);
    // Reads GRPC_VERBOSITY now (errors only when unset) instead of at the first channel, so that
    // messages logged before then are filtered the same way.
    gpr_log_verbosity_init();
}

}  // namespace protowire
