// Bytes from the node's response stream: envelope decoding, the log rendering of what decodes,
// and the message handler's reaction to it, with a recording miner in place of the coordinator.
//
// Whatever arrives: decoding fails with a text or yields a canonical envelope that encodes and
// decodes back to the same bytes; the rendering is one line of UTF-8; the handler returns, hands
// the miner exactly the blocks its dispatch rules allow (unchanged), sends only well-formed
// template requests, and ends the connection only in the three cases that end it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "client/message_handler.hpp"
#include "client/outbound_queue.hpp"
#include "fuzz_check.hpp"
#include "miner/template_sink.hpp"
#include "pow/mining_job.hpp"
#include "protowire/canonical.hpp"
#include "protowire/diagnose.hpp"
#include "protowire/envelope.hpp"
#include "protowire/log_routing.hpp"
#include "protowire/render.hpp"
#include "protowire/text.hpp"
#include "same_message.hpp"

namespace corvane::fuzz {
namespace {

using protowire::ZadadudaMessage;

constexpr const char* kMiningAddress = "corvane:fuzzminer";
constexpr const char* kDevfundAddress = "corvane:fuzzdevfund";

// Stands in for the miner coordinator: records what it is handed and builds the job from a block
// as the coordinator does, failing the same way.
struct RecordingSink final : miner::TemplateSink {
    int calls = 0;
    std::optional<protowire::RpcBlock> block;
    Status job_status;

    Status handle_template(std::optional<protowire::RpcBlock> handed) override {
        ++calls;
        block = handed;
        if (!handed) return {};
        auto job = pow::MiningJob::create(std::move(*handed));
        job_status = job ? Status{} : Status{job.error()};
        return job_status;
    }
};

// One rendering line: UTF-8 without raw control characters, so a node cannot break a log line.
void check_log_text(const std::string& text) {
    FUZZ_CHECK(protowire::is_utf8(text));
    for (unsigned char c : text) FUZZ_CHECK(c >= 0x20);
}

void check_rendering(const ZadadudaMessage& envelope) {
    const std::string name = protowire::member_name(envelope);
    const std::string rendered = protowire::render_member(envelope);
    if (envelope.payload_case() == ZadadudaMessage::PAYLOAD_NOT_SET) {
        FUZZ_CHECK(name.empty() && rendered.empty());
        return;
    }
    FUZZ_CHECK(!name.empty());
    FUZZ_CHECK(rendered.starts_with(name + "(") && rendered.ends_with(")"));
    check_log_text(rendered);
    check_log_text(protowire::render(envelope));
}

struct HandlerSetup {
    bool mine_when_not_synced;
    bool queue_open;
};

void check_handler(const ZadadudaMessage& envelope, const HandlerSetup& setup) {
    auto queue = std::make_shared<client::OutboundQueue>();
    if (!setup.queue_open) queue->close();
    client::MessageHandler handler(client::OutboundSender(queue), kMiningAddress,
                                   setup.mine_when_not_synced);
    handler.add_devfund(kDevfundAddress, 1);  // the first request of a connection pays the devfund
    RecordingSink sink;

    const Status status = handler.handle_message(envelope, sink);

    const bool notification =
        envelope.payload_case() == ZadadudaMessage::kNewBlockTemplateNotification;
    FUZZ_CHECK(handler.template_counter() == (notification ? 1u : 0u));
    if (notification) {
        if (!setup.queue_open) {
            FUZZ_CHECK(!status && status.error().text == client::kChannelClosed);
            return;
        }
        FUZZ_CHECK(status && queue->size() == 1);
        const auto sent = queue->pop();
        FUZZ_CHECK(sent && sent->has_getblocktemplaterequest());
        FUZZ_CHECK(sent->getblocktemplaterequest().pay_address() == kDevfundAddress);
        FUZZ_CHECK(sent->getblocktemplaterequest().extra_data() == protowire::kTemplateExtraData);
        FUZZ_CHECK(sink.calls == 0);
        return;
    }
    // Nothing but a notification makes the handler send.
    FUZZ_CHECK(queue->size() == 0);

    if (envelope.has_getblocktemplateresponse()) {
        const auto& response = envelope.getblocktemplateresponse();
        const bool mined = response.is_synced() || setup.mine_when_not_synced;
        if (response.has_error()) {
            FUZZ_CHECK(sink.calls == 0 && status);
        } else if (response.has_block() && mined) {
            FUZZ_CHECK(sink.calls == 1 && sink.block);
            FUZZ_CHECK(same_message(*sink.block, response.block()));
            FUZZ_CHECK(status.ok() == sink.job_status.ok());
            if (!status) {
                FUZZ_CHECK(!status.error().text.empty());
                FUZZ_CHECK(status.error().text == sink.job_status.error().text);
            }
        } else if (!response.is_synced()) {
            FUZZ_CHECK(sink.calls == 1 && !sink.block && status);
        } else {
            FUZZ_CHECK(sink.calls == 0 && status);
        }
        return;
    }

    FUZZ_CHECK(sink.calls == 0);
    if (envelope.has_getblockresponse() && envelope.getblockresponse().has_error()) {
        FUZZ_CHECK(!status && status.error().text == envelope.getblockresponse().error().message());
    } else {
        FUZZ_CHECK(status);
    }
}

}  // namespace
}  // namespace corvane::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The logger is not installed, so the libraries' own diagnostics are discarded too.
    protowire::route_protobuf_logs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane::fuzz;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    auto decoded = protowire::decode_envelope(bytes);
    if (!decoded) {
        FUZZ_CHECK(!decoded.error().text.empty());
        return 0;
    }
    const protowire::ZadadudaMessage& envelope = decoded.value();

    // What decodes is canonical and survives a round trip, and its encoding is sound to the
    // fault finder.
    FUZZ_CHECK(protowire::is_canonical(envelope));
    const std::string encoded = protowire::encode_envelope(envelope);
    FUZZ_CHECK(protowire::diagnose_parse_failure(encoded, envelope.GetDescriptor()).empty());
    auto again = protowire::decode_envelope(encoded);
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(again->payload_case() == envelope.payload_case());
    FUZZ_CHECK(protowire::encode_envelope(again.value()) == encoded);

    check_rendering(envelope);
    if (envelope.payload_case() == protowire::ZadadudaMessage::PAYLOAD_NOT_SET) return 0;
    check_handler(envelope, {.mine_when_not_synced = false, .queue_open = true});
    check_handler(envelope, {.mine_when_not_synced = true, .queue_open = false});
    return 0;
}
