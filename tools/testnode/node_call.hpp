#pragma once
// One MessageStream call: reads the miner's envelopes, answers them, sends notifications on the
// ticker's rhythm, has submissions judged on a thread of its own, and shows the fault chosen for
// the node. Raw byte buffers on both sides, so that the fault modes can write bytes that are not a
// valid envelope.

#include <grpcpp/generic/async_generic_service.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "judge_thread.hpp"
#include "node_state.hpp"
#include "protowire/protowire.pb.h"
#include "template_factory.hpp"

namespace corvane::testnode {

inline constexpr const char* kMessageStreamPath = "/protowire.RPC/MessageStream";

class NodeCall final : public grpc::ServerGenericBidiReactor {
  public:
    NodeCall(grpc::GenericCallbackServerContext* ctx, NodeState& state);

    void OnReadDone(bool ok) override;
    void OnWriteDone(bool ok) override;
    void OnCancel() override;
    void OnDone() override;

    // Called by the node's ticker thread while the call is registered.
    void tick(std::chrono::steady_clock::time_point now);

  private:
    using Clock = std::chrono::steady_clock;

    void open();  // the first steps of a call, under mu_
    void log(const std::string& text) const;
    bool fault_active() const;
    void handle(const protowire::ZadadudaMessage& msg);
    void answer_template_request(const protowire::GetBlockTemplateRequestMessage& req);
    void answer_submission(const Verdict& verdict);  // on the judge's thread
    void start_read();
    bool may_read() const;
    void resume_read();  // after a pause, once reading may go on
    void send(const protowire::ZadadudaMessage& msg, bool notification = false);
    void send_raw(std::string bytes, bool notification = false);
    void finish(grpc::Status status);
    void start_next_write();

    grpc::GenericCallbackServerContext* ctx_;
    NodeState& state_;
    const std::uint64_t id_;
    const bool faulted_;
    const Fault fault_;

    std::mutex mu_;
    TemplateFactory factory_;
    struct Outgoing {
        grpc::ByteBuffer bytes;
        bool notification = false;
    };
    grpc::ByteBuffer in_;
    std::deque<Outgoing> out_;  // front is being written while writing_
    std::size_t unwritten_notifications_ = 0;
    bool writing_ = false;
    bool reading_ = false;
    bool read_paused_ = false;  // until the judge's backlog shrinks or a read is due
    // The bound on reading submissions (0: none): a token bucket that the ticker refills.
    const std::uint32_t reads_per_second_;
    const std::size_t judge_backlog_;
    const double read_burst_;
    double read_tokens_;
    Clock::time_point tokens_at_;
    bool finish_requested_ = false;
    bool finished_ = false;
    std::optional<grpc::Status> pending_status_;
    bool one_shot_fired_ = false;
    bool subscribed_ = false;
    Clock::time_point next_notification_{};
    std::uint64_t templates_sent_ = 0;
    std::uint64_t notifications_sent_ = 0;
    std::uint64_t notifications_skipped_ = 0;
    // Last: its thread calls answer_submission(), so it starts after and stops before the rest.
    JudgeThread judge_;
};

// The test node's only service: every method other than MessageStream is answered UNIMPLEMENTED.
class NodeService final : public grpc::CallbackGenericService {
  public:
    explicit NodeService(NodeState& state) : state_(state) {}
    grpc::ServerGenericBidiReactor* CreateReactor(grpc::GenericCallbackServerContext* ctx) override;

  private:
    NodeState& state_;
};

}  // namespace corvane::testnode
