#include "log/log.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "log/logger.hpp"
#include "log/write.hpp"

namespace corvane::log {
namespace {

// Installed once and never freed: threads may still log while the process exits.
std::atomic<const Logger*> g_logger{nullptr};

}  // namespace

void init_logger(bool debug, bool altlogs) {
    LoggerSetup setup = build_logger(debug, altlogs, std::getenv(kFilterVariable),
                                     std::getenv(kStyleVariable), ::isatty(STDERR_FILENO) == 1);
    for (const std::string& warning : setup.warnings) write_all(STDERR_FILENO, warning + "\n");
    g_logger.store(new Logger(std::move(setup.logger)), std::memory_order_release);
}

bool enabled(Level level, std::string_view target) {
    const Logger* logger = g_logger.load(std::memory_order_acquire);
    return logger != nullptr && logger->enabled(level, target);
}

void emit(Level level, std::string_view target, std::string_view message) {
    const Logger* logger = g_logger.load(std::memory_order_acquire);
    if (logger == nullptr || !logger->enabled(level, target)) return;
    // Logging never throws into its caller, which may be any thread; a line that cannot be
    // built (out of memory, a runaway message filter) is dropped.
    try {
        if (auto line = logger->render(level, target, message, std::chrono::system_clock::now()))
            write_all(STDERR_FILENO, *line);
    } catch (...) {
    }
}

}  // namespace corvane::log
