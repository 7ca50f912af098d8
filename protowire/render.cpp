/*
 * Turns a protobuf message into one line of text by walking its descriptor through reflection, so
 * a message type needs no code of its own. append_message lists the entries and hands each to
 * append_field or append_oneof; both pass single values to append_value, which calls
 * append_message again for embedded messages. The helpers append to one shared output string, so
 * the text comes out in the order of the walk. Floating-point and quoted forms come from text.hpp.
 * The envelope functions start from the oneof member that is set.
 */
#include "protowire/render.hpp"

#include <google/protobuf/descriptor.h>

#include "protowire/text.hpp"

namespace protowire {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::OneofDescriptor;
using google::protobuf::Reflection;

// Declared ahead because append_value and append_message call each other; nesting in the text
// follows nesting in the data.
void append_message(std::string& out, const Message& message);

// Takes the raw number because an open enum can hold a value that its type does not define.
void append_enum(std::string& out, const google::protobuf::EnumDescriptor* type, int number) {
    if (const auto* value = type->FindValueByNumber(number)) {
        out += value->name();
    } else {
        out += std::to_string(number);
    }
}

// One value of a field: element `index` of a repeated field, or the singular value when index < 0.
void append_value(std::string& out, const Message& message, const FieldDescriptor* field,
                  int index) {
    const Reflection& r = *message.GetReflection();
    // Index 0 is already a repeated element; only a negative index selects the singular getters.
    // Protobuf treats a singular getter on a repeated field, or the reverse, as a fatal usage
    // error, so the index must fit the field.
    const bool rep = index >= 0;
    switch (field->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32:
            out += std::to_string(rep ? r.GetRepeatedInt32(message, field, index)
                                      : r.GetInt32(message, field));
            break;
        case FieldDescriptor::CPPTYPE_INT64:
            out += std::to_string(rep ? r.GetRepeatedInt64(message, field, index)
                                      : r.GetInt64(message, field));
            break;
        case FieldDescriptor::CPPTYPE_UINT32:
            out += std::to_string(rep ? r.GetRepeatedUInt32(message, field, index)
                                      : r.GetUInt32(message, field));
            break;
        case FieldDescriptor::CPPTYPE_UINT64:
            out += std::to_string(rep ? r.GetRepeatedUInt64(message, field, index)
                                      : r.GetUInt64(message, field));
            break;
        case FieldDescriptor::CPPTYPE_DOUBLE:
            append_double(out, rep ? r.GetRepeatedDouble(message, field, index)
                                   : r.GetDouble(message, field));
            break;
        case FieldDescriptor::CPPTYPE_FLOAT:
            append_float(
                out, rep ? r.GetRepeatedFloat(message, field, index) : r.GetFloat(message, field));
            break;
        case FieldDescriptor::CPPTYPE_BOOL:
            out += (rep ? r.GetRepeatedBool(message, field, index) : r.GetBool(message, field))
                       ? "true"
                       : "false";
            break;
        case FieldDescriptor::CPPTYPE_ENUM:
            append_enum(out, field->enum_type(),
                        rep ? r.GetRepeatedEnumValue(message, field, index)
                            : r.GetEnumValue(message, field));
            break;
        case FieldDescriptor::CPPTYPE_STRING: {
            // The reflection call may return the stored string itself or fill scratch and return
            // that, so scratch has to live as long as s.
            std::string scratch;
            const std::string& s =
                rep ? r.GetRepeatedStringReference(message, field, index, &scratch)
                    : r.GetStringReference(message, field, &scratch);
            if (field->type() == FieldDescriptor::TYPE_BYTES) {
                out += '[';
                for (size_t i = 0; i < s.size(); ++i) {
                    if (i) out += ", ";
                    // Goes through unsigned char because plain char may be signed: byte 0xFF
                    // prints as 255, not -1.
                    out += std::to_string(static_cast<unsigned char>(s[i]));
                }
                out += ']';
            } else {
                append_quoted(out, s);
            }
            break;
        }
        case FieldDescriptor::CPPTYPE_MESSAGE:
            append_message(out, rep ? r.GetRepeatedMessage(message, field, index)
                                    : r.GetMessage(message, field));
            break;
    }
}

void append_field(std::string& out, const Message& message, const FieldDescriptor* field) {
    const Reflection& r = *message.GetReflection();
    // Tested first because a repeated field has no presence and would otherwise fall through to
    // the singular getters. Without elements it prints as [].
    if (field->is_repeated()) {
        out += '[';
        const int n = r.FieldSize(message, field);
        for (int i = 0; i < n; ++i) {
            if (i) out += ", ";
            append_value(out, message, field, i);
        }
        out += ']';
    } else if (field->has_presence()) {
        // Embedded messages and explicitly optional scalars: absent or present.
        if (!r.HasField(message, field)) {
            out += "None";
            return;
        }
        out += "Some(";
        append_value(out, message, field, -1);
        out += ')';
    } else {
        // Without presence, unset and default look the same, so an unset number prints as 0 and
        // not as None.
        append_value(out, message, field, -1);
    }
}

// A member that holds only default values still counts as set, because the oneof records which
// member was chosen, not what is in it.
void append_oneof(std::string& out, const Message& message, const OneofDescriptor* oneof) {
    const FieldDescriptor* set = message.GetReflection()->GetOneofFieldDescriptor(message, oneof);
    if (set == nullptr) {
        out += "None";
        return;
    }
    out += "Some(";
    out += set->name();
    out += '(';
    append_value(out, message, set, -1);
    out += "))";
}

void append_message(std::string& out, const Message& message) {
    const Descriptor* type = message.GetDescriptor();
    out += type->name();
    bool first = true;
    for (int i = 0; i < type->field_count(); ++i) {
        const FieldDescriptor* field = type->field(i);
        // real_containing_oneof leaves out the synthetic oneof that protobuf makes for a proto3
        // optional field, so such a field goes through append_field and prints as None or
        // Some(value).
        const OneofDescriptor* oneof = field->real_containing_oneof();
        // A oneof is one entry, at the place of its first member.
        if (oneof != nullptr && oneof->field(0) != field) continue;
        // The opening brace comes with the first entry, so if first is still true after the loop,
        // no brace is open and none may be closed.
        out += first ? " { " : ", ";
        first = false;
        if (oneof != nullptr) {
            out += oneof->name();
            out += ": ";
            append_oneof(out, message, oneof);
        } else {
            out += field->name();
            out += ": ";
            append_field(out, message, field);
        }
    }
    if (!first) out += " }";
}

}  // namespace

std::string render(const Message& message) {
    std::string out;
    append_message(out, message);
    return out;
}

// The case value of a oneof is the field number of its set member, so the lookup finds a field
// once the not-set case has returned.
std::string member_name(const ZadadudaMessage& envelope) {
    if (envelope.payload_case() == ZadadudaMessage::PAYLOAD_NOT_SET) return {};
    return ZadadudaMessage::descriptor()->FindFieldByNumber(envelope.payload_case())->name();
}

// Gives the same text that append_oneof puts inside Some(...), without the envelope's own type
// name and braces.
std::string render_member(const ZadadudaMessage& envelope) {
    if (envelope.payload_case() == ZadadudaMessage::PAYLOAD_NOT_SET) return {};
    const FieldDescriptor* field =
        ZadadudaMessage::descriptor()->FindFieldByNumber(envelope.payload_case());
    std::string out = field->name();
    out += '(';
    append_message(out, envelope.GetReflection()->GetMessage(envelope, field));
    out += ')';
    return out;
}

}  // namespace protowire
