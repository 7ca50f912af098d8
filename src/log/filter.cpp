#include "log/filter.hpp"

#include <algorithm>
#include <cctype>

namespace corvane::log {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool iequals(std::string_view a, std::string_view b) {
    // The sizes must be compared first: this form of std::equal reads as many characters from b as
    // a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string quoted(std::string_view s) {
    std::string out = "'";
    out += s;
    out += '\'';
    return out;
}

}  // namespace

std::optional<Level> parse_level(std::string_view text) {
    static constexpr std::pair<std::string_view, Level> kNames[] = {
        {"off", Level::Off},   {"error", Level::Error}, {"warn", Level::Warn},
        {"info", Level::Info}, {"debug", Level::Debug}, {"trace", Level::Trace},
    };
    for (const auto& [name, level] : kNames)
        if (iequals(text, name)) return level;
    return std::nullopt;
}

void Filter::set(std::string target, Level level) {
    auto same = std::find_if(directives_.begin(), directives_.end(),
                             [&](const Directive& d) { return d.target == target; });
    if (same != directives_.end())
        same->level = level;
    else
        directives_.push_back({std::move(target), level});
}

std::vector<std::string> Filter::apply(std::string_view spec) {
    std::vector<std::string> warnings;

    std::string_view list = spec;
    if (const auto slash = spec.find('/'); slash != std::string_view::npos) {
        list = spec.substr(0, slash);
        const std::string pattern(spec.substr(slash + 1));
        try {
            message_regex_.emplace(pattern, std::regex::ECMAScript);
        } catch (const std::regex_error& e) {
            warnings.push_back("invalid message filter " + quoted(pattern) + " (" + e.what() +
                               "), ignoring it");
        }
    }

    while (!list.empty()) {
        const auto comma = list.find(',');
        const std::string_view piece = trim(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        if (piece.empty()) continue;

        const auto eq = piece.find('=');
        if (eq == std::string_view::npos) {
            if (auto level = parse_level(piece))
                default_level_ = *level;
            else
                set(std::string(piece), Level::Trace);
            continue;
        }
        const std::string_view target = trim(piece.substr(0, eq));
        const std::string_view level_text = trim(piece.substr(eq + 1));
        // "target=" admits every level for the target, like the target alone.
        const auto level =
            level_text.empty() ? std::optional{Level::Trace} : parse_level(level_text);
        if (target.empty() || !level) {
            warnings.push_back("invalid logging directive " + quoted(piece) + ", ignoring it");
            continue;
        }
        set(std::string(target), *level);
    }
    return warnings;
}

Level Filter::level_for(std::string_view target) const {
    const Directive* best = nullptr;
    for (const Directive& d : directives_) {
        if (target.starts_with(d.target) && (!best || d.target.size() > best->target.size()))
            best = &d;
    }
    return best ? best->level : default_level_;
}

bool Filter::message_matches(std::string_view message) const {
    return !message_regex_ || std::regex_search(message.begin(), message.end(), *message_regex_);
}

Level Filter::max_level() const {
    Level max = default_level_;
    // An upper bound over all targets; a record at or below it can still be refused by its own
    // target's directive.
    for (const Directive& d : directives_) max = std::max(max, d.level);
    return max;
}

}  // namespace corvane::log
