#pragma once
// The program's side of the conversation on one connection: template requests with the devfund
// rule, and the reaction to every message the node sends.

#include <cstdint>
#include <optional>
#include <string>

#include "client/outbound_queue.hpp"
#include "common/result.hpp"
#include "miner/template_sink.hpp"
#include "protowire/protowire.pb.h"

namespace corvane::client {

// Shares of 10,000: the first `devfund_percent` requests of every 10,000 pay the devfund.
inline constexpr std::uint16_t kDevfundCycle = 10'000;

// The pay address of the template request made with counter value `counter`.
const std::string& choose_pay_address(std::uint64_t counter, const std::string& mining_address,
                                      const std::optional<std::string>& devfund_address,
                                      std::uint16_t devfund_percent);

class MessageHandler {
  public:
    MessageHandler(OutboundSender sender, std::string mining_address, bool mine_when_not_synced);

    // Sets (or replaces) the devfund address and its share in hundredths of a percent.
    void add_devfund(std::string address, std::uint16_t percent);

    // Queues one template request paying the address the devfund rule picks, waiting for room.
    // The counter advances even when the send fails.
    Status request_template();

    // Acts on one envelope that has a payload. An error ends the connection.
    Status handle_message(protowire::ZadadudaMessage message, miner::TemplateSink& sink);

    std::uint64_t template_counter() const noexcept { return template_counter_; }
    const OutboundSender& sender() const noexcept { return sender_; }

  private:
    Status handle_template_response(protowire::GetBlockTemplateResponseMessage& response,
                                    miner::TemplateSink& sink);

    OutboundSender sender_;
    std::string mining_address_;
    std::optional<std::string> devfund_address_;
    std::uint16_t devfund_percent_ = 0;
    std::uint64_t template_counter_ = 0;
    bool mine_when_not_synced_;
};

}  // namespace corvane::client
