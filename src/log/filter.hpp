#pragma once
// Which records the logger writes: a default level, per-target levels and an optional regular
// expression the message must match. The directive whose target is the longest prefix of the
// record's target, as text, decides ("corvane_miner::cl" covers "corvane_miner::cli" and
// "corvane_miner::client"). Read from a directive list such as
// "warn,corvane_miner::miner=off,corvane_miner::client=info/template".

#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "log/log.hpp"

namespace corvane::log {

// "off", "error", "warn", "info", "debug" or "trace" in any letter case.
std::optional<Level> parse_level(std::string_view text);

struct Directive {
    std::string target;
    Level level;
};

class Filter {
  public:
    explicit Filter(Level default_level = Level::Info) : default_level_(default_level) {}

    // Applies a directive list on top of this filter. Directives that cannot be read are skipped;
    // one warning text per skipped piece is returned.
    std::vector<std::string> apply(std::string_view spec);

    // The level the most specific directive gives this target.
    Level level_for(std::string_view target) const;
    bool admits(Level level, std::string_view target) const {
        return level != Level::Off && level <= level_for(target);
    }
    bool message_matches(std::string_view message) const;

    // The most verbose level any directive admits; records above it need no further look.
    Level max_level() const;

    Level default_level() const { return default_level_; }
    const std::vector<Directive>& directives() const { return directives_; }

  private:
    void set(std::string target, Level level);

    Level default_level_;
    std::vector<Directive> directives_;
    std::optional<std::regex> message_regex_;
};

}  // namespace corvane::log
