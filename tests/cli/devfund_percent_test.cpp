#include "cli/devfund_percent.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvane::cli {
namespace {

TEST(DevfundPercent, AcceptedTextsGiveHundredths) {
    const struct {
        std::string text;
        std::uint16_t hundredths;
    } cases[] = {
        {"0", 0},        {"1", 100},   {"2", 200},    {"2.5", 250},   {"2.50", 250},
        {"2.05", 205},   {"1.5", 150}, {"1.05", 105}, {"+1.+5", 150}, {"12.34", 1234},
        {"99.99", 9999}, {"00.00", 0}, {"+9", 900},   {"0.01", 1},    {"7.0", 700},
    };
    for (const auto& c : cases) {
        auto result = parse_devfund_percent(c.text);
        ASSERT_TRUE(result.ok()) << c.text;
        EXPECT_EQ(result.value(), c.hundredths) << c.text;
    }
}

TEST(DevfundPercent, RejectedTextsCarryTheOneMessage) {
    const std::string cases[] = {
        "100", "1.234", "1.2.3", ".5", "5.",  "-1",  "",    " 1",    "1 ", "1 .5", "+",
        "+.5", "1.+",   "1.-5",  "a",  "1e1", "0x1", "+05", "1.+05", ".",  "..",
    };
    for (const auto& text : cases) {
        auto result = parse_devfund_percent(text);
        ASSERT_FALSE(result.ok()) << "'" << text << "' was accepted";
        EXPECT_EQ(
            result.error().text,
            "devfund-percent should be --devfund-percent=XX.YY up to 2 numbers after the dot");
    }
}

}  // namespace
}  // namespace corvane::cli
