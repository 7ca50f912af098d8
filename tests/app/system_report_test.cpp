#include "app/system_report.hpp"

#include <gtest/gtest.h>

#include <string>

#include "app/system_query.hpp"

namespace corvane::app {
namespace {

// Fixes the names so that tests vary only processors and memory.
SystemReport machine(std::vector<CpuEntry> cpus, std::uint64_t memory) {
    SystemReport r;
    r.os_name = "Debian GNU/Linux";
    r.kernel_version = "6.1.0-18-amd64";
    r.os_version = "12";
    r.host_name = "rig-7";
    r.cpus = std::move(cpus);
    r.total_memory = memory;
    return r;
}

// Four equal entries share one brand line and one frequency line but still count as 4. The memory
// unit is binary: 17179869184 is 16 * 1024^3.
TEST(SystemReportText, MatchingProcessorsGiveOneBrandAndFrequencyLine) {
    const CpuEntry cpu{"AMD Ryzen 9 7950X 16-Core Processor", 4500};
    EXPECT_EQ(format_system_report(machine({cpu, cpu, cpu, cpu}, 17179869184)),
              "=> System Information:\n"
              "System name:             Debian GNU/Linux\n"
              "System kernel version:   6.1.0-18-amd64\n"
              "System OS version:       12\n"
              "System host name:        rig-7\n"
              "CPU brand:               AMD Ryzen 9 7950X 16-Core Processor\n"
              "CPU Frequency:           4500 MHz\n"
              "Number of CPUs:          4\n"
              "Total RAM:               16.00 GB\n");
}

TEST(SystemReportText, OnlyChangesFromTheLastPrintedValueAreShown) {
    const std::string text = format_system_report(machine(
        {{"A", 3600}, {"A", 3600}, {"A", 2400}, {"A", 3600}, {"B", 3600}, {"A", 0}}, 16000000000));
    EXPECT_NE(text.find("System host name:        rig-7\n"
                        "CPU brand:               A\n"
                        "CPU Frequency:           3600 MHz\n"
                        "CPU Frequency:           2400 MHz\n"
                        "CPU Frequency:           3600 MHz\n"
                        "CPU brand:               B\n"
                        "CPU brand:               A\n"
                        "CPU Frequency:           0 MHz\n"
                        "Number of CPUs:          6\n"
                        "Total RAM:               14.90 GB\n"),
              std::string::npos)
        << text;
}

// The comparison starts from an empty brand and frequency 0, so the first two entries differ from
// nothing and the third adds just its brand.
TEST(SystemReportText, EmptyBrandAndZeroFrequencyPrintNothingAtFirst) {
    const std::string text = format_system_report(machine({{"", 0}, {"", 0}, {"X", 0}}, 0));
    EXPECT_NE(text.find("rig-7\nCPU brand:               X\nNumber of CPUs:          3\n"
                        "Total RAM:               0.00 GB\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("CPU Frequency"), std::string::npos);
}

// Unset names become "Unknown", while an empty processor list drops the brand and frequency lines
// and keeps the count.
TEST(SystemReportText, MissingValuesAreUnknown) {
    SystemReport r;
    r.total_memory = 1610612736;  // 1.5 GiB
    EXPECT_EQ(format_system_report(r),
              "=> System Information:\n"
              "System name:             Unknown\n"
              "System kernel version:   Unknown\n"
              "System OS version:       Unknown\n"
              "System host name:        Unknown\n"
              "Number of CPUs:          0\n"
              "Total RAM:               1.50 GB\n");
}

// Blank lines separate processors. The third block has neither a model name nor a clock line and
// must still yield an entry, or the processor count would be short.
TEST(SystemQuery, CpuinfoGivesOneEntryPerProcessor) {
    const auto cpus = parse_cpuinfo(
        "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Xeon(R) CPU @ 2.00GHz\n"
        "cpu MHz\t\t: 1999.998\nflags\t\t: fpu vme\n\n"
        "processor\t: 1\nmodel name\t: Intel(R) Xeon(R) CPU @ 2.00GHz\ncpu MHz\t\t: 3600.000\n\n"
        "processor\t: 2\nBogoMIPS\t: 50.00\n\n");
    ASSERT_EQ(cpus.size(), 3u);
    EXPECT_EQ(cpus[0].brand, "Intel(R) Xeon(R) CPU @ 2.00GHz");
    // 1999.998 is cut down to whole MHz, not rounded to 2000.
    EXPECT_EQ(cpus[0].frequency, 1999u);
    EXPECT_EQ(cpus[1].frequency, 3600u);
    EXPECT_EQ(cpus[2].brand, "");
    EXPECT_EQ(cpus[2].frequency, 0u);
}

TEST(SystemQuery, MeminfoTotalInBytes) {
    EXPECT_EQ(parse_meminfo_total("MemTotal:       16318404 kB\nMemFree:  1 kB\n"),
              16318404ull * 1024);
    // A missing total is reported as absent, which differs from a total of 0.
    EXPECT_EQ(parse_meminfo_total("MemFree: 5 kB\n"), std::nullopt);
}

// Covers double-quoted, single-quoted and bare values, and escaped quotes inside a value. Keys
// must match in full: PRETTY_NAME stands before NAME and ends with it, and VERSION_ID stands
// before VERSION and begins with it.
TEST(SystemQuery, OsReleaseValuesAreUnquoted) {
    const char* text =
        "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
        "VERSION_ID=\"12\"\nVERSION='12 (bookworm)'\nID=debian\nBUG=\"say \\\"hi\\\"\"\n";
    EXPECT_EQ(os_release_value(text, "NAME"), "Debian GNU/Linux");
    EXPECT_EQ(os_release_value(text, "VERSION_ID"), "12");
    EXPECT_EQ(os_release_value(text, "VERSION"), "12 (bookworm)");
    EXPECT_EQ(os_release_value(text, "ID"), "debian");
    EXPECT_EQ(os_release_value(text, "BUG"), "say \"hi\"");
    EXPECT_EQ(os_release_value(text, "VARIANT"), std::nullopt);
}

}  // namespace
}  // namespace corvane::app
