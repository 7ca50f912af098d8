// Block templates as the node may send them, turned into mining jobs: hostile header fields must
// give an error text, never a crash, and a job must only come from a header that can be hashed.
// From every job built, the block submitted for a nonce must be the template with that nonce.
//
// The first byte chooses the form of the rest:
//   even  the rest is an encoded RpcBlock, checked and cleaned as the envelope decoder does;
//   odd   the rest gives header field values: a version, hex texts of chosen lengths and
//         alphabets, numbers, a blue_work of any length.
// A first byte of 0xE4 or 0xE5 also evaluates one nonce (slow, so rare).

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "client/submission_sender.hpp"
#include "fuzz_check.hpp"
#include "miner/job_copy.hpp"
#include "miner/worker.hpp"
#include "pow/evaluate.hpp"
#include "pow/header_hash.hpp"
#include "pow/mining_job.hpp"
#include "pow/target.hpp"
#include "pow/u256.hpp"
#include "protowire/canonical.hpp"
#include "protowire/envelope.hpp"
#include "protowire/log_routing.hpp"
#include "same_message.hpp"

namespace corvane::fuzz {
namespace {

bool is_hex(std::string_view text) {
    for (char c : text) {
        const bool digit = c >= '0' && c <= '9';
        const bool lower = c >= 'a' && c <= 'f';
        const bool upper = c >= 'A' && c <= 'F';
        if (!digit && !lower && !upper) return false;
    }
    return true;
}

bool is_hash_text(std::string_view text) {
    return text.size() == 64 && is_hex(text);
}

// Whether the header can be written for hashing, judged from the field rules alone.
bool serialisable(const protowire::RpcBlockHeader& h) {
    if (h.version() > 0xFFFF) return false;
    for (const auto& level : h.parents())
        for (const auto& hash : level.parent_hashes())
            if (!is_hash_text(hash)) return false;
    return is_hash_text(h.hash_merkle_root()) && is_hash_text(h.accepted_id_merkle_root()) &&
           is_hash_text(h.utxo_commitment()) && is_hash_text(h.pruning_point()) &&
           h.blue_work().size() <= 64 && is_hex(h.blue_work());
}

// The compact target placed byte by byte: mantissa bytes land at byte offset exponent - 3.
pow::U256 reference_target(std::uint32_t bits) {
    std::uint32_t exponent = bits >> 24;
    std::uint32_t mantissa = bits & 0xFFFFFF;
    if (exponent <= 3) {
        mantissa >>= 8 * (3 - exponent);
        exponent = 3;
    }
    if (mantissa > 0x7FFFFF) return {};
    std::uint8_t le[32] = {};
    for (std::uint32_t k = 0; k < 3; ++k) {
        const std::uint32_t at = exponent - 3 + k;
        if (at < 32) le[at] = static_cast<std::uint8_t>(mantissa >> (8 * k));
    }
    return pow::U256::from_le_bytes(le);
}

// A text meant as hex: usually `length` digits of one alphabet, sometimes another length or any
// bytes at all.
std::string hex_text(FuzzedDataProvider& in, std::size_t length) {
    using namespace std::string_view_literals;
    static constexpr std::string_view kAlphabets[] = {"0123456789abcdef"sv, "0123456789ABCDEF"sv,
                                                      "0123456789abcdefABCDEFgG x\0"sv,
                                                      "0123456789abcdef"sv};
    const auto shape = in.ConsumeIntegral<std::uint8_t>();
    if ((shape & 0xC0) == 0xC0) length = in.ConsumeIntegralInRange<std::size_t>(0, 130);
    const bool any_byte = (shape & 0x30) == 0x30;
    const std::string_view alphabet = kAlphabets[shape & 3];
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        const auto b = in.ConsumeIntegral<std::uint8_t>();
        text += any_byte ? static_cast<char>(b) : alphabet[b % alphabet.size()];
    }
    return text;
}

std::optional<protowire::RpcBlock> structured_block(FuzzedDataProvider& in) {
    protowire::RpcBlock block;
    if (in.ConsumeIntegral<std::uint8_t>() == 0xFF) return block;  // no header
    protowire::RpcBlockHeader& h = *block.mutable_header();
    h.set_version(in.ConsumeBool() ? in.ConsumeIntegral<std::uint32_t>()
                                   : in.ConsumeIntegralInRange<std::uint32_t>(0, 3));
    const auto levels = in.ConsumeIntegralInRange<int>(0, 4);
    for (int level = 0; level < levels; ++level) {
        auto* parents = h.add_parents();
        const auto count = in.ConsumeIntegralInRange<int>(0, 4);
        for (int i = 0; i < count; ++i) parents->add_parent_hashes(hex_text(in, 64));
    }
    h.set_hash_merkle_root(hex_text(in, 64));
    h.set_accepted_id_merkle_root(hex_text(in, 64));
    h.set_utxo_commitment(hex_text(in, 64));
    h.set_timestamp(in.ConsumeIntegral<std::int64_t>());
    h.set_bits(in.ConsumeIntegral<std::uint32_t>());
    h.set_nonce(in.ConsumeIntegral<std::uint64_t>());
    h.set_daa_score(in.ConsumeIntegral<std::uint64_t>());
    h.set_blue_work(hex_text(in, in.ConsumeIntegralInRange<std::size_t>(0, 64)));
    h.set_pruning_point(hex_text(in, 64));
    h.set_blue_score(in.ConsumeIntegral<std::uint64_t>());
    return block;
}

// The real path: bytes the node sent, held to the envelope decoder's checks and clean-up.
std::optional<protowire::RpcBlock> encoded_block(std::string_view bytes) {
    protowire::RpcBlock block;
    if (!block.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) return std::nullopt;
    if (!protowire::check_and_canonicalize(block)) return std::nullopt;
    return block;
}

// The submission a worker queues for `nonce` goes over the wire as the template with that nonce.
void check_submission(const pow::MiningJob& job, std::uint64_t nonce) {
    auto queue = std::make_shared<client::OutboundQueue>();
    client::SubmissionSender sink{client::OutboundSender(queue)};
    FUZZ_CHECK(miner::submit_found_block(miner::JobCopy(job), nonce, sink));
    FUZZ_CHECK(queue->size() == 1);
    const auto sent = queue->pop();
    FUZZ_CHECK(sent && sent->has_submitblockrequest());

    auto received = protowire::decode_envelope(protowire::encode_envelope(*sent));
    FUZZ_CHECK(received.ok() && received->has_submitblockrequest());
    const auto& request = received->submitblockrequest();
    FUZZ_CHECK(!request.allow_non_daa_blocks());
    protowire::RpcBlock expected = job.block;
    expected.mutable_header()->set_nonce(nonce);
    FUZZ_CHECK(same_message(request.block(), expected));
}

void check_job(protowire::RpcBlock block, std::uint64_t nonce, bool evaluate) {
    const protowire::RpcBlock original = block;
    auto job = pow::MiningJob::create(std::move(block));
    if (!original.has_header()) {
        FUZZ_CHECK(!job && job.error().text == "Header is missing");
        return;
    }
    const protowire::RpcBlockHeader& header = original.header();
    FUZZ_CHECK(job.ok() == serialisable(header));
    if (!job) {
        FUZZ_CHECK(!job.error().text.empty());
        FUZZ_CHECK(!pow::block_hash(header));
        return;
    }
    const pow::MiningJob& built = *job.value();
    FUZZ_CHECK(same_message(built.block, original));
    FUZZ_CHECK(built.target == reference_target(header.bits()));

    // The pre-hash is the block hash of the header with timestamp and nonce zero.
    const auto pre_hash = pow::header_pre_hash(header);
    protowire::RpcBlockHeader zeroed = header;
    zeroed.set_timestamp(0);
    zeroed.set_nonce(0);
    const auto zeroed_hash = pow::block_hash(zeroed);
    FUZZ_CHECK(pre_hash && zeroed_hash && pre_hash.value() == zeroed_hash.value());
    FUZZ_CHECK(pow::block_hash(header));

    check_submission(built, nonce);

    if (evaluate) {
        const pow::PowValue value =
            pow::evaluate_nonce(built.pow_state, built.matrix, built.target, nonce);
        FUZZ_CHECK(value.found == (value.value <= built.target));
    }
}

}  // namespace
}  // namespace corvane::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    protowire::route_protobuf_logs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane::fuzz;
    if (size == 0) return 0;
    const std::uint8_t control = data[0];
    const bool evaluate = (control | 1) == 0xE5;
    FuzzedDataProvider in(data + 1, size - 1);
    const auto nonce = in.ConsumeIntegral<std::uint64_t>();

    std::optional<protowire::RpcBlock> block;
    if (control & 1) {
        block = structured_block(in);
    } else {
        const std::string rest = in.ConsumeRemainingBytesAsString();
        block = encoded_block(rest);
    }
    if (block) check_job(std::move(*block), nonce, evaluate);
    return 0;
}
