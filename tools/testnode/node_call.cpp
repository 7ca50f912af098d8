/*
 * Serves one gRPC stream per NodeCall and plays the healthy or faulty node on it. A read goes from
 * OnReadDone() to handle(), which queues answers through send() or passes a submission to the
 * judge; the verdict returns on the judge's thread through answer_submission(). Those callbacks
 * and the ticker share the call's state under mu_. At most one read and one write are outstanding,
 * so out_ queues the other messages. finish() is the one way to end a call, and the object lives
 * until OnDone() detaches it from ticker and judge and deletes it.
 */
#include "node_call.hpp"

#include <google/protobuf/descriptor.h>

#include <algorithm>
#include <vector>

#include "output.hpp"
#include "raw_messages.hpp"

namespace corvane::testnode {
namespace {

// With no member of the oneof set, reflection returns a null field and the name is empty.
std::string member_name(const protowire::ZadadudaMessage& msg) {
    const auto* oneof = msg.GetDescriptor()->FindOneofByName("payload");
    const auto* field = msg.GetReflection()->GetOneofFieldDescriptor(msg, oneof);
    return field ? field->name() : std::string{};
}

// A buffer may be split over several slices, so they are joined in order. Appending by size keeps
// zero bytes, which are ordinary in an encoded message.
std::string to_bytes(const grpc::ByteBuffer& buffer) {
    std::vector<grpc::Slice> slices;
    std::string out;
    if (!buffer.Dump(&slices).ok()) return out;
    for (const auto& s : slices) out.append(reinterpret_cast<const char*>(s.begin()), s.size());
    return out;
}

// Names the codes that finish() is given in this file; a new one logs as ERROR until it is added
// here.
const char* code_name(grpc::StatusCode code) {
    switch (code) {
        case grpc::StatusCode::OK:
            return "OK";
        case grpc::StatusCode::CANCELLED:
            return "CANCELLED";
        case grpc::StatusCode::INVALID_ARGUMENT:
            return "INVALID_ARGUMENT";
        case grpc::StatusCode::PERMISSION_DENIED:
            return "PERMISSION_DENIED";
        case grpc::StatusCode::UNIMPLEMENTED:
            return "UNIMPLEMENTED";
        case grpc::StatusCode::UNAVAILABLE:
            return "UNAVAILABLE";
        default:
            return "ERROR";
    }
}

// One-shot faults add one odd message on a call; persistent ones change every template once the
// fault is active; terminal ones end the call.
bool is_one_shot(Fault f) {
    return f == Fault::undecodable || f == Fault::oversize || f == Fault::empty_payload ||
           f == Fault::unknown_message || f == Fault::get_block_error;
}

// Submissions waiting for the judge before the call stops reading: a miner that finds blocks faster
// than they are judged is held up by the transport, as a busy node would hold it up. With a bound
// on reading the bound decides how fast the call is read, not the judge's speed; the backlog is
// then only a cap on memory.
constexpr std::size_t kJudgeBacklog = 16;
constexpr std::size_t kBoundedJudgeBacklog = 4096;

}  // namespace

// Ids start at 1 because the shared counter is incremented first: with fault_connections 2, calls
// 1 and 2 are faulted and call 3 is not. The id also shifts the factory's seed, so calls do not
// share one sequence of blocks. The token bucket starts full and holds a twentieth of a second of
// reads, but at least one: 100 per second gives 5, 10 per second gives 1.
NodeCall::NodeCall(grpc::GenericCallbackServerContext* ctx, NodeState& state)
    : ctx_(ctx),
      state_(state),
      id_(++state.counters().connections),
      faulted_(state.options().fault != Fault::none && (state.options().fault_connections == 0 ||
                                                        id_ <= state.options().fault_connections)),
      fault_(state.options().fault),
      factory_(state.bits(), state.seed() + id_),
      reads_per_second_(state.options().submissions_per_second),
      judge_backlog_(reads_per_second_ == 0 ? kJudgeBacklog : kBoundedJudgeBacklog),
      read_burst_(std::max(1.0, reads_per_second_ / 20.0)),
      read_tokens_(read_burst_),
      tokens_at_(Clock::now()),
      judge_([this](const Verdict& verdict) { answer_submission(verdict); }) {
    {
        // The lock is dropped before add(), because the ticker takes calls_mu_ first and mu_
        // second; taking them here in the opposite order could deadlock.
        std::lock_guard lock(mu_);
        open();
    }
    state_.add(this);  // from here on the ticker may call tick(), which takes mu_
}

void NodeCall::open() {
    log("open peer=" + ctx_->peer() +
        " fault=" + std::string(faulted_ ? fault_name(fault_) : "none"));
    if (ctx_->method() != kMessageStreamPath) {
        log("unknown method " + ctx_->method());
        finish(grpc::Status(grpc::StatusCode::UNIMPLEMENTED, "unknown method"));
    } else if (faulted_ && fault_ == Fault::refuse) {
        // This fault ignores fault_after: the call ends before it could send a template, so
        // faulted_ alone decides.
        log("fault refuse");
        finish(
            grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "corvane-testnode refuses the call"));
    } else if (faulted_ && fault_ == Fault::never_read && fault_active()) {
        // No template is sent yet, so this branch needs fault_after 0. With 3, the call reads
        // until its third template response and OnReadDone() then stops.
        log("fault never-read: not reading");
    } else {
        start_read();
    }
}

