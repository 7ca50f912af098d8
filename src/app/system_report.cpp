#include "app/system_report.hpp"

#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "app/system_query.hpp"
#include "log/write.hpp"

namespace corvane::app {
namespace {

constexpr std::size_t kLabelWidth = 25;

void add_line(std::string& out, std::string_view label, std::string_view value) {
    out += label;
    // The test prevents the unsigned subtraction from wrapping. "System kernel version:" has 22
    // characters and gets 3 spaces; a label of 25 or more would touch its value.
    if (label.size() < kLabelWidth) out.append(kLabelWidth - label.size(), ' ');
    out += value;
    out += '\n';
}

// The view can point into the optional's string, so the report must outlive it.
std::string_view or_unknown(const std::optional<std::string>& value) {
    return value ? std::string_view(*value) : std::string_view("Unknown");
}

}  // namespace

std::string format_system_report(const SystemReport& report) {
    std::string out = "=> System Information:\n";
    add_line(out, "System name:", or_unknown(report.os_name));
    add_line(out, "System kernel version:", or_unknown(report.kernel_version));
    add_line(out, "System OS version:", or_unknown(report.os_version));
    add_line(out, "System host name:", or_unknown(report.host_name));

    // Starting from empty and 0 means that unknown values at the head of the list print nothing.
    // Frequencies 3400, 3400, 2100, 3400 print three lines, because only the previous printed
    // value is compared.
    std::string_view last_brand;
    std::uint64_t last_frequency = 0;
    for (const CpuEntry& cpu : report.cpus) {
        if (cpu.brand != last_brand) {
            add_line(out, "CPU brand:", cpu.brand);
            last_brand = cpu.brand;
        }
        if (cpu.frequency != last_frequency) {
            add_line(out, "CPU Frequency:", std::to_string(cpu.frequency) + " MHz");
            last_frequency = cpu.frequency;
        }
    }

    add_line(out, "Number of CPUs:", std::to_string(report.cpus.size()));
    char ram[48];
    std::snprintf(ram, sizeof ram, "%.2f GB", double(report.total_memory) / 1073741824.0);
    add_line(out, "Total RAM:", ram);
    return out;
}

void print_system_report() {
    log::write_all(STDOUT_FILENO, format_system_report(query_system_report()));
}

}  // namespace corvane::app
