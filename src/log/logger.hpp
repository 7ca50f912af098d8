#pragma once
// The logger object behind the process-wide functions of log.hpp: a filter, a line format and the
// colour choice, all fixed when it is built.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/filter.hpp"
#include "log/log.hpp"

namespace corvane::log {

// Environment variables read by init_logger().
inline constexpr const char* kFilterVariable = "CORVANE_LOG";
inline constexpr const char* kStyleVariable = "CORVANE_LOG_STYLE";

enum class LineFormat { Standard, Alternative };

class Logger {
  public:
    Logger(Filter filter, LineFormat format, bool colour);

    bool enabled(Level level, std::string_view target) const {
        return level <= max_level_ && filter_.admits(level, target);
    }

    // The complete line for a record at the given time, or nothing when the filter drops it.
    std::optional<std::string> render(Level level, std::string_view target,
                                      std::string_view message,
                                      std::chrono::system_clock::time_point now) const;

    const Filter& filter() const { return filter_; }
    LineFormat format() const { return format_; }
    bool colour() const { return colour_; }

  private:
    Filter filter_;
    LineFormat format_;
    bool colour_;
    Level max_level_;
};

struct LoggerSetup {
    Logger logger;
    std::vector<std::string> warnings;  // one line each, for standard error
};

// Builds the logger from the two options and the two environment values (nullptr when unset):
// default level info or debug, then the filter directives on top, then the style, then the format.
LoggerSetup build_logger(bool debug, bool altlogs, const char* filter_spec, const char* style,
                         bool stderr_is_terminal);

}  // namespace corvane::log