void NodeCall::start_read() {
    reading_ = true;
    StartRead(&in_);
}

// Both limits must leave room: a whole token when reading is bounded, and a place in the judge's
// backlog. The message type is unknown before the read, so a pause holds back template requests as
// well as submissions.
bool NodeCall::may_read() const {
    return (reads_per_second_ == 0 || read_tokens_ >= 1.0) && judge_.backlog() < judge_backlog_;
}

void NodeCall::resume_read() {
    // read_paused_ tells a pause from a read still in flight and from the never-read fault, which
    // leaves it false. Without that test a second read could be started while one is outstanding,
    // which gRPC does not allow.
    if (!read_paused_ || finish_requested_ || !may_read()) return;
    read_paused_ = false;
    start_read();
}

void NodeCall::log(const std::string& text) const {
    print_line("conn " + std::to_string(id_) + " " + text);
}

bool NodeCall::fault_active() const {
    // Counts responses already sent: with fault_after 2 the first two template requests are
    // answered normally and the third, arriving with templates_sent_ at 2, meets the fault.
    return faulted_ && templates_sent_ >= state_.options().fault_after;
}

void NodeCall::OnReadDone(bool ok) {
    std::lock_guard lock(mu_);
    reading_ = false;
    if (!ok) {
        // A read also fails when the call is already ending, and then there is nothing left to do.
        // Otherwise the miner has closed its side, which counts as a normal end.
        if (!finish_requested_) {
            log("miner ended its stream");
            finish(grpc::Status::OK);
        }
        return;
    }
    protowire::ZadadudaMessage msg;
    const std::string bytes = to_bytes(in_);
    if (!msg.ParseFromString(bytes)) {
        log("recv undecodable message of " + std::to_string(bytes.size()) + " bytes");
        finish(grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "undecodable message"));
        return;
    }
    handle(msg);
    // handle() may have ended the call, by a fault for example, and no read may follow that.
    if (finish_requested_) return;
    if (fault_ == Fault::never_read && fault_active()) {
        log("fault never-read: no further reads");
        return;
    }
    if (!may_read()) {
        read_paused_ = true;  // answer_submission() or tick() reads on
        return;
    }
    start_read();
}

