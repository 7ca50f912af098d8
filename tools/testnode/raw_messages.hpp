#pragma once
// Messages whose bytes matter more than their content: one of an exact encoded size, and bytes
// that do not decode as an envelope.

#include <cstddef>
#include <string>

namespace corvane::testnode {

// A GetInfoResponse envelope whose encoding is exactly `size` bytes (at least 64), padded in
// p2p_id; its server_version is `server_version`.
std::string get_info_response_of_size(std::size_t size, const std::string& server_version);

// Bytes that announce a GetInfoResponse longer than the bytes that follow.
std::string undecodable_envelope();

}  // namespace corvane::testnode
