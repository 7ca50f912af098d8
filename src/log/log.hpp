#pragma once
// The process-wide logger: level- and target-filtered records, one write per line, safe from any
// thread. Records emitted before init_logger() are discarded.

#include <string>
#include <string_view>

namespace corvane::log {

enum class Level { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// Log targets used by the program.
inline constexpr std::string_view kMain = "corvane_miner";
inline constexpr std::string_view kCli = "corvane_miner::cli";
inline constexpr std::string_view kClient = "corvane_miner::client";
inline constexpr std::string_view kMiner = "corvane_miner::miner";

// Builds the logger from the two options and the environment (CORVANE_LOG, CORVANE_LOG_STYLE)
// and installs it for the whole process. Called once, at start-up.
void init_logger(bool debug, bool altlogs);

// True when a record of this level and target would pass the filter (cheap; no formatting).
bool enabled(Level level, std::string_view target);

// Formats and writes one record if it passes the filter.
void emit(Level level, std::string_view target, std::string_view message);

inline void error(std::string_view target, std::string_view message) {
    emit(Level::Error, target, message);
}
inline void warn(std::string_view target, std::string_view message) {
    emit(Level::Warn, target, message);
}
inline void info(std::string_view target, std::string_view message) {
    emit(Level::Info, target, message);
}

}  // namespace corvane::log
