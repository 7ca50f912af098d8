#pragma once
// The MessageStream call as raw bytes over gRPC's public callback API, turned into blocking steps
// for the node client: wait for the response headers, read one message, write one message. One
// thread may read while another writes; each side is used by one thread at a time.

#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>
#include <grpcpp/support/byte_buffer.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/result.hpp"

namespace corvane::client {

class MessageStream final : public grpc::ClientBidiReactor<grpc::ByteBuffer, grpc::ByteBuffer> {
  public:
    // Starts the call on `channel`; gRPC reads the response headers on its own.
    MessageStream(const std::shared_ptr<grpc::Channel>& channel, const std::string& method);
    // Cancels the call if it is still open and waits until gRPC has let go of it.
    ~MessageStream() override;

    MessageStream(const MessageStream&) = delete;
    MessageStream& operator=(const MessageStream&) = delete;

    // Blocks until the node's response headers have come (true) or the call has ended without
    // them (false; finish() then gives the call's status).
    bool wait_for_headers();

    // Blocks for the next message: true with its bytes, false once the response side is done.
    bool read(std::string& bytes);

    // Blocks until `bytes` are handed to the transport as one message; false once the call can
    // take no more.
    bool write(const std::string& bytes);
    // The writing side is done for good (no more write() calls will come).
    void end_writes();

    // Ends the call from this side; pending and later reads and writes fail.
    void cancel();

    // Blocks until the call has ended and returns its status.
    Status finish();

  private:
    void OnReadInitialMetadataDone(bool ok) override;
    void OnReadDone(bool ok) override;
    void OnWriteDone(bool ok) override;
    void OnDone(const grpc::Status& status) override;

    grpc::GenericStub stub_;
    grpc::ClientContext context_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<bool> headers_;         // set once the headers came (true) or cannot come (false)
    std::optional<bool> read_ok_;         // set when the pending read is done
    std::optional<bool> write_ok_;        // set when the pending write is done
    bool read_side_held_ = true;          // the read flow's hold on the call, until a read fails
    bool write_side_held_ = true;         // the write flow's hold, until end_writes()
    std::optional<grpc::Status> status_;  // set by OnDone: the call is over
    grpc::ByteBuffer in_;
    grpc::ByteBuffer out_;
};

// The text of a failed call: the status message, or the code's name when the message is empty.
std::string status_text(const grpc::Status& status);

}  // namespace corvane::client
