/*
 * Matches a submitted block against the templates handed out earlier and then tests its nonce.
 * remember() stores each mineable template under its serialized bytes, and judge() serializes the
 * submission with the nonce cleared and looks those bytes up. by_bytes_ and order_ hold the same
 * keys, so an entry must enter and leave both together.
 */
#include "judge.hpp"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include "pow/evaluate.hpp"
#include "pow/header_hash.hpp"

namespace corvane::testnode {

std::string canonical_bytes(const protowire::RpcBlock& block) {
    std::string out;
    {
        // The inner scope destroys both streams before out is returned: the coded stream hands
        // back its unused buffer space on destruction, and until then out can end in surplus
        // bytes.
        google::protobuf::io::StringOutputStream stream(&out);
        google::protobuf::io::CodedOutputStream coded(&stream);
        coded.SetSerializationDeterministic(true);
        block.SerializeToCodedStream(&coded);
    }
    return out;
}

bool SubmissionJudge::remember(const protowire::RpcBlock& block) {
    auto job = pow::MiningJob::create(block);
    if (!job) return false;
    auto bytes = canonical_bytes(block);
    // A repeated template keeps its first entry, and with it the nonces already accepted.
    if (by_bytes_.count(bytes)) return true;
    by_bytes_.emplace(bytes, Entry{std::move(job.value()), {}});
    order_.push_back(std::move(bytes));
    while (order_.size() > capacity_) {
        by_bytes_.erase(order_.front());
        order_.pop_front();
    }
    return true;
}

Verdict SubmissionJudge::judge(const protowire::SubmitBlockRequestMessage& submission) {
    Verdict v;
    if (!submission.has_block()) {
        v.reason = "no block";
        return v;
    }
    if (!submission.block().has_header()) {
        v.reason = "no header";
        return v;
    }
    const auto hash = pow::block_hash(submission.block().header());
    if (hash) v.hash = hash->to_hex();
    if (submission.allow_non_daa_blocks()) {
        v.reason = "allow_non_daa_blocks is set";
        return v;
    }
    const std::uint64_t nonce = submission.block().header().nonce();
    protowire::RpcBlock as_sent = submission.block();
    as_sent.mutable_header()->set_nonce(0);  // every template goes out with the nonce 0
    const auto it = by_bytes_.find(canonical_bytes(as_sent));
    if (it == by_bytes_.end()) {
        v.reason = "not a template sent on this call";
        return v;
    }
    const auto& job = *it->second.job;
    if (!pow::evaluate_nonce(job.pow_state, job.matrix, job.target, nonce).found) {
        v.reason = "proof of work above target";
        return v;
    }
    // Only a nonce that met the target is recorded, so a failed one gets the same reason when sent
    // again.
    if (!it->second.accepted_nonces.insert(nonce).second) {
        v.reason = "duplicate block";
        return v;
    }
    v.valid = true;
    return v;
}

}  // namespace corvane::testnode
