#include "client/node_channel.hpp"

namespace corvane::client {

std::shared_ptr<grpc::Channel> open_node_channel(const std::string& target) {
    grpc::ChannelArguments arguments;
    arguments.SetMaxReceiveMessageSize(kMaxReceiveMessageSize);
    // The keepalive time also makes gRPC set TCP_USER_TIMEOUT to the keepalive timeout on the
    // socket: the kernel then gives up on data that the peer does not acknowledge in time.
    arguments.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, static_cast<int>(kKeepaliveTime.count()));
    arguments.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, static_cast<int>(kKeepaliveTimeout.count()));
    arguments.SetInt(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, kMaxPingsWithoutData);
    arguments.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 0);
    return grpc::CreateCustomChannel(target, grpc::InsecureChannelCredentials(), arguments);
}

Status wait_for_connection(grpc::Channel& channel, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::system_clock::now() + timeout;
    grpc_connectivity_state state = channel.GetState(/*try_to_connect=*/true);
    while (state != GRPC_CHANNEL_READY && state != GRPC_CHANNEL_TRANSIENT_FAILURE) {
        if (state == GRPC_CHANNEL_SHUTDOWN)
            return Error{"Service was not ready: the channel is shut down"};
        if (!channel.WaitForStateChange(state, deadline))
            return Error{
                "Service was not ready: no connection within " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()) +
                " seconds"};
        state = channel.GetState(/*try_to_connect=*/true);
    }
    return {};
}

}  // namespace corvane::client
