#pragma once
// Text rendering of node messages for log lines. Works on any message of the schema through its
// descriptor:
//   TypeName { field: value, ... }      fields in declaration order; no braces without fields
//   "text"  42  true  1.0  NaN          strings quoted and escaped, numbers in decimal
//   None / Some(...)                    an embedded message, unset or set
//   [a, b]                              repeated fields
//   BlockInvalid / 7                    enum values by name, or by number when not defined
//   payload: Some(Member(Body { ... })) a oneof, as its member name around the body

#include <google/protobuf/message.h>

#include <string>

#include "protowire/protowire.pb.h"

namespace protowire {

std::string render(const google::protobuf::Message& message);

// The catalogue name of the envelope's member ("GetInfoRequest"); empty when there is no payload.
std::string member_name(const ZadadudaMessage& envelope);

// The member as its name with its body's rendering in parentheses:
// "NewBlockTemplateNotification(NewBlockTemplateNotificationMessage)". Empty when there is no
// payload.
std::string render_member(const ZadadudaMessage& envelope);

}  // namespace protowire
