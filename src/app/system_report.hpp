#pragma once
// The machine description printed once at start-up: a snapshot of the system, and its text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane::app {

struct CpuEntry {
    std::string brand;            // the processor's model string; may be empty
    std::uint64_t frequency = 0;  // MHz; 0 when unknown
};

struct SystemReport {
    std::optional<std::string> os_name;
    std::optional<std::string> kernel_version;
    std::optional<std::string> os_version;
    std::optional<std::string> host_name;
    std::vector<CpuEntry> cpus;      // one per logical processor, in the system's order
    std::uint64_t total_memory = 0;  // bytes
};

// The report text: one line per field, labels 25 characters wide, "Unknown" for missing values,
// a brand or frequency line only where it changes from the last one printed, memory in units of
// 2^30 bytes with two decimals.
std::string format_system_report(const SystemReport& report);

// Takes the snapshot and writes the report to standard output, completely, before returning.
void print_system_report();

}  // namespace corvane::app
