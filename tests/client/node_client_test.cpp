#include "client/node_client.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>

#include "protowire/envelope.hpp"
#include "support/fake_node.hpp"
#include "support/log_capture.hpp"
#include "support/unused_port.hpp"

namespace corvane::client {
namespace {

using protowire::ZadadudaMessage;
using testing::FakeNode;
using testing::NodeStream;
using testing::read_n;

struct RecordingSink : miner::TemplateSink {
    std::vector<std::optional<protowire::RpcBlock>> calls;
    // Succeeds on every call, so listen cannot end because of the sink.
    Status handle_template(std::optional<protowire::RpcBlock> block) override {
        calls.push_back(std::move(block));
        return {};
    }
};

ZadadudaMessage info_response(std::string version = "1.0.0") {
    protowire::GetInfoResponseMessage r;
    r.set_server_version(std::move(version));
    return protowire::wrap(std::move(r));
}

// A flag that nobody sets, so that listen ends only through the stream or an error.
StopFlag no_stop() {
    return std::make_shared<std::atomic<bool>>(false);
}

TEST(NodeClient, OpensWithGetInfoThenTheMiningAddressTemplate) {
    // Declared before node, so it outlives the script that refers to it. A promise can be
    // fulfilled once, so the script is good for a single call.
    std::promise<std::vector<ZadadudaMessage>> seen;
    FakeNode node([&](NodeStream& stream, int) {
        seen.set_value(read_n(stream, 2));
        stream.Write(info_response());
        return grpc::Status::OK;
    });
    auto client = NodeClient::connect(node.url(), "corvane:miner", false);
    ASSERT_TRUE(client) << client.error().text;

    auto first = seen.get_future().get();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].payload_case(), ZadadudaMessage::kGetInfoRequest);
    ASSERT_EQ(first[1].payload_case(), ZadadudaMessage::kGetBlockTemplateRequest);
    EXPECT_EQ(first[1].getblocktemplaterequest().pay_address(), "corvane:miner");
    EXPECT_EQ(first[1].getblocktemplaterequest().extra_data(), "0.3.17");
    // The opening template request is sent without counting, so the devfund cycle starts with the
    // first later request.
    EXPECT_EQ(client.value()->template_counter(), 0u);
}

TEST(NodeClient, ConnectFailsWhenNothingListens) {
    auto client = NodeClient::connect(
        "grpc://127.0.0.1:" + std::to_string(testing::unused_loopback_port()), "a", false);
    ASSERT_FALSE(client);
    EXPECT_NE(client.error().text.find("Connection refused"), std::string::npos)
        << client.error().text;
}

TEST(NodeClient, ConnectFailsWithTheStatusOfARefusedCall) {
    // The call ends without a message, and connect itself reports the status text instead of
    // leaving it for listen to find.
    FakeNode node([](NodeStream&, int) {
        return grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "not for miners");
    });
    auto client = NodeClient::connect(node.url(), "a", false);
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error().text, "not for miners");
}

// Only an error status in place of the headers fails connect; a call the node ends at once with
// status OK is an orderly end that listen reports as such.
TEST(NodeClient, CallEndedAtOnceWithStatusOkIsAnOrderlyEnd) {
    FakeNode node([](NodeStream&, int) { return grpc::Status::OK; });
    auto client = NodeClient::connect(node.url(), "a", false);
    ASSERT_TRUE(client) << client.error().text;
    RecordingSink sink;
    EXPECT_TRUE(client.value()->listen(sink, no_stop()));
    EXPECT_TRUE(sink.calls.empty());
}

TEST(NodeClient, ConnectRefusesAnAddressThatIsNotAGrpcUrl) {
    auto client = NodeClient::connect("http://127.0.0.1:1", "a", false);
    ASSERT_FALSE(client);
    EXPECT_NE(client.error().text.find("grpc://host:port"), std::string::npos);
}

TEST(NodeClient, EndOfStreamReturnsSuccessAndClosesTheQueue) {
    FakeNode node([](NodeStream& stream, int) {
        read_n(stream, 2);
        stream.Write(info_response("9.9.9"));
        return grpc::Status::OK;
    });
    testing::LogCapture logs;
    auto client = NodeClient::connect(node.url(), "a", false);
    ASSERT_TRUE(client) << client.error().text;
    // Taken while the client is alive and used after listen has returned and again after the
    // client is gone, as a worker thread might do.
    OutboundSender worker_sender = client.value()->outbound_sender();

    RecordingSink sink;
    Status s = client.value()->listen(sink, no_stop());
    EXPECT_TRUE(s.ok()) << s.error().text;
    // The message written before the end of the stream is still handled.
    EXPECT_EQ(logs.count("Zadaduda version: 9.9.9", "INFO"), 1);

    Status later = worker_sender.send(info_response());
    ASSERT_FALSE(later.ok());
    EXPECT_EQ(later.error().text, "channel closed");
    // Destroys the client while the sender lives on. The next send must still give the same error.
    client.value().reset();
    EXPECT_EQ(worker_sender.send(info_response()).error().text, "channel closed");
}

