#include "protowire/canonical.hpp"

#include <cmath>
#include <string>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/unknown_field_set.h>

namespace protowire {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;
using google::protobuf::UnknownField;

int wire_type_of(const UnknownField& field) {
    switch (field.type()) {
        case UnknownField::TYPE_VARINT: return 0;
        case UnknownField::TYPE_FIXED64: return 1;
        case UnknownField::TYPE_LENGTH_DELIMITED: return 2;
        case UnknownField::TYPE_GROUP: return 3;
        case UnknownField::TYPE_FIXED32: return 5;
    }
    return -1;
}

bool is_negative_zero_field(const Message& message, const FieldDescriptor* field) {
    if (field->is_repeated() || field->has_presence()) return false;
    const Reflection& r = *message.GetReflection();
    if (field->cpp_type() == FieldDescriptor::CPPTYPE_DOUBLE) {
        const double v = r.GetDouble(message, field);
        return v == 0 && std::signbit(v);
    }
    if (field->cpp_type() == FieldDescriptor::CPPTYPE_FLOAT) {
        const float v = r.GetFloat(message, field);
        return v == 0 && std::signbit(v);
    }
    return false;
}

// Calls visit(child) for every embedded message that is present in `message`.
template <class Visit>
bool each_child(const Message& message, Visit&& visit) {
    const Descriptor* type = message.GetDescriptor();
    const Reflection& r = *message.GetReflection();
    for (int i = 0; i < type->field_count(); ++i) {
        const FieldDescriptor* field = type->field(i);
        if (field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) continue;
        if (field->is_repeated()) {
            for (int j = 0, n = r.FieldSize(message, field); j < n; ++j) {
                if (!visit(r.GetRepeatedMessage(message, field, j))) return false;
            }
        } else if (r.HasField(message, field)) {
            if (!visit(r.GetMessage(message, field))) return false;
        }
    }
    return true;
}

}  // namespace

corvane::Status check_wire_types(const Message& message) {
    const Descriptor* type = message.GetDescriptor();
    const auto& unknown = message.GetReflection()->GetUnknownFields(message);
    for (int i = 0; i < unknown.field_count(); ++i) {
        const UnknownField& u = unknown.field(i);
        if (const FieldDescriptor* field = type->FindFieldByNumber(u.number())) {
            return corvane::Error{"wrong wire type " + std::to_string(wire_type_of(u)) + " for " +
                                  type->name() + "." + field->name()};
        }
    }
    corvane::Status status;
    each_child(message, [&](const Message& child) {
        status = check_wire_types(child);
        return status.ok();
    });
    return status;
}

void canonicalize(Message& message) {
    const Descriptor* type = message.GetDescriptor();
    const Reflection& r = *message.GetReflection();
    r.MutableUnknownFields(&message)->Clear();
    for (int i = 0; i < type->field_count(); ++i) {
        const FieldDescriptor* field = type->field(i);
        if (is_negative_zero_field(message, field)) {
            r.ClearField(&message, field);
        } else if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
            if (field->is_repeated()) {
                for (int j = 0, n = r.FieldSize(message, field); j < n; ++j) {
                    canonicalize(*r.MutableRepeatedMessage(&message, field, j));
                }
            } else if (r.HasField(message, field)) {
                canonicalize(*r.MutableMessage(&message, field));
            }
        }
    }
}

bool is_canonical(const Message& message) {
    const Descriptor* type = message.GetDescriptor();
    if (message.GetReflection()->GetUnknownFields(message).field_count() != 0) return false;
    for (int i = 0; i < type->field_count(); ++i) {
        if (is_negative_zero_field(message, type->field(i))) return false;
    }
    return each_child(message, [](const Message& child) { return is_canonical(child); });
}

}  // namespace protowire
