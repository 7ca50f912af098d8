#pragma once
// The two sub-commands of corvane-pow. Each writes its answer to `out`, its complaint to `err`,
// and returns the process exit status.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace corvane::tools {

// AstroBWTv3 of a 32-byte input given as 64 hex digits.
int run_astro(const std::string& input_hex, std::ostream& out, std::ostream& err);

// Pre-hash, block hash and target of an RpcBlock in protobuf's JSON mapping ("-" reads standard
// input), then the proof-of-work value of each nonce.
int run_job(const std::string& path, const std::vector<std::uint64_t>& nonces, std::ostream& out,
            std::ostream& err);

}  // namespace corvane::tools
