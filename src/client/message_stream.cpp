#include "client/message_stream.hpp"

#include <utility>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#define CORVANE_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CORVANE_TSAN 1
#endif
#endif

#ifdef CORVANE_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace corvane::client {

namespace {

// gRPC, built without ThreadSanitizer, hands the reactor to its own threads through
// synchronisation the sanitizer cannot see. These two mark that hand-over: before an operation
// starts, and when a reaction runs.
void handed_to_grpc([[maybe_unused]] void* reactor) {
#ifdef CORVANE_TSAN
    __tsan_release(reactor);
#endif
}
void taken_from_grpc([[maybe_unused]] void* reactor) {
#ifdef CORVANE_TSAN
    __tsan_acquire(reactor);
#endif
}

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

}  // namespace

std::string status_text(const grpc::Status& status) {
    if (!status.error_message().empty()) return status.error_message();
    return status_code_name(status.error_code());
}

MessageStream::MessageStream(const std::shared_ptr<grpc::Channel>& channel,
                             const std::string& method)
    : stub_(channel) {
    stub_.PrepareBidiStreamingCall(&context_, method, grpc::StubOptions(), this);
    // Reads and writes are started from the client's threads, outside the reactions: each side
    // holds the call open until it is done with it.
    AddMultipleHolds(2);
    handed_to_grpc(this);
    StartCall();
}

MessageStream::~MessageStream() {
    cancel();
    end_writes();
    (void)finish();
}

void MessageStream::OnReadInitialMetadataDone(bool ok) {
    taken_from_grpc(this);
    std::lock_guard lock(mutex_);
    headers_ = ok;
    changed_.notify_all();
}

void MessageStream::OnReadDone(bool ok) {
    taken_from_grpc(this);
    std::lock_guard lock(mutex_);
    read_ok_ = ok;
    changed_.notify_all();
}

void MessageStream::OnWriteDone(bool ok) {
    taken_from_grpc(this);
    std::lock_guard lock(mutex_);
    write_ok_ = ok;
    changed_.notify_all();
}

void MessageStream::OnDone(const grpc::Status& status) {
    taken_from_grpc(this);
    std::lock_guard lock(mutex_);
    status_ = status;
    changed_.notify_all();
}

bool MessageStream::wait_for_headers() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return headers_.has_value() || status_.has_value(); });
    return headers_.value_or(false);
}

bool MessageStream::read(std::string& bytes) {
    {
        std::lock_guard lock(mutex_);
        if (!read_side_held_) return false;
        read_ok_.reset();
    }
    handed_to_grpc(this);
    StartRead(&in_);
    bool ok;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return read_ok_.has_value(); });
        ok = *read_ok_;
        if (ok) {
            bytes = bytes_of(in_);
            in_.Clear();
            return true;
        }
        read_side_held_ = false;
    }
    RemoveHold();
    return false;
}

bool MessageStream::write(const std::string& bytes) {
    {
        std::lock_guard lock(mutex_);
        if (!write_side_held_) return false;
        write_ok_.reset();
        grpc::Slice slice(bytes);
        out_ = grpc::ByteBuffer(&slice, 1);
    }
    handed_to_grpc(this);
    StartWrite(&out_);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return write_ok_.has_value(); });
    return *write_ok_;
}

void MessageStream::end_writes() {
    {
        std::lock_guard lock(mutex_);
        if (!write_side_held_) return;
        write_side_held_ = false;
    }
    RemoveHold();
}

void MessageStream::cancel() {
    context_.TryCancel();
}

Status MessageStream::finish() {
    bool release_read_side = false;
    {
        std::lock_guard lock(mutex_);
        release_read_side = read_side_held_;
        read_side_held_ = false;
    }
    if (release_read_side) RemoveHold();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return status_.has_value(); });
    if (status_->ok()) return {};
    return Error{status_text(*status_)};
}

}  // namespace corvane::client
