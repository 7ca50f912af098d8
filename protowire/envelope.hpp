#pragma once
// The envelope of every message to and from the node: encoding, decoding and wrapping of bodies.

#include <string>
#include <string_view>

#include "common/result.hpp"
#include "protowire/protowire.pb.h"

namespace protowire {

// Extra data of every template request: the program's version text.
inline constexpr std::string_view kTemplateExtraData = "0.3.17";

// Parses one envelope. Malformed input (truncated, bad varint or key, wrong wire type for a field
// of the schema, a string that is not UTF-8) fails with a text that names the fault; no partial
// envelope is returned. Unknown field numbers are skipped and dropped, so they are never carried
// into a message that is sent back. The last member read wins; a member read twice is merged.
corvane::Result<ZadadudaMessage> decode_envelope(std::string_view bytes);

// For an envelope that the gRPC layer has already parsed: what decode_envelope does after
// protobuf's parse. Protobuf accepts a field of the schema with the wrong wire type (it keeps it
// as an unknown field); this fails on it. On success the unknown fields are gone as with
// drop_unknown_fields. Call this, not drop_unknown_fields alone, on every received envelope.
corvane::Status finish_decode(ZadadudaMessage& envelope);

// Drops every unknown field and turns -0.0 in singular float fields into 0.0, at every level,
// without checking anything.
void drop_unknown_fields(ZadadudaMessage& envelope);

// The protobuf encoding of the envelope; zero bytes without a member. Fields in ascending number
// order, defaults left out (a negative-zero double counts as a default).
std::string encode_envelope(const ZadadudaMessage& envelope);

// Each body the program sends, and each the node answers with, as an envelope with that member.
ZadadudaMessage wrap(GetInfoRequestMessage body);
ZadadudaMessage wrap(GetBlockTemplateRequestMessage body);
ZadadudaMessage wrap(NotifyNewBlockTemplateRequestMessage body);
ZadadudaMessage wrap(SubmitBlockRequestMessage body);
ZadadudaMessage wrap(GetInfoResponseMessage body);
ZadadudaMessage wrap(GetBlockTemplateResponseMessage body);
ZadadudaMessage wrap(NotifyNewBlockTemplateResponseMessage body);
ZadadudaMessage wrap(NewBlockTemplateNotificationMessage body);
ZadadudaMessage wrap(SubmitBlockResponseMessage body);
ZadadudaMessage wrap(GetBlockResponseMessage body);
ZadadudaMessage wrap(BlockAddedNotificationMessage body);

// A template request paying `pay_address`, with kTemplateExtraData as extra data.
GetBlockTemplateRequestMessage make_template_request(std::string pay_address);

}  // namespace protowire
