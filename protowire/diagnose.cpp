/*
 * Explains in words why serialized bytes do not fit a message type, by walking the wire format
 * next to the descriptor. Each embedded message is walked recursively under a stream limit set to
 * its length, so a body ends where its limit does. The first fault in byte order is passed
 * straight up as the result, and an empty string means that none was found.
 */
#include "protowire/diagnose.hpp"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format.h>
#include <google/protobuf/wire_format_lite.h>

#include "protowire/text.hpp"

namespace protowire {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::internal::WireFormat;
using google::protobuf::internal::WireFormatLite;
using google::protobuf::io::CodedInputStream;

std::string field_label(const Descriptor* type, const FieldDescriptor* field) {
    return type->name() + "." + field->name();
}

// Reads one message body up to the current limit; returns the fault, or empty when it is sound.
std::string walk(CodedInputStream& in, const Descriptor* type) {
    while (in.BytesUntilLimit() != 0) {
        uint64_t key = 0;
        if (!in.ReadVarint64(&key)) return "truncated field key in " + type->name();
        if (key > UINT32_MAX) return "field key out of range in " + type->name();
        const auto tag = static_cast<uint32_t>(key);
        // The low three bits are the wire type and the rest the field number: key 26 is field 3
        // with wire type 2.
        const uint32_t number = tag >> 3;
        const uint32_t wire_type = tag & 7;
        if (number == 0) return "field number 0 in " + type->name();
        if (wire_type > 5) {
            return "invalid wire type " + std::to_string(wire_type) + " in " + type->name();
        }
        const FieldDescriptor* field = type->FindFieldByNumber(static_cast<int>(number));
        if (field == nullptr) {
            // Fields outside the schema only have to be well formed. An end-group tag with no open
            // group fails here too.
            if (!WireFormatLite::SkipField(&in, tag)) {
                return "malformed field " + std::to_string(number) + " in " + type->name();
            }
            continue;
        }
        const auto expected =
            static_cast<uint32_t>(WireFormat::WireTypeForFieldType(field->type()));
        // A packable repeated field may arrive packed or as single elements, whatever the schema
        // declares, so both forms pass.
        const bool packed =
            field->is_packable() && wire_type == WireFormatLite::WIRETYPE_LENGTH_DELIMITED;
        if (wire_type != expected && !packed) {
            return "wrong wire type " + std::to_string(wire_type) + " for " +
                   field_label(type, field);
        }
        // A packed block is skipped whole, by its length; its elements are not looked at.
        if (packed || wire_type != WireFormatLite::WIRETYPE_LENGTH_DELIMITED) {
            if (!WireFormatLite::SkipField(&in, tag)) {
                return "truncated " + field_label(type, field);
            }
            continue;
        }
        uint32_t length = 0;
        // Compared as 64-bit so that a length above INT32_MAX stays positive and is refused before
        // the casts to int below. With 6 bytes left, a length of 10 is truncated.
        if (!in.ReadVarint32(&length) || static_cast<int64_t>(length) > in.BytesUntilLimit()) {
            return "truncated " + field_label(type, field);
        }
        if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
            const auto limit = in.PushLimit(static_cast<int>(length));
            std::string fault = walk(in, field->message_type());
            // The limit is not restored on this path, since every caller returns the fault at once
            // and reads no further.
            if (!fault.empty()) return fault;
            in.PopLimit(limit);
        } else {
            std::string value;
            if (!in.ReadString(&value, static_cast<int>(length))) {
                return "truncated " + field_label(type, field);
            }
            // A bytes field may hold any content, so only string fields are tested.
            if (field->type() == FieldDescriptor::TYPE_STRING && !is_utf8(value)) {
                return "invalid UTF-8 in " + field_label(type, field);
            }
        }
    }
    return {};
}

}  // namespace

std::string diagnose_parse_failure(std::string_view bytes, const Descriptor* type) {
    // The stream counts in int, so a larger size would not survive the casts below.
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) return "message too large";
    CodedInputStream in(reinterpret_cast<const uint8_t*>(bytes.data()),
                        static_cast<int>(bytes.size()));
    in.PushLimit(static_cast<int>(bytes.size()));
    return walk(in, type);
}

}  // namespace protowire
