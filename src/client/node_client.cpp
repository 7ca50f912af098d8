#include "client/node_client.hpp"

#include <utility>
#include <vector>

#include "client/node_address.hpp"
#include "log/log.hpp"
#include "protowire/envelope.hpp"

namespace corvane::client {

namespace {

const char* status_code_name(grpc::StatusCode code) {
    switch (code) {
        case grpc::StatusCode::OK:
            return "OK";
        case grpc::StatusCode::CANCELLED:
            return "CANCELLED";
        case grpc::StatusCode::UNKNOWN:
            return "UNKNOWN";
        case grpc::StatusCode::INVALID_ARGUMENT:
            return "INVALID_ARGUMENT";
        case grpc::StatusCode::DEADLINE_EXCEEDED:
            return "DEADLINE_EXCEEDED";
        case grpc::StatusCode::NOT_FOUND:
            return "NOT_FOUND";
        case grpc::StatusCode::ALREADY_EXISTS:
            return "ALREADY_EXISTS";
        case grpc::StatusCode::PERMISSION_DENIED:
            return "PERMISSION_DENIED";
        case grpc::StatusCode::RESOURCE_EXHAUSTED:
            return "RESOURCE_EXHAUSTED";
        case grpc::StatusCode::FAILED_PRECONDITION:
            return "FAILED_PRECONDITION";
        case grpc::StatusCode::ABORTED:
            return "ABORTED";
        case grpc::StatusCode::OUT_OF_RANGE:
            return "OUT_OF_RANGE";
        case grpc::StatusCode::UNIMPLEMENTED:
            return "UNIMPLEMENTED";
        case grpc::StatusCode::INTERNAL:
            return "INTERNAL";
        case grpc::StatusCode::UNAVAILABLE:
            return "UNAVAILABLE";
        case grpc::StatusCode::DATA_LOSS:
            return "DATA_LOSS";
        case grpc::StatusCode::UNAUTHENTICATED:
            return "UNAUTHENTICATED";
        default:
            return "UNKNOWN";
    }
}

std::string bytes_of(grpc::ByteBuffer& buffer) {
    std::string bytes;
    bytes.reserve(buffer.Length());
    std::vector<grpc::Slice> slices;
    if (buffer.Dump(&slices).ok()) {
        for (const grpc::Slice& slice : slices)
            bytes.append(reinterpret_cast<const char*>(slice.begin()), slice.size());
    }
    return bytes;
}

Status to_status(const grpc::Status& status) {
    if (status.ok()) return {};
    return Error{status_text(status)};
}

}  // namespace

std::string status_text(const grpc::Status& status) {
    if (!status.error_message().empty()) return status.error_message();
    return status_code_name(status.error_code());
}

Result<std::unique_ptr<NodeClient>> NodeClient::connect(std::string address,
                                                        std::string mining_address,
                                                        bool mine_when_not_synced) {
    Result<std::string> target = grpc_target(address);
    if (!target) return target.error();

    // The channel's own defaults everywhere except the receive limit.
    grpc::ChannelArguments arguments;
    arguments.SetMaxReceiveMessageSize(kMaxReceiveMessageSize);
    std::shared_ptr<grpc::Channel> channel =
        grpc::CreateCustomChannel(target.value(), grpc::InsecureChannelCredentials(), arguments);
    if (!channel) return Error{"Service was not ready: no channel for " + target.value()};

    // Both opening requests fit before anything drains the queue, so the node always sees them
    // first and in this order.
    auto queue = std::make_shared<OutboundQueue>(kOutboundCapacity);
    Status queued = queue->try_push(protowire::wrap(protowire::GetInfoRequestMessage{}));
    if (queued)
        queued = queue->try_push(protowire::wrap(protowire::make_template_request(mining_address)));
    if (!queued) return queued.error();

    std::unique_ptr<NodeClient> client(new NodeClient(
        std::move(channel), std::move(queue), std::move(mining_address), mine_when_not_synced));
    if (Status started = client->start_call(); !started) return started.error();
    return client;
}

NodeClient::NodeClient(std::shared_ptr<grpc::Channel> channel, std::shared_ptr<OutboundQueue> queue,
                       std::string mining_address, bool mine_when_not_synced)
    : channel_(std::move(channel)),
      method_(kMessageStreamMethod, grpc::internal::RpcMethod::BIDI_STREAMING, channel_),
      queue_(std::move(queue)),
      handler_(OutboundSender(queue_), std::move(mining_address), mine_when_not_synced) {}

NodeClient::~NodeClient() {
    queue_->close();
    if (context_) context_->TryCancel();
    if (writer_.joinable()) writer_.join();
    if (stream_ && !final_status_) (void)stream_->Finish();
}

Status NodeClient::start_call() {
    if (channel_->GetState(false) == GRPC_CHANNEL_SHUTDOWN)
        return Error{"Service was not ready: the channel is shut down"};

    context_ = std::make_unique<grpc::ClientContext>();
    stream_.reset(
        grpc::internal::ClientReaderWriterFactory<protowire::ZadadudaMessage,
                                                  grpc::ByteBuffer>::Create(channel_.get(), method_,
                                                                            context_.get()));
    if (!stream_) return Error{"Service was not ready: the channel refused the call"};
    writer_ = std::thread([this] { write_loop(); });

    // The node answers the queued GetInfoRequest first. Reading that answer here is what tells a
    // call the node accepted from one that failed before any response (refused connection, an
    // error status), which then fails connect with the call's status.
    grpc::ByteBuffer first;
    if (stream_->Read(&first)) {
        first_message_ = std::move(first);
        return {};
    }
    // A failed call fails connect; one the node accepted and ended at once leaves listen
    // nothing to read.
    return finish_call();
}

void NodeClient::write_loop() {
    while (std::optional<protowire::ZadadudaMessage> message = queue_->pop()) {
        if (!stream_->Write(*message)) break;
    }
    // Either the call ended or the queue was closed; in both cases nothing more can be sent.
    queue_->close();
}

Status NodeClient::finish_call() {
    queue_->close();
    if (!final_status_) final_status_ = to_status(stream_->Finish());
    return *final_status_;
}

Status NodeClient::send(protowire::ZadadudaMessage message) {
    return queue_->push(std::move(message));
}

Status NodeClient::listen(miner::TemplateSink& sink, const StopFlag& stop_flag) {
    if (final_status_) return *final_status_;
    for (;;) {
        grpc::ByteBuffer buffer;
        if (first_message_) {
            buffer = std::move(*first_message_);
            first_message_.reset();
        } else if (!stream_->Read(&buffer)) {
            return finish_call();
        }
        // Decoding drops the fields this schema does not define, so that none is carried from a
        // template into a submission. A malformed envelope ends the connection.
        Result<protowire::ZadadudaMessage> decoded = protowire::decode_envelope(bytes_of(buffer));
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
