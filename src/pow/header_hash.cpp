/*
 * Serialises a block header field by field straight into a keyed hasher, then finalises the
 * digest. The two public hashes share one writer and differ only in the timestamp and nonce it is
 * told to write. Field order, integer widths and length prefixes all shape the digest, so changing
 * one of them changes the hashes. The first field that cannot be written stops the work, and its
 * name goes into the error.
 */
#include "pow/header_hash.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "pow/hex.hpp"

namespace corvane::pow {
namespace {

// The field name is followed directly by the fault, giving "Invalid header: version 70000 is above
// 65535".
Error invalid(std::string_view field, std::string_view what) {
    std::string text = "Invalid header: ";
    text += field;
    text += ' ';
    text += what;
    return Error{std::move(text)};
}

// Writes the 32 decoded bytes without a length prefix, since their number is fixed.
Status write_hash_field(hasher::HeaderHasher& hasher, std::string_view field,
                        const std::string& text) {
    auto hash = parse_hash_hex(text);
    if (!hash) return invalid(field, hash.error().text);
    hasher.write(hash->bytes.data(), hash->bytes.size());
    return {};
}

Result<Hash256> hash_header(const protowire::RpcBlockHeader& header,
                            HeaderTimeAndNonce time_and_nonce) {
    hasher::HeaderHasher hasher;
    if (auto st = write_header(hasher, header, time_and_nonce); !st) return st.error();
    return hasher.finalize();
}

}  // namespace

Status write_header(hasher::HeaderHasher& hasher, const protowire::RpcBlockHeader& header,
                    HeaderTimeAndNonce time_and_nonce) {
    // Without this check the cast below would drop the high bits, and version 65,537 would hash
    // like version 1.
    if (header.version() > std::numeric_limits<std::uint16_t>::max()) {
        return invalid("version", std::to_string(header.version()) + " is above 65535");
    }
    hasher.write_u16(static_cast<std::uint16_t>(header.version()));

    // The level count and each level's hash count keep groupings apart: one level holding A and B
    // serialises differently from two levels holding A and B.
    hasher.write_u64(static_cast<std::uint64_t>(header.parents_size()));
    for (int level = 0; level < header.parents_size(); ++level) {
        const auto& hashes = header.parents(level).parent_hashes();
        hasher.write_u64(static_cast<std::uint64_t>(hashes.size()));
        for (int i = 0; i < hashes.size(); ++i) {
            const std::string field =
                "parents[" + std::to_string(level) + "].parent_hashes[" + std::to_string(i) + "]";
            if (auto st = write_hash_field(hasher, field, hashes[i]); !st) return st;
        }
    }

    if (auto st = write_hash_field(hasher, "hash_merkle_root", header.hash_merkle_root()); !st) {
        return st;
    }
    if (auto st =
            write_hash_field(hasher, "accepted_id_merkle_root", header.accepted_id_merkle_root());
        !st) {
        return st;
    }
    if (auto st = write_hash_field(hasher, "utxo_commitment", header.utxo_commitment()); !st) {
        return st;
    }

    const bool as_given = time_and_nonce == HeaderTimeAndNonce::AsGiven;
    // The pre-hash writes zeros instead of skipping the fields, so both hashes cover equally many
    // bytes.
    hasher.write_u64(as_given ? static_cast<std::uint64_t>(header.timestamp()) : 0);
    hasher.write_u32(header.bits());
    hasher.write_u64(as_given ? header.nonce() : 0);
    hasher.write_u64(header.daa_score());
    hasher.write_u64(header.blue_score());

    auto blue_work = parse_hex_number(header.blue_work());
    if (!blue_work) return invalid("blue_work", blue_work.error().text);
    // The prefix counts bytes, not digits: "abc" and "0abc" both write size 2 and bytes 0a bc,
    // while "000abc" writes size 3. An empty text writes just a zero size.
    hasher.write_u64(blue_work->size);
    hasher.write(blue_work->bytes.data(), blue_work->size);

    return write_hash_field(hasher, "pruning_point", header.pruning_point());
}

Result<Hash256> header_pre_hash(const protowire::RpcBlockHeader& header) {
    return hash_header(header, HeaderTimeAndNonce::Zero);
}

Result<Hash256> block_hash(const protowire::RpcBlockHeader& header) {
    return hash_header(header, HeaderTimeAndNonce::AsGiven);
}

}  // namespace corvane::pow
