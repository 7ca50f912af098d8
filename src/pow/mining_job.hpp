#pragma once

#include <memory>

#include "common/result.hpp"
#include "pow/hasher/nonce_hasher.hpp"
#include "pow/matrix.hpp"
#include "pow/u256.hpp"
#include "protowire/protowire.pb.h"

namespace corvane::pow {

// The immutable per-template proof-of-work context, shared by reference count.
struct MiningJob {
    protowire::RpcBlock block;  // always has a header
    PowMatrix matrix;
    U256 target;
    hasher::NonceHasher pow_state;

    // Fails with "Header is missing", or with a text naming a header field that cannot be
    // serialised. The block is moved into the job.
    static Result<std::shared_ptr<const MiningJob>> create(protowire::RpcBlock block);
};

}  // namespace corvane::pow