TEST(NodeClient, ErrorStatusEndsListenWithItsMessage) {
    FakeNode node([](NodeStream& stream, int) {
        read_n(stream, 2);
        stream.Write(info_response());
        // An OK status makes listen succeed, as in the test above; any text here would have to
        // come back as the error.
        return grpc::Status(grpc::StatusCode::UNAVAILABLE, "node shutting down");
    });
    auto client = NodeClient::connect(node.url(), "a", false);
    ASSERT_TRUE(client) << client.error().text;
    RecordingSink sink;
    Status s = client.value()->listen(sink, no_stop());
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().text, "node shutting down");
}

TEST(NodeClient, EmptyEnvelopeWarnsOnceAndReadingGoesOn) {
    FakeNode node([](NodeStream& stream, int) {
        read_n(stream, 2);
        stream.Write(info_response("first"));
        // With no payload member set, this encodes to zero bytes. It is a valid protobuf message,
        // so the stream itself sees no error.
        stream.Write(ZadadudaMessage{});
        stream.Write(info_response("after"));
        return grpc::Status::OK;
    });
    testing::LogCapture logs;
    auto client = NodeClient::connect(node.url(), "a", false);
    ASSERT_TRUE(client) << client.error().text;
    RecordingSink sink;
    ASSERT_TRUE(client.value()->listen(sink, no_stop()));
    EXPECT_EQ(logs.count("zadaduda message payload is empty", "WARN"), 1);
    EXPECT_EQ(logs.count("Zadaduda version: after"), 1);
}

TEST(NodeClient, SendsReachTheNodeInOrderAfterTheOpeningRequests) {
    std::promise<std::vector<ZadadudaMessage>> seen;
    FakeNode node([&](NodeStream& stream, int) {
        read_n(stream, 2);
        stream.Write(info_response());
        // The opening requests have been read already, so this waits for the two messages the test
        // sends after connecting.
        seen.set_value(read_n(stream, 2));
        return grpc::Status::OK;
    });
    auto client = NodeClient::connect(node.url(), "corvane:miner", false);
    ASSERT_TRUE(client) << client.error().text;
    // 100 means the first 100 of every 10,000 counted requests. The request below is counter 0 and
    // so pays the devfund, although the opening request paid the miner.
    client.value()->add_devfund("corvane:devfund", 100);
    ASSERT_TRUE(
        client.value()->send(protowire::wrap(protowire::NotifyNewBlockTemplateRequestMessage{})));
    ASSERT_TRUE(client.value()->request_template());

    auto next = seen.get_future().get();
    ASSERT_EQ(next.size(), 2u);
    EXPECT_EQ(next[0].payload_case(), ZadadudaMessage::kNotifyNewBlockTemplateRequest);
    EXPECT_EQ(next[1].getblocktemplaterequest().pay_address(), "corvane:devfund");
}

TEST(NodeClient, FieldsUnknownToTheSchemaAreNotKept) {
    FakeNode node([](NodeStream& stream, int) {
        read_n(stream, 2);
        protowire::GetBlockTemplateResponseMessage r;
        r.set_is_synced(true);
        protowire::RpcBlock* block = r.mutable_block();
        block->mutable_header()->set_version(1);
        // Reflection adds field 99 to the header and field 42 to the block, numbers the schema
        // lacks. Using both levels shows that nested messages are stripped as well.
        block->mutable_header()
            ->GetReflection()
            ->MutableUnknownFields(block->mutable_header())
            ->AddVarint(99, 5);
        block->GetReflection()->MutableUnknownFields(block)->AddLengthDelimited(42, "extra");
        stream.Write(protowire::wrap(std::move(r)));
        return grpc::Status::OK;
    });
    auto client = NodeClient::connect(node.url(), "a", false);
    ASSERT_TRUE(client) << client.error().text;
    RecordingSink sink;
    ASSERT_TRUE(client.value()->listen(sink, no_stop()));
    ASSERT_EQ(sink.calls.size(), 1u);
    ASSERT_TRUE(sink.calls[0]);
    EXPECT_TRUE(sink.calls[0]->GetReflection()->GetUnknownFields(*sink.calls[0]).empty());
    EXPECT_TRUE(
        sink.calls[0]->header().GetReflection()->GetUnknownFields(sink.calls[0]->header()).empty());
    // The known field has to survive the stripping.
    EXPECT_EQ(sink.calls[0]->header().version(), 1u);
}

