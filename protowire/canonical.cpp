#include "protowire/canonical.hpp"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/unknown_field_set.h>

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "protowire/protowire.pb.h"

namespace protowire {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;
using google::protobuf::UnknownField;

// What the walks need of one message type, looked up once: asking a message for its descriptor
// or reflection goes through a once-flag on every call, which dominates a walk over a template.
struct TypePlan {
    struct Child {
        const FieldDescriptor* field;
        const TypePlan* plan;  // null for a type outside the schema
    };
    const Descriptor* type = nullptr;
    const Reflection* reflection = nullptr;      // null: ask the message
    std::vector<Child> messages;                 // embedded message fields, singular or repeated
    std::vector<const FieldDescriptor*> floats;  // singular float and double fields, no presence
};

TypePlan make_plan(const Descriptor* type, const Reflection* reflection) {
    TypePlan plan;
    plan.type = type;
    plan.reflection = reflection;
    for (int i = 0; i < type->field_count(); ++i) {
        const FieldDescriptor* field = type->field(i);
        const auto cpp = field->cpp_type();
        if (cpp == FieldDescriptor::CPPTYPE_MESSAGE) {
            plan.messages.push_back({field, nullptr});
        } else if ((cpp == FieldDescriptor::CPPTYPE_DOUBLE ||
                    cpp == FieldDescriptor::CPPTYPE_FLOAT) &&
                   !field->is_repeated() && !field->has_presence()) {
            plan.floats.push_back(field);
        }
    }
    return plan;
}

// Plans of every type of the node schema, built on first use and linked to each other.
const std::unordered_map<const Descriptor*, TypePlan>& schema_plans() {
    static const auto plans = [] {
        std::unordered_map<const Descriptor*, TypePlan> map;
        const auto* file = ZadadudaMessage::descriptor()->file();
        auto* factory = google::protobuf::MessageFactory::generated_factory();
        for (int i = 0; i < file->message_type_count(); ++i) {
            const Descriptor* type = file->message_type(i);
            map.emplace(type, make_plan(type, factory->GetPrototype(type)->GetReflection()));
        }
        for (auto& [type, plan] : map) {
            for (auto& child : plan.messages) {
                const auto it = map.find(child.field->message_type());
                if (it != map.end()) child.plan = &it->second;
            }
        }
        return map;
    }();
    return plans;
}

// The plan of a type; a type from outside the schema gets one built for the occasion.
class PlanRef {
  public:
    PlanRef(const TypePlan* known, const Descriptor* type) {
        if (known != nullptr) {
            plan_ = known;
            return;
        }
        const auto& plans = schema_plans();
        const auto it = plans.find(type);
        if (it != plans.end()) {
            plan_ = &it->second;
        } else {
            own_ = make_plan(type, nullptr);
            plan_ = &own_;
        }
    }
    PlanRef(const PlanRef&) = delete;
    PlanRef& operator=(const PlanRef&) = delete;

    const TypePlan& operator*() const { return *plan_; }
    const TypePlan* operator->() const { return plan_; }

    const Reflection& reflection(const Message& message) const {
        return plan_->reflection != nullptr ? *plan_->reflection : *message.GetReflection();
    }

  private:
    const TypePlan* plan_ = nullptr;
    TypePlan own_;
};

int wire_type_of(const UnknownField& field) {
    switch (field.type()) {
        case UnknownField::TYPE_VARINT:
            return 0;
        case UnknownField::TYPE_FIXED64:
            return 1;
        case UnknownField::TYPE_LENGTH_DELIMITED:
            return 2;
        case UnknownField::TYPE_GROUP:
            return 3;
        case UnknownField::TYPE_FIXED32:
            return 5;
    }
    return -1;
}

bool is_negative_zero(const Message& message, const Reflection& r, const FieldDescriptor* field) {
    if (field->cpp_type() == FieldDescriptor::CPPTYPE_DOUBLE) {
        const double v = r.GetDouble(message, field);
        return v == 0 && std::signbit(v);
    }
    const float v = r.GetFloat(message, field);
    return v == 0 && std::signbit(v);
}

// Calls visit(child, child_plan) for every embedded message present in `message`; stops and
// returns false as soon as visit does.
template <class Visit>
bool each_child(const Message& message, const PlanRef& plan, Visit&& visit) {
    const Reflection& r = plan.reflection(message);
    for (const auto& [field, known] : plan->messages) {
        const PlanRef child_plan(known, field->message_type());
        if (field->is_repeated()) {
            for (int j = 0, n = r.FieldSize(message, field); j < n; ++j) {
                if (!visit(r.GetRepeatedMessage(message, field, j), child_plan)) return false;
            }
        } else if (r.HasField(message, field)) {
            if (!visit(r.GetMessage(message, field), child_plan)) return false;
        }
    }
    return true;
}

// The first field of the schema among the unknown fields of `message`, as an error.
corvane::Status check_unknown(const Message& message, const Reflection& r, const TypePlan& plan) {
    const auto& unknown = r.GetUnknownFields(message);
    for (int i = 0; i < unknown.field_count(); ++i) {
        const UnknownField& u = unknown.field(i);
        if (const FieldDescriptor* field = plan.type->FindFieldByNumber(u.number())) {
            return corvane::Error{"wrong wire type " + std::to_string(wire_type_of(u)) + " for " +
                                  plan.type->name() + "." + field->name()};
        }
    }
    return {};
}

// One pass that cleans the tree and, when kCheck is set, fails at the first wrong wire type.
template <bool kCheck>
corvane::Status canonicalize_tree(Message& message, const PlanRef& plan) {
    const Reflection& r = plan.reflection(message);
    if (!r.GetUnknownFields(message).empty()) {
        if constexpr (kCheck) {
            if (auto status = check_unknown(message, r, *plan); !status) return status;
        }
        // Only here: asking for the mutable set would allocate one in every message.
        r.MutableUnknownFields(&message)->Clear();
    }
    for (const FieldDescriptor* field : plan->floats) {
        if (is_negative_zero(message, r, field)) r.ClearField(&message, field);
    }
    for (const auto& [field, known] : plan->messages) {
        const PlanRef child_plan(known, field->message_type());
        if (field->is_repeated()) {
            for (int j = 0, n = r.FieldSize(message, field); j < n; ++j) {
                auto status = canonicalize_tree<kCheck>(
                    *r.MutableRepeatedMessage(&message, field, j), child_plan);
                if (!status) return status;
            }
        } else if (r.HasField(message, field)) {
            auto status = canonicalize_tree<kCheck>(*r.MutableMessage(&message, field), child_plan);
            if (!status) return status;
        }
    }
    return {};
}

bool canonical_tree(const Message& message, const PlanRef& plan) {
    const Reflection& r = plan.reflection(message);
    if (!r.GetUnknownFields(message).empty()) return false;
    for (const FieldDescriptor* field : plan->floats) {
        if (is_negative_zero(message, r, field)) return false;
    }
    return each_child(message, plan, [](const Message& child, const PlanRef& child_plan) {
        return canonical_tree(child, child_plan);
    });
}

}  // namespace

void canonicalize(Message& message) {
    (void)canonicalize_tree<false>(message, PlanRef(nullptr, message.GetDescriptor()));
}

corvane::Status check_and_canonicalize(Message& message) {
    return canonicalize_tree<true>(message, PlanRef(nullptr, message.GetDescriptor()));
}

bool is_canonical(const Message& message) {
    return canonical_tree(message, PlanRef(nullptr, message.GetDescriptor()));
}

}  // namespace protowire
