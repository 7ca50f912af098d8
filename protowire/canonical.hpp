#pragma once
// Checks and clean-up of a parsed message tree, applied to everything received from the node.

#include <google/protobuf/message.h>

#include "common/result.hpp"

namespace protowire {

// Fails when a field that the schema defines arrived with another wire type. Protobuf's parser
// accepts such a field and keeps it among the unknown fields, which is where this looks.
corvane::Status check_wire_types(const google::protobuf::Message& message);

// Brings the tree into the form the schema describes: unknown fields are dropped at every level
// (so they are never sent back), and a singular float or double holding -0.0 becomes 0.0, the
// default, which is therefore not written again.
void canonicalize(google::protobuf::Message& message);

// True when canonicalize would change nothing.
bool is_canonical(const google::protobuf::Message& message);

}  // namespace protowire