TEST(NodeClient, MalformedEnvelopeEndsListenWhileTheNodeKeepsTheCallOpen) {
    FakeNode node([](NodeStream& stream, int) {
        read_n(stream, 2);
        stream.Write(info_response());
        // server_version (field 3) written as a varint: protobuf keeps it as an unknown field,
        // the schema says it is text.
        protowire::GetInfoResponseMessage bad;
        bad.GetReflection()->MutableUnknownFields(&bad)->AddVarint(3, 1);
        stream.Write(protowire::wrap(std::move(bad)));
        // Keeps the call open, so listen can only return because of the bad message. If the client
        // skipped it and read on, both sides would wait for each other.
        read_n(stream, 100);  // until the client goes away
        return grpc::Status::OK;
    });
    auto client = NodeClient::connect(node.url(), "a", false);
    ASSERT_TRUE(client) << client.error().text;
    RecordingSink sink;
    Status s = client.value()->listen(sink, no_stop());
    ASSERT_FALSE(s.ok());
    EXPECT_FALSE(s.error().text.empty());
}

TEST(NodeClient, StopFlagEndsListenWithoutHandlingTheMessage) {
    FakeNode node([](NodeStream& stream, int) {
        read_n(stream, 2);
        stream.Write(info_response());
        stream.Write(protowire::wrap(protowire::NewBlockTemplateNotificationMessage{}));
        read_n(stream, 1);  // until the client goes away
        return grpc::Status::OK;
    });
    auto client = NodeClient::connect(node.url(), "a", false);
    ASSERT_TRUE(client) << client.error().text;
    // Set before listen starts, so even messages that have already arrived must be left unhandled.
    auto stop = std::make_shared<std::atomic<bool>>(true);
    RecordingSink sink;
    EXPECT_TRUE(client.value()->listen(sink, stop));
    // The notification would have raised the counter to 1 had it been handled.
    EXPECT_EQ(client.value()->template_counter(), 0u);
}

// The largest envelope the node may send is 4 MiB; one byte more ends the connection.
ZadadudaMessage info_response_of_size(std::size_t total) {
    ZadadudaMessage m = info_response(std::string(total, 'v'));
    // The first try is too long by its tags and length prefixes, and the excess is taken off the
    // text. This is exact as long as the prefixes keep their width: lengths from 2^21 to 2^28 - 1
    // take four bytes, and 2^22 lies well inside that range.
    const std::size_t overhead = m.ByteSizeLong() - total;
    m = info_response(std::string(total - overhead, 'v'));
    return m;
}

TEST(NodeClient, AcceptsFourMebibytesAndRefusesOneByteMore) {
    // 4 * 1024 * 1024 = 4,194,304 is the last size accepted.
    for (std::size_t size : {std::size_t{4194304}, std::size_t{4194305}}) {
        const ZadadudaMessage big = info_response_of_size(size);
        // Guards the arithmetic above: an envelope off by one byte would test the wrong side of
        // the limit.
        ASSERT_EQ(big.ByteSizeLong(), size);
        FakeNode node([&](NodeStream& stream, int) {
            read_n(stream, 2);
            stream.Write(info_response());
            stream.Write(big);
            return grpc::Status::OK;
        });
        testing::LogCapture logs;
        auto client = NodeClient::connect(node.url(), "a", false);
        ASSERT_TRUE(client) << client.error().text;
        RecordingSink sink;
        Status s = client.value()->listen(sink, no_stop());
        if (size == 4194304) {
            EXPECT_TRUE(s.ok()) << s.error().text;
            // Only a prefix is compared, because the logged version is almost 4 MiB long.
            EXPECT_EQ(logs.count_prefix("Zadaduda version: vvvv"), 1);
        } else {
            ASSERT_FALSE(s.ok());
            // The error has to name the size that was received.
            EXPECT_NE(s.error().text.find("4194305"), std::string::npos) << s.error().text;
        }
    }
}

TEST(NodeClient, DroppingTheClientNeverWaitsForANodeThatDoesNotRead) {
    std::promise<void> release;
    auto released = release.get_future().share();
    FakeNode node([&](NodeStream& stream, int) {
        read_n(stream, 2);
        stream.Write(info_response());
        released.wait();  // stops reading: the client's writes pile up
        return grpc::Status::OK;
    });
    auto client = NodeClient::connect(node.url(), "a", false);
    ASSERT_TRUE(client) << client.error().text;
    // Enough bytes to fill the flow-control windows, so the writer blocks in the transport.
    OutboundSender sender = client.value()->outbound_sender();
    // Each message holds 1 MiB of text. Once the transport takes no more, the queue fills and send
    // blocks. The loop ends when a send fails, which needs the queue to be closed.
    std::thread flood([&] {
        protowire::GetBlockTemplateRequestMessage r;
        r.set_pay_address(std::string(1 << 20, 'x'));
        while (sender.send(protowire::wrap(r))) {
        }
    });
    // Gives the flood time to get stuck, so that the client is dropped in the middle of a blocked
    // write.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    client.value().reset();  // must return although the node reads nothing
    // Returns only if dropping the client also failed the send that was waiting on the full queue.
    flood.join();
    // Comes after the reset, so the node cannot have helped it along by ending the call. It must
    // come before node is destroyed, because a server shutdown does not wake a script that waits
    // on a future.
    release.set_value();
}

}  // namespace
}  // namespace corvane::client
