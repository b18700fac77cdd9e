// Accept, receive, send and close through the network layer's callbacks,
// against real loopback sockets.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/threads.h"
#include "tests/vcom/network_fixture.h"

namespace Quillet::testing_support::vcom_tests {

using namespace Quillet::VCOM;

namespace {

// Each byte is seed + i * 7 + i / 256, cut to eight bits. The steps of 7 alone would repeat every
// 256 bytes; the last term moves each block of 256 by one, so a lost, doubled or swapped block
// shows in a comparison. With seed 3, byte 0 is 3, byte 1 is 10 and byte 256 is 4 (3 + 1792 + 1 =
// 1796, modulo 256). The whole pattern repeats after 65536 bytes.
std::vector<uint8_t> pattern(uint32_t length, uint8_t seed) {
    std::vector<uint8_t> bytes(length);
    for (uint32_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    }
    return bytes;
}

using NetworkAccept = NetworkLayerTest;

TEST_F(NetworkAccept, ReportsTheNewConnectionAndThePeerAddressFromTheWorker) {
    SocketAddressRecord peer;
    LoopbackClient client;
    const int32_t connection = acceptConnection(client, &peer);
    EXPECT_EQ(connection, kRecordCount - 1); // new records come from the top
    EXPECT_EQ(peer.family, kFamilyIPv4);
    EXPECT_EQ(std::memcmp(peer.address, testing_support::kLoopback, 4), 0);
    EXPECT_EQ(peer.port, client.localPort());
    const auto all = CompletionLog::all();
    // The accept is the one completion so far, and acceptConnection has already waited for it, so
    // the log can be read without waiting.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].threadId, workerThreadId());
    const SocketRecord record = recordCopy(connection);
    EXPECT_EQ(record.type, RecordKind::Connection);
    EXPECT_EQ(record.parent, listener_);
    EXPECT_EQ(recordCopy(listener_).connectionCount, 1);
    // An accept request serves one connection: once it has completed, the listener is idle until
    // vswsAccept is called again.
    EXPECT_EQ(recordCopy(listener_).acceptState, AcceptState::Idle);
}

// Both calls return DRV_PENDING, so the return value does not tell whether a request was taken.
// The test tells it from the address records and from the number of completions.
TEST_F(NetworkAccept, SecondAcceptWhileOneWaitsStartsNoOther) {
    SocketAddressRecord first;
    SocketAddressRecord second;
    EXPECT_EQ(vswsAccept(listener_, &first), DRV_PENDING);
    EXPECT_EQ(vswsAccept(listener_, &second), DRV_PENDING);
    LoopbackClient a;
    LoopbackClient b;
    ASSERT_TRUE(a.connect(port_));
    ASSERT_TRUE(CompletionLog::next(listener_, kEventAcceptFinished).has_value());
    ASSERT_TRUE(b.connect(port_));
    // The client's connect succeeds without an accept, because the system queues the connection on
    // the listening socket. No request is waiting, so nothing is reported; the 100 ms bound how
    // long the test waits for that absence.
    EXPECT_FALSE(CompletionLog::next(listener_, kEventAcceptFinished, 100).has_value());
    EXPECT_EQ(first.port, a.localPort()); // the first request's address record
    EXPECT_EQ(second.port, 0);

    // The first request has completed, so this one is taken and picks up the connection of b that
    // is already queued.
    EXPECT_EQ(vswsAccept(listener_, &second), DRV_PENDING);
    ASSERT_TRUE(CompletionLog::next(listener_, kEventAcceptFinished).has_value());
    EXPECT_EQ(second.port, b.localPort());
    EXPECT_EQ(recordCopy(listener_).connectionCount, 2);
}

using NetworkReceive = NetworkLayerTest;

TEST_F(NetworkReceive, CompletesWithTheBytesThatCame) {
    LoopbackClient client;
    const int32_t connection = acceptConnection(client);
    ASSERT_GE(connection, 0);
    uint8_t* buffer = receiveBuffer(connection);
    // Two rounds on one connection and one buffer show that a receive can be started again after
    // it completes. Four calls to vswsReceive give two completions, 5 and then 7 bytes long,
    // because the repeated call in each round adds none.
    for (const char* text : {"hello", "console"}) {
        EXPECT_EQ(vswsReceive(connection, buffer), DRV_PENDING);
        EXPECT_EQ(vswsReceive(connection, buffer), DRV_PENDING); // waits already
        ASSERT_TRUE(client.sendAll(text, static_cast<uint32_t>(std::strlen(text))));
        const auto received = CompletionLog::next(connection, kEventReceiveFinished);
        ASSERT_TRUE(received.has_value());
        EXPECT_EQ(received->value, static_cast<int32_t>(std::strlen(text)));
        EXPECT_EQ(std::memcmp(buffer, text, std::strlen(text)), 0);
        EXPECT_EQ(received->threadId, workerThreadId());
    }
    EXPECT_EQ(CompletionLog::count(connection, kEventReceiveFinished), 2);
}

TEST_F(NetworkReceive, AsksForAtMostTenThousandBytes) {
    LoopbackClient client;
    const int32_t connection = acceptConnection(client);
    ASSERT_GE(connection, 0);
    const std::vector<uint8_t> bytes = pattern(25000, 3);
    ASSERT_TRUE(client.sendAll(bytes.data(), 25000));
    std::vector<uint8_t> gathered;
    uint8_t* buffer = receiveBuffer(connection);
    // TCP keeps no message borders, so the number of receives is not fixed: at ten thousand bytes
    // at most, 25000 bytes take three or more. The buffer is used again each round, so its bytes
    // are copied out before the next request.
    while (gathered.size() < bytes.size()) {
        ASSERT_EQ(vswsReceive(connection, buffer), DRV_PENDING);
        const auto received = CompletionLog::next(connection, kEventReceiveFinished);
        ASSERT_TRUE(received.has_value());
        // A count of zero would add nothing to gathered, and the loop might then never end.
        ASSERT_GT(received->value, 0);
        ASSERT_LE(received->value, static_cast<int32_t>(kReceiveLength));
        gathered.insert(gathered.end(), buffer, buffer + received->value);
    }
    EXPECT_EQ(gathered, bytes);
}

TEST_F(NetworkReceive, PeerClosingGivesAReceiveOfZero) {
    LoopbackClient client;
    const int32_t connection = acceptConnection(client);
    ASSERT_GE(connection, 0);
    EXPECT_EQ(vswsReceive(connection, receiveBuffer(connection)), DRV_PENDING);
    client.close();
    const auto received = CompletionLog::next(connection, kEventReceiveFinished);
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(received->value, 0);
    // The end of the stream does not close the record. The handle stays open, and counted at the
    // listener, until vswsClose.
    EXPECT_EQ(vswsClose(connection), DRV_SUCCESS);
    EXPECT_EQ(recordCopy(listener_).connectionCount, 0);
}

using NetworkSend = NetworkLayerTest;

TEST_F(NetworkSend, BytesThatGoOutAtOnceAreReportedWithTheFullCount) {
    LoopbackClient client;
    const int32_t connection = acceptConnection(client);
    ASSERT_GE(connection, 0);
    const std::vector<uint8_t> bytes = pattern(1000, 1);
    // The call returns DRV_PENDING even when the bytes leave at once; the count comes only with
    // the completion, from the worker.
    EXPECT_EQ(vswsSend(connection, bytes.data(), 1000), DRV_PENDING);
    const auto sent = CompletionLog::next(connection, kEventSendFinished);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->value, 1000);
    EXPECT_EQ(sent->threadId, workerThreadId());
    std::vector<uint8_t> got;
    ASSERT_TRUE(client.receiveExactly(1000, &got));
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(recordCopy(connection).sendState, SendState::Idle);
}

TEST_F(NetworkSend, SendThatWouldBlockIsFinishedByTheWorkerWhenThePeerReads) {
    LoopbackClient client;
    // The small receive buffer limits what the client's side takes in while it does not read, so
    // that the send buffer can be filled and stay full.
    const int32_t connection = acceptConnection(client, nullptr, 4096);
    ASSERT_GE(connection, 0);
    const uint32_t filler = fillSendBuffer(connection);
    ASSERT_GT(filler, 0u);

    const std::vector<uint8_t> bytes = pattern(300000, 5);
    const std::vector<uint8_t> other = pattern(100, 9);
    EXPECT_EQ(vswsSend(connection, bytes.data(), static_cast<uint32_t>(bytes.size())), DRV_PENDING);
    const SocketRecord pending = recordCopy(connection);
    EXPECT_EQ(pending.sendState, SendState::Sending);
    EXPECT_EQ(pending.sendDone, 0u);                                 // nothing went out at once
    EXPECT_EQ(vswsSend(connection, other.data(), 100), DRV_PENDING); // in progress: not started
    EXPECT_FALSE(CompletionLog::next(connection, kEventSendFinished, 100).has_value());

    std::vector<uint8_t> got;
    // The filler went into the socket first and TCP keeps the order, so it has to be read before
    // the layer's bytes, which start at offset filler.
    ASSERT_TRUE(client.receiveExactly(filler + static_cast<uint32_t>(bytes.size()), &got, 20000));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), got.begin() + filler));
    const auto sent = CompletionLog::next(connection, kEventSendFinished);
    ASSERT_TRUE(sent.has_value());
    // One completion carries the total of 300000, however many pieces the bytes went out in.
    EXPECT_EQ(sent->value, static_cast<int32_t>(bytes.size()));
    EXPECT_TRUE(client.staysSilent(50)); // the refused second send sent nothing
}

