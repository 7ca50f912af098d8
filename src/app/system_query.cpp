#include "app/system_query.hpp"

#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>

namespace corvane::app {
namespace {

// Reads to end of file instead of asking for the size first, because files under /proc report a
// size of 0. A file that cannot be opened gives nullopt, an empty one an empty string.
std::optional<std::string> read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// Calls f(line) for every line of text.
template <class F>
void for_each_line(std::string_view text, F&& f) {
    while (!text.empty()) {
        const auto nl = text.find('\n');
        f(text.substr(0, nl));
        // The last line must leave here: npos + 1 wraps to 0, so remove_prefix would drop nothing
        // and the loop would repeat that line forever.
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
}

// The leading unsigned integer of text (digits up to the first other character).
std::optional<std::uint64_t> leading_integer(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for 64 bits gives nothing, as does text without a leading digit;
    // "2400.123" gives 2400.
    if (ec != std::errc{} || end == text.data()) return std::nullopt;
    return value;
}

std::optional<std::string> non_empty(std::string value) {
    if (value.empty()) return std::nullopt;
    return value;
}

std::uint64_t sysfs_frequency_mhz(std::size_t cpu) {
    const std::string path =
        "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpufreq/scaling_cur_freq";
    const auto text = read_file(path.c_str());
    if (!text) return 0;
    const auto khz = leading_integer(trim(*text));
    // The kernel gives this value in kHz, so 3400000 becomes 3400 MHz.
    return khz ? *khz / 1000 : 0;
}

}  // namespace

std::vector<CpuEntry> parse_cpuinfo(std::string_view text) {
    std::vector<CpuEntry> cpus;
    for_each_line(text, [&](std::string_view line) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) return;
        const std::string_view key = trim(line.substr(0, colon));
        const std::string_view value = trim(line.substr(colon + 1));
        // A "processor" line opens a new entry and the lines after it fill that entry. The
        // emptiness checks below drop fields that come before the first one, since back() on an
        // empty vector is undefined.
        if (key == "processor") {
            cpus.emplace_back();
        } else if (!cpus.empty() && key == "model name") {
            cpus.back().brand = std::string(value);
        } else if (!cpus.empty() && key == "cpu MHz") {
            cpus.back().frequency = leading_integer(value).value_or(0);
        }
    });
    return cpus;
}

std::optional<std::uint64_t> parse_meminfo_total(std::string_view text) {
    std::optional<std::uint64_t> total;
    for_each_line(text, [&](std::string_view line) {
        if (total || !line.starts_with("MemTotal:")) return;
        std::string_view rest = trim(line.substr(9));
        const auto kib = leading_integer(rest);
        // The bound keeps the conversion from KiB to bytes from wrapping; 16384 becomes 16777216.
        // A rejected line leaves total unset, so a later MemTotal line can still supply it.
        if (kib && *kib <= UINT64_MAX / 1024) total = *kib * 1024;
    });
    return total;
}

std::optional<std::string> os_release_value(std::string_view text, std::string_view key) {
    std::optional<std::string> found;
    for_each_line(text, [&](std::string_view line) {
        line = trim(line);
        // Requiring '=' right after the key keeps "VERSION" from matching "VERSION_ID=12", and the
        // size test keeps that index in range.
        if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') return;
        std::string_view raw = line.substr(key.size() + 1);
        std::string value;
        // At least two characters are needed, so that a lone quote is not taken as both the
        // opening and the closing one.
        if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') &&
            raw.back() == raw.front()) {
            const char quote = raw.front();
            raw = raw.substr(1, raw.size() - 2);
            for (std::size_t i = 0; i < raw.size(); ++i) {
                // Inside double quotes a backslash escapes the next character.
                if (quote == '"' && raw[i] == '\\' && i + 1 < raw.size()) ++i;
                value += raw[i];
            }
        } else {
            value = std::string(raw);
        }
        // A later assignment of the same key replaces an earlier one, as it would in a shell.
        found = std::move(value);
    });
    return found;
}

SystemReport query_system_report() {
    SystemReport report;

    utsname uts{};
    const bool have_uname = ::uname(&uts) == 0;
    if (have_uname) report.kernel_version = non_empty(uts.release);

    auto os_release = read_file("/etc/os-release");
    if (!os_release) os_release = read_file("/usr/lib/os-release");
    if (os_release) {
        if (auto name = os_release_value(*os_release, "NAME")) report.os_name = non_empty(*name);
        auto version = os_release_value(*os_release, "VERSION_ID");
        if (!version || version->empty()) version = os_release_value(*os_release, "VERSION");
        if (version) report.os_version = non_empty(*version);
    }
    if (!report.os_name && have_uname) report.os_name = non_empty(uts.sysname);

    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0) report.host_name = non_empty(host);

    if (auto cpuinfo = read_file("/proc/cpuinfo")) report.cpus = parse_cpuinfo(*cpuinfo);
    if (report.cpus.empty()) {
        const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
        report.cpus.resize(online > 0 ? std::size_t(online) : 0);
    }
    for (std::size_t i = 0; i < report.cpus.size(); ++i) {
        if (report.cpus[i].frequency == 0) report.cpus[i].frequency = sysfs_frequency_mhz(i);
    }

    if (auto meminfo = read_file("/proc/meminfo")) {
        report.total_memory = parse_meminfo_total(*meminfo).value_or(0);
    }
    if (report.total_memory == 0) {
        struct sysinfo info {};
        if (::sysinfo(&info) == 0)
            report.total_memory = std::uint64_t(info.totalram) * info.mem_unit;
    }
    return report;
}

}  // namespace corvane::app
