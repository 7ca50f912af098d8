#include "client/node_client.hpp"

#include <thread>
#include <utility>

#include "client/message_stream.hpp"
#include "client/node_address.hpp"
#include "client/node_channel.hpp"
#include "log/log.hpp"
#include "protowire/envelope.hpp"

namespace corvane::client {

struct NodeClient::Call {
    std::shared_ptr<grpc::Channel> channel;
    std::unique_ptr<MessageStream> stream;
    std::thread writer;
};

namespace {

// Takes envelopes from the queue in order and writes each as one message of the call, until the
// call can take no more or the queue is closed; then nothing more can be sent.
void write_loop(OutboundQueue& queue, MessageStream& stream) {
    while (std::optional<protowire::ZadadudaMessage> message = queue.pop()) {
        if (!stream.write(message->SerializeAsString())) break;
    }
    queue.close();
    stream.end_writes();
}

}  // namespace

Result<std::unique_ptr<NodeClient>> NodeClient::connect(std::string address,
                                                        std::string mining_address,
                                                        bool mine_when_not_synced) {
    Result<std::string> target = grpc_target(address);
    if (!target) return target.error();

    auto call = std::make_unique<Call>();
    call->channel = open_node_channel(target.value());
    if (!call->channel) return Error{"Service was not ready: no channel for " + target.value()};
    if (Status ready = wait_for_connection(*call->channel, kConnectTimeout); !ready)
        return ready.error();

    // Both opening requests fit before anything drains the queue, so the node always sees them
    // first and in this order.
    auto queue = std::make_shared<OutboundQueue>(kOutboundCapacity);
    Status queued = queue->try_push(protowire::wrap(protowire::GetInfoRequestMessage{}));
    if (queued)
        queued = queue->try_push(protowire::wrap(protowire::make_template_request(mining_address)));
    if (!queued) return queued.error();

    std::unique_ptr<NodeClient> client(
        new NodeClient(std::move(queue), std::move(mining_address), mine_when_not_synced));
    if (Status started = client->start_call(std::move(call)); !started) return started.error();
    return client;
}

NodeClient::NodeClient(std::shared_ptr<OutboundQueue> queue, std::string mining_address,
                       bool mine_when_not_synced)
    : queue_(std::move(queue)),
      handler_(OutboundSender(queue_), std::move(mining_address), mine_when_not_synced) {}

NodeClient::~NodeClient() {
    queue_->close();
    if (!call_) return;
    if (call_->stream) call_->stream->cancel();
    if (call_->writer.joinable()) call_->writer.join();
    call_->stream.reset();  // waits until gRPC has let go of the call
}

Status NodeClient::start_call(std::unique_ptr<Call> call) {
    call_ = std::move(call);
    call_->stream = std::make_unique<MessageStream>(call_->channel, kMessageStreamMethod);
    call_->writer = std::thread([this] { write_loop(*queue_, *call_->stream); });

    // The node's response headers accept the call; an error status in their place (a refused
    // connection, a refused call) fails connect with that status. A call that the node ended at
    // once with status OK leaves listen nothing to read.
    if (call_->stream->wait_for_headers()) return {};
    return finish_call();
}

Status NodeClient::finish_call() {
    if (final_status_) return *final_status_;
    queue_->close();
    if (call_->writer.joinable()) call_->writer.join();
    final_status_ = call_->stream->finish();
    return *final_status_;
}

Status NodeClient::send(protowire::ZadadudaMessage message) {
    return queue_->push(std::move(message));
}

Status NodeClient::listen(miner::TemplateSink& sink, const StopFlag& stop_flag) {
    if (final_status_) return *final_status_;
    std::string bytes;
    for (;;) {
        if (!call_->stream->read(bytes)) return finish_call();
        // Responses are taken as raw bytes and decoded here, dropping the fields this schema does
        // not define, so that none is carried from a template into a submission. A malformed
        // envelope ends the connection.
        Result<protowire::ZadadudaMessage> decoded = protowire::decode_envelope(bytes);
        if (!decoded) return decoded.error();
        protowire::ZadadudaMessage& message = decoded.value();

        if (stop_flag->load()) return {};
        if (message.payload_case() == protowire::ZadadudaMessage::PAYLOAD_NOT_SET) {
            log::warn(log::kClient, "zadaduda message payload is empty");
            continue;
        }
        if (Status handled = handler_.handle_message(std::move(message), sink); !handled)
            return handled;
    }
}

}  // namespace corvane::client