void NodeCall::handle(const protowire::ZadadudaMessage& msg) {
    using P = protowire::ZadadudaMessage;
    switch (msg.payload_case()) {
        case P::kGetInfoRequest: {
            log("recv GetInfoRequest");
            P resp;
            auto& info = *resp.mutable_getinforesponse();
            info.set_p2p_id("corvane-testnode-" + std::to_string(state_.seed()));
            info.set_server_version(state_.options().server_version);
            info.set_is_synced(true);
            send(resp);
            log("send GetInfoResponse");
            break;
        }
        case P::kGetBlockTemplateRequest:
            answer_template_request(msg.getblocktemplaterequest());
            break;
        case P::kNotifyNewBlockTemplateRequest: {
            log("recv NotifyNewBlockTemplateRequest");
            P resp;
            auto& r = *resp.mutable_notifynewblocktemplateresponse();
            // An error answer leaves subscribed_ as it was, so a call that never subscribed gets
            // no notifications. A repeated request is answered but does not move the time of the
            // next notification.
            if (fault_ == Fault::register_error && fault_active()) {
                r.mutable_error()->set_message("corvane-testnode cannot notify");
                log("fault register-error");
            } else if (!subscribed_) {
                subscribed_ = true;
                next_notification_ =
                    Clock::now() + std::chrono::milliseconds(state_.options().notify_every_ms);
            }
            send(resp);
            log("send NotifyNewBlockTemplateResponse");
            break;
        }
        case P::kSubmitBlockRequest:
            // Only submissions spend a token; other messages pass through the bucket at no cost.
            if (reads_per_second_ != 0) read_tokens_ -= 1.0;
            // Nothing is answered here. The response is sent from answer_submission() once the
            // verdict is in, so other answers may overtake it.
            judge_.judge(msg.submitblockrequest());
            break;
        case P::PAYLOAD_NOT_SET:
            log("recv empty envelope");
            break;
        default:
            log("recv " + member_name(msg) + " (not answered)");
            break;
    }
}

void NodeCall::answer_template_request(const protowire::GetBlockTemplateRequestMessage& req) {
    log("recv GetBlockTemplateRequest pay_address=\"" + req.pay_address() + "\" extra_data=\"" +
        req.extra_data() + "\"");
    using P = protowire::ZadadudaMessage;
    // Read once, before templates_sent_ grows, so that the whole answer is built under one
    // decision.
    const bool active = fault_active();
    if (active && (fault_ == Fault::drop_error || fault_ == Fault::end_clean)) {
        log(std::string("fault ") + std::string(fault_name(fault_)));
        // Messages queued earlier are still written, since finish() holds the status back while a
        // write is in flight.
        finish(fault_ == Fault::end_clean ? grpc::Status::OK
                                          : grpc::Status(grpc::StatusCode::UNAVAILABLE,
                                                         "corvane-testnode dropped the stream"));
        return;
    }
    // The odd message goes out ahead of the template, which is still built and sent below. The
    // flag keeps later requests on this call free of it.
    if (active && is_one_shot(fault_) && !one_shot_fired_) {
        one_shot_fired_ = true;
        log(std::string("fault ") + std::string(fault_name(fault_)));
        switch (fault_) {
            case Fault::undecodable:
                send_raw(undecodable_envelope());
                break;
            case Fault::oversize:
                send_raw(get_info_response_of_size(state_.options().oversize_bytes,
                                                   state_.options().server_version + "-oversize"));
                break;
            case Fault::empty_payload:
                send(P{});
                break;
            case Fault::unknown_message: {
                // This block is drawn from the same factory but is not given to judge_.remember(),
                // unlike the template that follows.
                P note;
                *note.mutable_blockaddednotification()->mutable_block() =
                    factory_.make(req.pay_address());
                send(note);
                break;
            }
            case Fault::get_block_error: {
                P resp;
                resp.mutable_getblockresponse()->mutable_error()->set_message(
                    "corvane-testnode has no such block");
                send(resp);
                break;
            }
            default:
                break;
        }
    }

    P resp;
    auto& r = *resp.mutable_getblocktemplateresponse();
    auto block = factory_.make(req.pay_address());
    bool with_block = true;
    bool synced = true;
    std::string note;
    if (active) {
        // Each fault spoils one thing in an otherwise ordinary response. The hash keeps its 64
        // characters and only gains a non-hex one, 65536 is one more than 16 bits can hold, and 65
        // hex digits make 260 bits.
        switch (fault_) {
            case Fault::not_synced:
                synced = false;
                break;
            case Fault::template_error:
                r.mutable_error()->set_message("corvane-testnode cannot build a template");
                with_block = false;
                break;
            case Fault::no_block:
                with_block = false;
                break;
            case Fault::no_header:
                block.clear_header();
                break;
            case Fault::bad_hash:
                (*block.mutable_header()->mutable_hash_merkle_root())[10] = 'z';
                break;
            case Fault::version_overflow:
                block.mutable_header()->set_version(65536);
                break;
            case Fault::blue_work_overflow:
                block.mutable_header()->set_blue_work(std::string(65, 'a'));
                break;
            default:
                break;
        }
        // Only faults that change the template itself are noted on its log line; the one-shot ones
        // were logged when they fired.
        switch (fault_) {
            case Fault::not_synced:
            case Fault::template_error:
            case Fault::no_block:
            case Fault::no_header:
            case Fault::bad_hash:
            case Fault::version_overflow:
            case Fault::blue_work_overflow:
                note = std::string(" fault=") + std::string(fault_name(fault_));
                break;
            default:
                break;
        }
    }
    if (with_block) {
        // Must come before the move below, which empties block, and before the send, so that the
        // judge knows the template by the time a submission for it can arrive. It remembers the
        // block as altered by a fault.
        judge_.remember(block);
        *r.mutable_block() = std::move(block);
    }
    r.set_is_synced(synced);
    // Responses without a block count too, both for fault_after and in the summary.
    ++templates_sent_;
    ++state_.counters().templates;
    send(resp);
    log("send GetBlockTemplateResponse " + std::to_string(templates_sent_) + note);
}

