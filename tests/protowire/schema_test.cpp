// The envelope's catalogue: every member number the node uses, and nothing else, in order.

#include <gtest/gtest.h>

#include <set>

#include "protowire/protowire.pb.h"

namespace protowire {
namespace {

using google::protobuf::FieldDescriptor;

TEST(Schema, CatalogueHoldsTheMemberNumbersInOrder) {
    // These 13 numbers are unused between 1 and 56, which leaves 43 members there. With the 87
    // from 1001 to 1087 that makes the 130 checked below.
    const std::set<int> gaps = {4, 7, 8, 9, 11, 18, 23, 24, 28, 29, 32, 38, 39};
    std::vector<int> expected;
    for (int n = 1; n <= 56; ++n) {
        if (!gaps.count(n)) expected.push_back(n);
    }
    for (int n = 1001; n <= 1087; ++n) expected.push_back(n);

    const auto* envelope = ZadadudaMessage::descriptor();
    // Fatal on purpose: the loop indexes expected by field position, and a longer envelope would
    // read past its end.
    ASSERT_EQ(envelope->field_count(), 130);
    ASSERT_EQ(envelope->oneof_decl_count(), 1);
    EXPECT_EQ(envelope->oneof_decl(0)->name(), "payload");
    std::set<const google::protobuf::Descriptor*> bodies;
    for (int i = 0; i < envelope->field_count(); ++i) {
        // Descriptor fields come in declaration order, so a member declared out of place fails
        // even if its number is right.
        const FieldDescriptor* member = envelope->field(i);
        EXPECT_EQ(member->number(), expected[i]) << member->name();
        EXPECT_EQ(member->containing_oneof(), envelope->oneof_decl(0)) << member->name();
        ASSERT_EQ(member->type(), FieldDescriptor::TYPE_MESSAGE) << member->name();
        EXPECT_EQ(member->message_type()->name(), member->name() + "Message");
        bodies.insert(member->message_type());
    }
    // No two members share a body type, so the type of a message alone is enough to tell which
    // member it belongs to.
    EXPECT_EQ(bodies.size(), 130u);
}

// The number decides the key bytes on the wire, for example 1063 gives BA 42, so renumbering a
// member would break exchange with the node even though the code still compiled.
TEST(Schema, MembersTheMinerUsesKeepTheirNumbers) {
    const std::pair<const char*, int> used[] = {
        {"GetInfoRequest", 1063},
        {"GetInfoResponse", 1064},
        {"GetBlockTemplateRequest", 1005},
        {"GetBlockTemplateResponse", 1006},
        {"NotifyNewBlockTemplateRequest", 1081},
        {"NotifyNewBlockTemplateResponse", 1082},
        {"NewBlockTemplateNotification", 1083},
        {"SubmitBlockRequest", 1003},
        {"SubmitBlockResponse", 1004},
        {"GetBlockResponse", 1026},
        {"BlockAddedNotification", 1009},
    };
    for (const auto& [name, number] : used) {
        const FieldDescriptor* member = ZadadudaMessage::descriptor()->FindFieldByName(name);
        // Stops before the dereference below when a name is missing.
        ASSERT_NE(member, nullptr) << name;
        EXPECT_EQ(member->number(), number) << name;
    }
}

}  // namespace
}  // namespace protowire
