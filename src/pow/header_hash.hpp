#pragma once
// Header serialisation for hashing: the pre-hash (timestamp and nonce zero) and the block hash.

#include "common/result.hpp"
#include "pow/hash256.hpp"
#include "pow/hasher/header_hasher.hpp"
#include "protowire/protowire.pb.h"

namespace corvane::pow {

// Both fail, with a text naming the field, when the header cannot be serialised: a version above
// 65,535, a hash field that is not exactly 64 hex digits, or a blue_work that is not hex or longer
// than 64 digits.
Result<Hash256> header_pre_hash(const protowire::RpcBlockHeader& header);
Result<Hash256> block_hash(const protowire::RpcBlockHeader& header);

enum class HeaderTimeAndNonce {
    Zero,     // the pre-hash: timestamp and nonce written as eight zero bytes each
    AsGiven,  // the block hash: the header's own timestamp and nonce
};

// Feeds the header's hashing serialisation to the hasher. On an error the hasher holds a partial
// serialisation and must be discarded.
Status write_header(hasher::HeaderHasher& hasher, const protowire::RpcBlockHeader& header,
                    HeaderTimeAndNonce time_and_nonce);

}  // namespace corvane::pow