void NodeCall::answer_submission(const Verdict& v) {
    std::lock_guard lock(mu_);
    // A verdict that comes after the end of the call is neither counted, logged nor answered.
    if (finish_requested_) return;
    const bool reject = fault_ == Fault::reject_submissions && fault_active();
    // The counters follow the judge's verdict, so a valid block that the fault rejects still
    // counts as valid.
    ++(v.valid ? state_.counters().valid : state_.counters().invalid);
    log(std::string("submit: ") + (v.valid ? "valid" : "invalid (" + v.reason + ")") +
        " hash=" + v.hash + (reject ? " answered-with-error" : ""));
    protowire::ZadadudaMessage resp;
    auto& r = *resp.mutable_submitblockresponse();
    // The judge's reason takes precedence over the fault's. A response with neither error nor
    // reject reason tells the miner that its block was accepted.
    if (!v.valid) {
        r.set_reject_reason(protowire::BlockInvalid);
        r.mutable_error()->set_message("block is invalid: " + v.reason);
    } else if (reject) {
        r.set_reject_reason(protowire::BlockInvalid);
        r.mutable_error()->set_message("corvane-testnode rejects every block");
    }
    send(resp);
    resume_read();
}

void NodeCall::tick(Clock::time_point now) {
    std::lock_guard lock(mu_);
    // The call stays registered until OnDone(), so ticks can still arrive after finish().
    if (finish_requested_) return;
    if (reads_per_second_ != 0) {
        const double elapsed = std::chrono::duration<double>(now - tokens_at_).count();
        // Refills by elapsed time, not by tick, so a late tick loses nothing below the cap. At 100
        // per second, 10 ms add one token; a long idle time still leaves only 5.
        read_tokens_ = std::min(read_burst_, read_tokens_ + elapsed * reads_per_second_);
        tokens_at_ = now;
        resume_read();
    }
    if (!subscribed_ || now < next_notification_) return;
    const bool flood = fault_ == Fault::flood_notifications && fault_active();
    // Counted from now and not from the missed time, so a delayed ticker does not cause a burst of
    // overdue notifications.
    next_notification_ =
        now + (flood ? std::chrono::milliseconds(1)
                     : std::chrono::milliseconds(state_.options().notify_every_ms));
    // A miner that does not keep up gets one unwritten notification at a time: the next one is due
    // once it is on its way, however many answers are queued before it.
    if (unwritten_notifications_ > 0) {
        ++notifications_skipped_;
        return;
    }
    protowire::ZadadudaMessage note;
    note.mutable_newblocktemplatenotification();
    ++notifications_sent_;
    ++state_.counters().notifications;
    send(note, true);
    // A flood logs only every hundredth notification, to keep the output readable.
    if (!flood || notifications_sent_ % 100 == 0)
        log("send NewBlockTemplateNotification " + std::to_string(notifications_sent_));
}

