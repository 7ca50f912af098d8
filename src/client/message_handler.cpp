#include "client/message_handler.hpp"

#include <utility>

#include "log/log.hpp"
#include "metrics/miner_stats.hpp"
#include "protowire/envelope.hpp"
#include "protowire/render.hpp"

namespace corvane::client {

using protowire::ZadadudaMessage;

// Returns a reference to one of its arguments, so both addresses must outlive the result.
const std::string& choose_pay_address(std::uint64_t counter, const std::string& mining_address,
                                      const std::optional<std::string>& devfund_address,
                                      std::uint16_t devfund_percent) {
    // With a share of 150, counters 0 to 149 pay the devfund, 150 to 9999 pay the miner, and 10000
    // starts again. A share of 0 never picks the devfund.
    if (devfund_address && static_cast<std::uint16_t>(counter % kDevfundCycle) < devfund_percent)
        return *devfund_address;
    return mining_address;
}

MessageHandler::MessageHandler(OutboundSender sender, std::string mining_address,
                               bool mine_when_not_synced)
    : sender_(std::move(sender)),
      mining_address_(std::move(mining_address)),
      mine_when_not_synced_(mine_when_not_synced) {}

void MessageHandler::add_devfund(std::string address, std::uint16_t percent) {
    devfund_address_ = std::move(address);
    devfund_percent_ = percent;
}

Status MessageHandler::request_template() {
    const std::string& pay_address =
        choose_pay_address(template_counter_, mining_address_, devfund_address_, devfund_percent_);
    ++template_counter_;
    return sender_.send(protowire::wrap(protowire::make_template_request(pay_address)));
}

Status MessageHandler::handle_template_response(
    protowire::GetBlockTemplateResponseMessage& response, miner::TemplateSink& sink) {
    const bool has_block = response.has_block();
    const bool synced = response.is_synced();
    const bool has_error = response.has_error();
    if (has_block) {
        metrics::stats().template_received(synced);
    } else if (!has_error) {
        metrics::stats().node_synced(synced);
    }

    if (!has_error && has_block && (synced || mine_when_not_synced_)) {
        std::optional<protowire::RpcBlock> block(std::in_place);
        block->Swap(response.mutable_block());
        return sink.handle_template(std::move(block));
    }
    if (!has_error && !synced) return sink.handle_template(std::nullopt);
    if (has_error) {
        log::warn(log::kClient,
                  "GetTemplate returned with an error: " + protowire::render(response.error()));
        return {};
    }
    log::error(log::kClient, "No block and No Error!");
    return {};
}

Status MessageHandler::handle_message(ZadadudaMessage message, miner::TemplateSink& sink) {
    switch (message.payload_case()) {
        case ZadadudaMessage::kGetBlockTemplateResponse:
            return handle_template_response(*message.mutable_getblocktemplateresponse(), sink);

        case ZadadudaMessage::kSubmitBlockResponse: {
            const auto& response = message.submitblockresponse();
            if (response.has_error()) {
                metrics::stats().block_rejected(
                    metrics::reject_reason_of(response.reject_reason()));
                log::warn(log::kClient,
                          "Failed submitting block: " + protowire::render(response.error()));
            } else {
                metrics::stats().block_accepted();
                log::info(log::kClient, "Block submitted successfully!");
            }
            return {};
        }

        case ZadadudaMessage::kGetBlockResponse: {
            const auto& response = message.getblockresponse();
            if (response.has_error()) return Error{response.error().message()};
            log::info(log::kClient, "Get block response: " + protowire::render(response));
            return {};
        }

        case ZadadudaMessage::kGetInfoResponse:
            log::info(log::kClient,
                      "Zadaduda version: " + message.getinforesponse().server_version());
            return {};

        case ZadadudaMessage::kNotifyNewBlockTemplateResponse: {
            const auto& response = message.notifynewblocktemplateresponse();
            if (response.has_error()) {
                log::error(log::kClient, "Failed registering for new template notifications: " +
                                             protowire::render(response.error()));
            } else {
                log::info(log::kClient, "Registered for new template notifications");
            }
            return {};
        }

        case ZadadudaMessage::kNewBlockTemplateNotification:
            metrics::stats().notification();
            return request_template();

        default:
            log::info(log::kClient, "Got unknown msg: " + protowire::render_member(message));
            return {};
    }
}

}  // namespace corvane::client