using NetworkClose = NetworkLayerTest;

TEST_F(NetworkClose, WaitingReceiveIsCancelledOnTheClosingThreadBeforeCloseReturns) {
    LoopbackClient client;
    const int32_t connection = acceptConnection(client);
    ASSERT_GE(connection, 0);
    EXPECT_EQ(vswsReceive(connection, receiveBuffer(connection)), DRV_PENDING);
    EXPECT_EQ(vswsClose(connection), DRV_SUCCESS);
    const auto all = CompletionLog::all(); // no waiting: it must be there already
    // Entry 0 is the accept from acceptConnection, entry 1 the cancelled receive.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].handle, connection);
    EXPECT_EQ(all[1].type, kEventReceiveFinished);
    EXPECT_EQ(all[1].value, DRV_NOT_OPEN);
    // The completion runs inside vswsClose on the caller's thread, not on the worker, so a caller
    // must be ready for its callback before the call returns.
    EXPECT_EQ(all[1].threadId, platform::currentThreadId());
    EXPECT_TRUE(client.waitPeerClosed());
    EXPECT_EQ(vswsReceive(connection, receiveBuffer(connection)), DRV_NOT_OPEN);
    EXPECT_EQ(recordCopy(listener_).connectionCount, 0);
}

TEST_F(NetworkClose, SendInProgressIsCancelledToo) {
    LoopbackClient client;
    const int32_t connection = acceptConnection(client, nullptr, 4096);
    ASSERT_GE(connection, 0);
    // Without the filler the 50000 bytes could go out at once, which would leave no send to
    // cancel.
    fillSendBuffer(connection);
    const std::vector<uint8_t> bytes = pattern(50000, 2);
    EXPECT_EQ(vswsSend(connection, bytes.data(), 50000), DRV_PENDING);
    EXPECT_EQ(vswsReceive(connection, receiveBuffer(connection)), DRV_PENDING);
    EXPECT_EQ(vswsClose(connection), DRV_SUCCESS);
    // A timeout of 0 accepts only what was logged by the time vswsClose returned. The order of the
    // two cancellations is not checked.
    const auto sent = CompletionLog::next(connection, kEventSendFinished, 0);
    const auto received = CompletionLog::next(connection, kEventReceiveFinished, 0);
    ASSERT_TRUE(sent.has_value());
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(sent->value, DRV_NOT_OPEN);
    EXPECT_EQ(received->value, DRV_NOT_OPEN);
    EXPECT_EQ(sent->threadId, platform::currentThreadId());
}

// The listener's close is refused while a connection accepted from it is open. With two open,
// closing one still leaves it refused; closing the second lets it through.
TEST_F(NetworkClose, ListenerWithAnOpenConnectionIsNotClosed) {
    LoopbackClient client;
    const int32_t connection = acceptConnection(client);
    ASSERT_GE(connection, 0);
    EXPECT_EQ(vswsClose(listener_), DRV_WRONG_STATE);
    LoopbackClient next; // the listener still serves
    const int32_t second = acceptConnection(next);
    EXPECT_GE(second, 0);
    EXPECT_EQ(vswsClose(connection), DRV_SUCCESS);
    EXPECT_EQ(vswsClose(listener_), DRV_WRONG_STATE);
    EXPECT_EQ(vswsClose(second), DRV_SUCCESS);
    EXPECT_EQ(vswsClose(listener_), DRV_SUCCESS);
    EXPECT_EQ(vswsClose(listener_), DRV_NOT_OPEN);
    // The handle is closed already, so the member goes back to its starting value and tear-down is
    // not left with a stale handle.
    listener_ = -1;
}

} // namespace
} // namespace Quillet::testing_support::vcom_tests
