#pragma once
// Equality of protobuf messages for the property checks of the fuzz targets.

#include <google/protobuf/message.h>

namespace corvane::fuzz {

// Two messages hold the same fields: their encodings are equal. Unlike a field-by-field
// comparison this also holds for a NaN double.
inline bool same_message(const google::protobuf::Message& a, const google::protobuf::Message& b) {
    return a.GetDescriptor() == b.GetDescriptor() && a.SerializeAsString() == b.SerializeAsString();
}

}  // namespace corvane::fuzz