void NodeCall::send(const protowire::ZadadudaMessage& msg, bool notification) {
    send_raw(msg.SerializeAsString(), notification);
}

void NodeCall::send_raw(std::string bytes, bool notification) {
    // Nothing joins the queue once the end is requested, so the queue can only drain and the
    // pending status gets its turn.
    if (finish_requested_) return;
    grpc::Slice slice(std::move(bytes));
    out_.push_back(Outgoing{grpc::ByteBuffer(&slice, 1), notification});
    if (notification) ++unwritten_notifications_;
    if (!writing_) start_next_write();
}

void NodeCall::start_next_write() {
    writing_ = true;
    // gRPC reads the buffer until OnWriteDone(), so the front element must stay in place. A deque
    // keeps references to its elements valid when send_raw() appends.
    StartWrite(&out_.front().bytes);
}

void NodeCall::finish(grpc::Status status) {
    // The first status wins; gRPC accepts only one Finish() per call, and later callers such as
    // OnCancel() fall through here.
    if (finish_requested_) return;
    finish_requested_ = true;
    log(std::string("finish ") + code_name(status.error_code()) +
        (status.error_message().empty() ? "" : ": " + status.error_message()));
    if (writing_) {
        pending_status_ = std::move(status);  // sent once the queued messages are written
        return;
    }
    finished_ = true;
    Finish(std::move(status));
}

void NodeCall::OnWriteDone(bool ok) {
    std::lock_guard lock(mu_);
    writing_ = false;
    // The front element is the one just written, and its buffer may be released only now.
    if (out_.front().notification) --unwritten_notifications_;
    out_.pop_front();
    if (!ok) {
        // After a failed write the stream takes no more messages, so the rest is dropped and the
        // count of waiting notifications reset with it. If the end was already requested, the
        // pending status is sent below.
        out_.clear();
        unwritten_notifications_ = 0;
        if (!finish_requested_) {
            log("write failed");
            finish(grpc::Status(grpc::StatusCode::CANCELLED, "write failed"));
            return;
        }
    }
    if (!out_.empty()) {
        start_next_write();
    } else if (pending_status_) {
        finished_ = true;
        Finish(std::move(*pending_status_));
        pending_status_.reset();
    }
}

void NodeCall::OnCancel() {
    std::lock_guard lock(mu_);
    if (!finish_requested_) log("cancelled");
    // A cancelled call still needs its Finish(), since gRPC calls OnDone() only after it.
    finish(grpc::Status::CANCELLED);
}

void NodeCall::OnDone() {
    // Waits for a running tick, which holds calls_mu_, and keeps later ones away. It must run
    // without mu_, since that tick may be waiting for mu_.
    state_.remove(this);
    judge_.stop();  // waits for a verdict being answered, which takes mu_
    {
        std::lock_guard lock(mu_);
        log("closed notifications=" + std::to_string(notifications_sent_) +
            " skipped=" + std::to_string(notifications_skipped_));
    }
    // The object was created with new in CreateReactor() and gRPC does not free it. The lock above
    // ends first, since mu_ is destroyed here.
    delete this;
}

grpc::ServerGenericBidiReactor* NodeService::CreateReactor(
    grpc::GenericCallbackServerContext* ctx) {
    // Unknown methods get a NodeCall too; open() ends them with UNIMPLEMENTED.
    return new NodeCall(ctx, state_);
}

}  // namespace corvane::testnode
