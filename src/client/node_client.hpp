#pragma once
// One connection to the node: a single MessageStream call whose request side is fed from the
// bounded outbound queue by a writer thread, and whose response side listen() reads.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "client/message_handler.hpp"
#include "client/outbound_queue.hpp"
#include "common/result.hpp"
#include "common/stop_flag.hpp"
#include "miner/template_sink.hpp"
#include "protowire/protowire.pb.h"

namespace corvane::client {

inline constexpr const char* kMessageStreamMethod = "/protowire.RPC/MessageStream";

class NodeClient {
  public:
    // Opens the call to "grpc://host:port" with the two opening requests (GetInfoRequest, then a
    // template request for the mining address) already queued, and returns once the node's
    // response headers have come. Fails with the gRPC status text when the node cannot be
    // reached or refuses the call, and with "Service was not ready: ..." when no connection is
    // made within the connect timeout. Logs nothing.
    static Result<std::unique_ptr<NodeClient>> connect(std::string address,
                                                       std::string mining_address,
                                                       bool mine_when_not_synced);

    // Ends the call (cancelling it if it is still open), closes the outbound queue and joins the
    // writer thread. Never blocks on the node.
    ~NodeClient();

    NodeClient(const NodeClient&) = delete;
    NodeClient& operator=(const NodeClient&) = delete;

    // Queues one envelope, waiting while the queue is full; fails with "channel closed" once the
    // call has ended.
    Status send(protowire::ZadadudaMessage message);

    // Reads the node's messages and hands each to the message handler until the node ends the
    // stream (success), stop_flag is found set (success), or the stream or the handler fails.
    Status listen(miner::TemplateSink& sink, const StopFlag& stop_flag);

    void add_devfund(std::string address, std::uint16_t percent) {
        handler_.add_devfund(std::move(address), percent);
    }
    Status request_template() { return handler_.request_template(); }
    Status handle_message(protowire::ZadadudaMessage message, miner::TemplateSink& sink) {
        return handler_.handle_message(std::move(message), sink);
    }

    OutboundSender outbound_sender() const { return OutboundSender(queue_); }
    std::uint64_t template_counter() const noexcept { return handler_.template_counter(); }

  private:
    struct Call;  // the gRPC call and its writer thread

    NodeClient(std::shared_ptr<OutboundQueue> queue, std::string mining_address,
               bool mine_when_not_synced);

    Status start_call(std::unique_ptr<Call> call);
    // Once the response side is done: closes the queue and collects the call's status.
    Status finish_call();

    std::shared_ptr<OutboundQueue> queue_;
    MessageHandler handler_;
    std::unique_ptr<Call> call_;
    std::optional<Status> final_status_;  // set once the call's status is known
};

}  // namespace corvane::client
