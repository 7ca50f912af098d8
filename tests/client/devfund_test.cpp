/*
 * Checks how template requests are shared out between the mining address and the devfund address.
 * The parameterised cases and the wrap test call choose_pay_address directly with a chosen
 * counter. The last test drives a MessageHandler instead, which keeps the counter itself, and
 * reads the requests back from the outbound queue on the same thread.
 */
#include <gtest/gtest.h>

#include "client/message_handler.hpp"

namespace corvane::client {
namespace {

const std::string kMining = "corvane:miner";
const std::string kDevfund = "corvane:devfund";

struct DevfundCase {
    const char* name;
    std::optional<std::string> devfund;
    std::uint16_t percent;
    int devfund_per_cycle;  // of every 10,000 requests, the first this many pay the devfund
};

class DevfundRule : public ::testing::TestWithParam<DevfundCase> {};

TEST_P(DevfundRule, PaysTheDevfundAtTheStartOfEveryCycle) {
    const DevfundCase& c = GetParam();
    // Two whole cycles, so that the pattern is seen to repeat.
    for (std::uint64_t counter = 0; counter < 2 * kDevfundCycle; ++counter) {
        // The percent counts hundredths of a percent: with 100, counters 0 to 99 pay the devfund,
        // 100 to 9,999 pay the miner, and 10,000 has remainder 0 and pays the devfund again.
        const bool devfund = static_cast<int>(counter % kDevfundCycle) < c.devfund_per_cycle;
        ASSERT_EQ(choose_pay_address(counter, kMining, c.devfund, c.percent),
                  devfund ? kDevfund : kMining)
            << "request " << counter + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Percents, DevfundRule,
                         ::testing::Values(DevfundCase{"NoDevfund", std::nullopt, 100, 0},
                                           DevfundCase{"Zero", kDevfund, 0, 0},
                                           DevfundCase{"OnePercent", kDevfund, 100, 100},
                                           DevfundCase{"Largest", kDevfund, 9999, 9999}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DevfundRule, CounterWrapsAtTwoToTheSixtyFour) {
    // 2^64 - 1 mod 10,000 is 1,615; the next counter value, 0, starts a cycle again.
    EXPECT_EQ(choose_pay_address(UINT64_MAX, kMining, kDevfund, 1615), kMining);
    // The remainder must be strictly below the percent, so 1,615 falls just outside a share of
    // 1615 and just inside one of 1616.
    EXPECT_EQ(choose_pay_address(UINT64_MAX, kMining, kDevfund, 1616), kDevfund);
}

TEST(RequestTemplate, QueuesTheChosenAddressAndCountsEveryRequest) {
    auto queue = std::make_shared<OutboundQueue>(8);
    MessageHandler handler(OutboundSender(queue), kMining, false);
    // A share of 2 covers counters 0 and 1, so the third request, at counter 2, is the first to
    // pay the miner.
    handler.add_devfund(kDevfund, 2);

    for (const std::string& expected : {kDevfund, kDevfund, kMining}) {
        ASSERT_TRUE(handler.request_template());
        auto m = queue->pop();
        ASSERT_EQ(m->payload_case(), protowire::ZadadudaMessage::kGetBlockTemplateRequest);
        EXPECT_EQ(m->getblocktemplaterequest().pay_address(), expected);
        EXPECT_EQ(m->getblocktemplaterequest().extra_data(), "0.3.17");
    }
    EXPECT_EQ(handler.template_counter(), 3u);

    // A failed send still advances the counter.
    queue->close();
    Status s = handler.request_template();
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().text, "channel closed");
    EXPECT_EQ(handler.template_counter(), 4u);
}

}  // namespace
}  // namespace corvane::client
