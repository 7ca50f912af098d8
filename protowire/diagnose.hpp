#pragma once
// Explains why bytes do not parse as a message: walks the wire format along the schema and names
// the first fault it meets. Used only after protobuf's own parser has refused the bytes.

#include <google/protobuf/descriptor.h>

#include <string>
#include <string_view>

namespace protowire {

// The first fault in `bytes` read as `type`, for example "truncated
// RpcBlockHeader.hash_merkle_root" or "invalid UTF-8 in
// GetBlockTemplateRequestMessage.pay_address"; empty when the walk finds none.
std::string diagnose_parse_failure(std::string_view bytes,
                                   const google::protobuf::Descriptor* type);

}  // namespace protowire
