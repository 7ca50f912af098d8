#pragma once
// Checks and clean-up of a parsed message tree, applied to everything received from the node.

#include <google/protobuf/message.h>

#include "common/result.hpp"

namespace protowire {

// Brings the tree into the form the schema describes: unknown fields are dropped at every level
// (so they are never sent back), and a singular float or double holding -0.0 becomes 0.0, the
// default, which is therefore not written again.
void canonicalize(google::protobuf::Message& message);

// canonicalize, failing instead at the first field of the schema that arrived with another wire
// type: protobuf's parser accepts such a field and keeps it among the unknown fields, which is
// where this looks. The tree is then partly cleaned.
corvane::Status check_and_canonicalize(google::protobuf::Message& message);

// True when canonicalize would change nothing.
bool is_canonical(const google::protobuf::Message& message);

}  // namespace protowire
