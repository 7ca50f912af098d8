#pragma once
// Judges submitted blocks against the templates sent on one call: a block is valid when, with the
// template's nonce put back, it is byte for byte one of them, and its nonce meets that template's
// target. Bounded: the oldest templates are forgotten first.

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "pow/mining_job.hpp"
#include "protowire/protowire.pb.h"

namespace corvane::testnode {

struct Verdict {
    bool valid = false;
    std::string reason;      // why the block is invalid; empty when valid
    std::string hash = "-";  // block hash of the submitted header, or "-" when it has none
};

class SubmissionJudge {
  public:
    explicit SubmissionJudge(std::size_t capacity = 4096) : capacity_(capacity) {}

    // Remembers a template that was sent. Templates that cannot be mined (no header, a field that
    // cannot be hashed) are not remembered; false is returned for them.
    bool remember(const protowire::RpcBlock& block);

    Verdict judge(const protowire::SubmitBlockRequestMessage& submission);

    std::size_t remembered() const { return order_.size(); }

  private:
    struct Entry {
        std::shared_ptr<const pow::MiningJob> job;
        std::unordered_set<std::uint64_t> accepted_nonces;
    };

    std::size_t capacity_;
    std::deque<std::string> order_;  // canonical bytes, oldest first
    std::unordered_map<std::string, Entry> by_bytes_;
};

// Deterministic protobuf bytes of a block; equal blocks give equal bytes.
std::string canonical_bytes(const protowire::RpcBlock& block);

}  // namespace corvane::testnode
