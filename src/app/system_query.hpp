#pragma once
// Reads the system snapshot of the report from Linux: uname, os-release, the host name,
// /proc/cpuinfo (with cpufreq in sysfs as a fallback for frequencies) and /proc/meminfo.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/system_report.hpp"

namespace corvane::app {

SystemReport query_system_report();

// The parsers behind it, over the files' text.

// One entry per "processor" block: "model name" as the brand, "cpu MHz" truncated to whole MHz.
std::vector<CpuEntry> parse_cpuinfo(std::string_view text);

// MemTotal in bytes.
std::optional<std::uint64_t> parse_meminfo_total(std::string_view text);

// The value of one key of an os-release file, unquoted.
std::optional<std::string> os_release_value(std::string_view text, std::string_view key);

}  // namespace corvane::app
