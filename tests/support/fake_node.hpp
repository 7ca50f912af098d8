/*
 * Serves MessageStream on a free loopback port and hands each incoming stream to the test's script
 * together with its call number. gRPC runs handlers on its own threads, so scripts for overlapping
 * calls can run at once and must guard any state they share; the mutex here protects the call
 * counter alone.
 */
#pragma once
// A node for in-process tests: a gRPC server on 127.0.0.1 whose MessageStream runs a script.

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "protowire/protowire.grpc.pb.h"

namespace corvane::testing {

using NodeStream = grpc::ServerReaderWriter<protowire::ZadadudaMessage, protowire::ZadadudaMessage>;
// Runs one call; `call` counts the calls from 0.
using NodeScript = std::function<grpc::Status(NodeStream& stream, int call)>;

class FakeNode final : public protowire::RPC::Service {
  public:
    explicit FakeNode(NodeScript script) : script_(std::move(script)) {
        grpc::ServerBuilder builder;
        // Port 0 lets the system choose; the chosen port is stored in port_ when the server
        // starts, and url() depends on it.
        builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port_);
        builder.RegisterService(this);
        server_ = builder.BuildAndStart();
    }
    ~FakeNode() override {
        // Calls still open after 200 ms are cancelled, which makes a script's blocked Read return
        // false.
        server_->Shutdown(std::chrono::system_clock::now() + std::chrono::milliseconds(200));
    }

    std::string url() const { return "grpc://127.0.0.1:" + std::to_string(port_); }
    int calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    grpc::Status MessageStream(grpc::ServerContext*, NodeStream* stream) override {
        int call;
        {
            // Released before the script runs, so a long call blocks neither other calls nor
            // calls().
            std::lock_guard lock(mutex_);
            call = calls_++;
        }
        return script_(*stream, call);
    }

  private:
    NodeScript script_;
    int port_ = 0;
    mutable std::mutex mutex_;
    int calls_ = 0;
    // Declared last, so it is destroyed before the script and mutex its handlers use.
    std::unique_ptr<grpc::Server> server_;
};

// Reads `n` envelopes; fewer when the client ends its side first.
inline std::vector<protowire::ZadadudaMessage> read_n(NodeStream& stream, int n) {
    std::vector<protowire::ZadadudaMessage> out;
    for (int i = 0; i < n; ++i) {
        protowire::ZadadudaMessage m;
        // Blocks until a message arrives; false also covers a cancelled call.
        if (!stream.Read(&m)) break;
        out.push_back(std::move(m));
    }
    return out;
}

}  // namespace corvane::testing
