// The listener and its accepted connections over loopback: accepting,
// rejecting, reuse of the connection entry, both directions of bytes through
// the rings, closes from either side.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/vcom_objects/socket_test_support.h"

namespace Quillet::testing_support::vcom_objects_tests {
namespace {

using namespace Quillet::VCOM;

// Runs with the fixture's maxConnections of 1, so entry 0 is the listener itself and entry 1 is
// the sole connection it can hold. Callbacks run only when a test pumps, because the pump calls
// process on the test thread after a wake-up; an expectation placed before pumping therefore sees
// the state from before the event was processed.
class TcpServer : public ListenerFixture {};

TEST_F(TcpServer, AcceptedConnectionReportsAcceptedThenConnectedInOneProcess) {
    TraceCollector trace;
    LoopbackClient client;
    connectAndWait(client);

    const std::vector<SocketCall> expected = {call("onAccepted", 0, 0, 1), call("onConnected", 0, 1)};
    ASSERT_EQ(callback->connectionCalls(), expected);
    // SocketCall's operator== leaves step out, so the comparison above does not show when the
    // calls came. The fixture raises step once for each process call, and equal steps mean that
    // one call reported both.
    EXPECT_EQ(callback->calls[0].step, callback->calls[1].step);
    EXPECT_EQ(server->countConnections(), 1u);
    EXPECT_EQ(server->getConnection(0), server.get());
    ASSERT_NE(child(1), nullptr);
    EXPECT_TRUE(child(1)->isConnected());

    VComSocketAddress peer;
    uint16_t peerPort = 0;
    ASSERT_EQ(child(1)->getPeer(&peer, &peerPort), VCOM_RTN_SUCCESS);
    char text[kIPv6TextSize] = {};
    ASSERT_EQ(peer.toText(text, sizeof text), 0);
    EXPECT_STREQ(text, "127.0.0.1");
    // The port the service sees as the peer's is the client's own local port, not the port the
    // listener is open on.
    EXPECT_EQ(peerPort, client.localPort());
    const std::string line = "[0][0]OnAccepted - [1]\tIP = 127.0.0.1\tPort = " + std::to_string(peerPort) + "\n";
    EXPECT_TRUE(trace.contains(line)) << line;
}

TEST_F(TcpServer, ConnectionBeyondTheLimitIsClosedAndTheFirstGoesOn) {
    TraceCollector trace;
    LoopbackClient first;
    connectAndWait(first);
    LoopbackClient second;
    ASSERT_TRUE(second.connect(port));

    // The connect above succeeds because it needs only the TCP handshake; the refusal shows
    // afterwards, as a close from the service, and needs the pump to get there.
    EXPECT_TRUE(second.waitPeerClosed(pump));
    EXPECT_TRUE(trace.contains("[0][0]OnRejected - [1]\n"));
    // The two calls are onAccepted and onConnected of the first client.
    EXPECT_EQ(callback->connectionCalls().size(), 2u) << "the rejected connection reports nothing";

    ASSERT_TRUE(first.sendAll({'a', 'b', 'c'}, pump));
    ASSERT_TRUE(pumpUntil([&] { return callback->received.size() >= 3; }));
    EXPECT_EQ(callback->received, (std::vector<uint8_t>{'a', 'b', 'c'}));
    EXPECT_TRUE(first.staysOpen(pump, 50));
    EXPECT_EQ(server->countConnections(), 1u);
}

TEST_F(TcpServer, NextConsoleGetsConnectionOneAgainAfterTheFirstLeaves) {
    LoopbackClient first;
    connectAndWait(first);
    first.close();
    ASSERT_TRUE(pumpUntil([&] { return callback->count("onDisconnected") == 1; }));
    EXPECT_EQ(callback->connectionCalls().back(), call("onDisconnected", 0, 1));
    EXPECT_EQ(server->getConnection(1), nullptr);
    EXPECT_EQ(VComSocketMapper::instance().count(), 1) << "only the listener is registered";

    LoopbackClient next;
    // The helper clears the recorded calls first, so the first client's onAccepted and onConnected
    // cannot stand in for the new ones.
    connectAsConnectionOne(next);
}

// How a console leaves, and what the listener reports for connection 1.
struct Leaving {
    const char* name;
    // A plain function pointer, so the lambdas given for it must not capture anything.
    void (*leave)(LoopbackClient&);
    // Compared without its step, so the 0 that call() fills in there does not matter.
    SocketCall expected;
};

// Test names carry the case name already; print only that.
inline std::ostream& operator<<(std::ostream& out, const Leaving& c) { return out << c.name; }

class ConsoleLeaves : public ListenerFixture, public ::testing::WithParamInterface<Leaving> {};

TEST_P(ConsoleLeaves, ConnectionIsClosedReportedAndFreed) {
    LoopbackClient client;
    connectAndWait(client);
    GetParam().leave(client);
    // Waits for the entry to become free rather than for a callback, because the callback to
    // expect differs between the cases.
    ASSERT_TRUE(pumpUntil([&] { return server->getConnection(1) == nullptr; }));
    // A copy, taken before the next client connects and adds its own calls to the list.
    const SocketCall last = callback->connectionCalls().back();
#if defined(_WIN32)
    // Under Wine a reset from the peer can arrive as an orderly close.
    if (GetParam().expected.name == "onConnectionFailed" && last == call("onDisconnected", 0, 1)) {
        GTEST_LOG_(INFO) << "the reset was reported as a close";
    } else
#endif
    {
        EXPECT_EQ(last, GetParam().expected);
    }
    EXPECT_EQ(server->countConnections(), 0u);
    EXPECT_EQ(VComSocketMapper::instance().count(), 1);
    // Only a client that still holds its connection can watch the service's side close. The
    // half-close case needs this: the client has ended just its sending direction and could still
    // receive.
    if (client.connected()) {
        EXPECT_TRUE(client.waitPeerClosed(pump)) << "the service closed its side too";
    }

    LoopbackClient next;
    // connectAndWait waits for the number of onConnected calls to rise above what it was on entry,
    // so the one left from the first client does not end the wait early.
    connectAndWait(next);
    EXPECT_EQ(callback->connectionCalls().back(), call("onConnected", 0, 1));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ConsoleLeaves,
    ::testing::Values(Leaving{"Close", [](LoopbackClient& c) { c.close(); }, call("onDisconnected", 0, 1)},
                      Leaving{"HalfClose", [](LoopbackClient& c) { c.shutdownSend(); }, call("onDisconnected", 0, 1)},
                      Leaving{"Reset", [](LoopbackClient& c) { c.reset(); }, call("onConnectionFailed", 0, 1, 2)}),
    [](const ::testing::TestParamInfo<Leaving>& p) { return std::string(p.param.name); });

TEST_F(TcpServer, WriteBeyondTheSendRingTakes15000AndSendsThemInTwoRequests) {
    LoopbackClient client;
    connectAndWait(client);
    const std::vector<uint8_t> data = patternBytes(20000);
    uint32_t taken = 0;
    // Of the 20000 bytes offered the ring takes 15000, and the write itself starts a request with
    // the first 10000 of them. That leaves 15000 - 10000 = 5000 in the ring, which can be checked
    // before any pumping.
    EXPECT_EQ(child(1)->write(data.data(), 20000, &taken), VCOM_RTN_SENDBUFF_NOT_ENOUGH);
    EXPECT_EQ(taken, 15000u);
    EXPECT_TRUE(child(1)->sendInProgress());
    EXPECT_EQ(child(1)->sendCount(), 5000u) << "the first request carries 10000 bytes";

    ASSERT_TRUE(client.receiveAtLeast(15000, pump));
    ASSERT_TRUE(pumpUntil([&] { return callback->count("onSent") == 2; }));
    // The counts are read inside onSent. The 5000 in the first shows that the callback runs before
    // the second request takes the remaining bytes out of the ring; the second finds the ring
    // empty.
    EXPECT_EQ(callback->sendCountAtSent, (std::vector<int32_t>{5000, 0}));
    EXPECT_FALSE(child(1)->sendInProgress());
    EXPECT_EQ(client.received(), std::vector<uint8_t>(data.begin(), data.begin() + 15000));
    // Keeps pumping for a while after the 15000 bytes arrived, so that surplus bytes would have
    // had time to show up in the size check that follows.
    EXPECT_TRUE(client.staysOpen(pump, 50));
    EXPECT_EQ(client.received().size(), 15000u) << "the 5000 bytes that did not fit are dropped";
}

TEST_F(TcpServer, ReceiveThatDoesNotFitTheRingWaitsForRoomAndIsNotLost) {
    LoopbackClient client;
    connectAndWait(client);
    // onReceived now only counts its calls and leaves the bytes in the ring, as an owner that does
    // not keep up would.
    callback->readOnReceived = false;
    const std::vector<uint8_t> data = patternBytes(19000, 7);
    ASSERT_TRUE(client.sendAll(data, pump));

    // Unread, the ring fills until a finished receive no longer fits.
    ASSERT_TRUE(pumpUntil([&] { return child(1)->pendingReceiveCount() > 0; }));
    const uint32_t ring = child(1)->receiveCount();
    const int32_t held = child(1)->pendingReceiveCount();
    // The held bytes are a finished receive kept outside the ring. Together the two exceed the
    // ring size, which is why it could not be stored.
    EXPECT_GT(ring + static_cast<uint32_t>(held), kSocketRingSize);
    const int callsBefore = callback->receivedCalls;
    // The condition is never true, so this simply pumps for the whole 30 ms, and its false result
    // is ignored on purpose.
    pumpUntil([] { return false; }, 30);
    EXPECT_EQ(child(1)->receiveCount(), ring) << "nothing new is received while the ring is full";
    EXPECT_GT(callback->receivedCalls, callsBefore) << "the owner is asked again to make room";

    // A read smaller than the ring's content leaves the rest.
    uint8_t few[100];
    uint32_t count = 0;
    EXPECT_EQ(child(1)->read(few, sizeof few, &count), VCOM_RTN_CONTINUE);
    EXPECT_EQ(count, 100u);
    EXPECT_EQ(child(1)->receiveCount(), ring - 100);
    // The 100 bytes read by hand become the start of the collected stream. Without them the
    // comparison with data at the end would miss its beginning.
    callback->received.assign(few, few + count);

    callback->readOnReceived = true;
    // Empties the ring at once instead of waiting for the next onReceived, which makes room for
    // the held receive and lets the rest follow.
    callback->readAll(1);
    ASSERT_TRUE(pumpUntil([&] { return callback->received.size() >= data.size(); }));
    EXPECT_EQ(callback->received, data);
    EXPECT_EQ(child(1)->pendingReceiveCount(), 0);
}

TEST_F(TcpServer, CloseOfAConnectionHappensOnTheNextProcess) {
    LoopbackClient client;
    connectAndWait(client);
    const size_t before = callback->calls.size();
    EXPECT_EQ(child(1)->close(), VCOM_RTN_SUCCESS);
    // close has only recorded the event and asked for a wake-up; the callback and the release of
    // the entry wait for process on the owner's thread.
    EXPECT_EQ(callback->calls.size(), before);
    EXPECT_NE(server->getConnection(1), nullptr) << "still open until processed";

    ASSERT_TRUE(pumpUntil([&] { return callback->count("onDisconnected") == 1; }));
    EXPECT_EQ(callback->connectionCalls().back(), call("onDisconnected", 0, 1));
    EXPECT_TRUE(client.waitPeerClosed(pump));
}

TEST_F(TcpServer, ListenerCloseClosesEveryConnectionThenItself) {
    LoopbackClient client;
    connectAndWait(client);
    EXPECT_EQ(server->close(), VCOM_RTN_SUCCESS);
    // Two reports are expected, one for connection 1 and one for the listener as connection 0. The
    // order matters to an owner: the connection is reported before the listener it belongs to.
    ASSERT_TRUE(pumpUntil([&] { return callback->count("onDisconnected") == 2; }));
    const std::vector<SocketCall> calls = callback->connectionCalls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], call("onDisconnected", 0, 1));
    EXPECT_EQ(calls.back(), call("onDisconnected", 0, 0));
    EXPECT_EQ(server->driverHandle(), -1);
    // Zero here, where a test that only loses its client expects 1, since the listener has given
    // up its own entry too.
    EXPECT_EQ(VComSocketMapper::instance().count(), 0);
    EXPECT_TRUE(client.waitPeerClosed(pump));
}

TEST_F(TcpServer, FailedAcceptAttachesNothingAndListeningGoesOn) {
    TraceCollector trace;
    // The network layer reports an accept without a free record like this.
    server->onAcceptEvent(toRaw(DRV_NO_RESOURCE));
    ASSERT_TRUE(pumpUntil([&] { return callback->step > 0; }));
    EXPECT_TRUE(callback->calls.empty());
    EXPECT_EQ(server->countConnections(), 0u);
    EXPECT_TRUE(trace.contains("OnAcceptFailed"));

    LoopbackClient client;
    connectAndWait(client);
    EXPECT_EQ(callback->connectionCalls().front(), call("onAccepted", 0, 0, 1));
}

TEST_F(TcpServer, FullMapperWhileAttachingClosesTheAcceptedConnection) {
    TraceCollector trace;
    // Occupy every free entry with objects that hold no handle.
    std::vector<std::unique_ptr<VComTcpServerChildSocket>> fillers;
    for (;;) {
        auto filler = std::make_unique<VComTcpServerChildSocket>();
        if (!VComSocketMapper::instance().add(filler.get()).stored()) {
            break;
        }
        fillers.push_back(std::move(filler));
    }
    ASSERT_EQ(VComSocketMapper::instance().count(), kMapperEntries);

    LoopbackClient refused;
    ASSERT_TRUE(refused.connect(port));
    EXPECT_TRUE(refused.waitPeerClosed(pump));
    EXPECT_TRUE(callback->calls.empty());
    EXPECT_EQ(server->countConnections(), 0u);
    EXPECT_TRUE(trace.contains("OnAttachFailed"));

    for (const auto& filler : fillers) {
        VComSocketMapper::instance().removeSocket(filler.get());
    }
    LoopbackClient client;
    connectAndWait(client);
    EXPECT_EQ(callback->connectionCalls().front(), call("onAccepted", 0, 0, 1));
}

TEST_F(TcpServer, BytesFlowBothWaysRepeatedly) {
    LoopbackClient client;
    connectAndWait(client);
    for (int round = 0; round < 5; ++round) {
        const std::vector<uint8_t> down =
            patternBytes(3000 + static_cast<size_t>(round) * 1000, static_cast<uint8_t>(round));
        client.clearReceived();
        uint32_t taken = 0;
        ASSERT_FALSE(isFailure(child(1)->write(down.data(), static_cast<uint32_t>(down.size()), &taken)));
        ASSERT_TRUE(client.receiveAtLeast(down.size(), pump));
        EXPECT_EQ(client.received(), down);

        const std::vector<uint8_t> up = patternBytes(40000, static_cast<uint8_t>(round + 50));
        callback->received.clear();
        ASSERT_TRUE(client.sendAll(up, pump));
        ASSERT_TRUE(pumpUntil([&] { return callback->received.size() >= up.size(); }));
        EXPECT_EQ(callback->received, up);
    }
}

// ---- Without a running connection ----------------------------------------

struct OpenFailure {
    const char* name;
    void (*address)(VComSocketAddress&);
    bool takePort;
    VComResult expected;
};

// Test names carry the case name already; print only that.
inline std::ostream& operator<<(std::ostream& out, const OpenFailure& c) { return out << c.name; }

// Starts the system tables and the network layer but opens no listener, since each case makes its
// own and expects the open to fail.
class ListenerOpen : public ::testing::TestWithParam<OpenFailure> {
protected:
    void SetUp() override {
        VCOM::vsInit();
        ASSERT_EQ(vswsStart(), 0);
    }
    void TearDown() override {
        vswsStop();
        vsExit();
    }
};

TEST_P(ListenerOpen, FailureLeavesTheListenerClosedAndUnregistered) {
    // Must stay alive across the open below, because it is what keeps the port occupied.
    PortBlocker blocker;
    ASSERT_GT(blocker.port(), 0);
    VComSocketAddress address;
    GetParam().address(address);
    const uint16_t port = GetParam().takePort ? static_cast<uint16_t>(blocker.port()) : 0;

    VComTcpServerSocket listener(1);
    EXPECT_EQ(listener.open(address, port), GetParam().expected);
    EXPECT_EQ(listener.state(), kSocketClosed);
    EXPECT_EQ(listener.driverHandle(), -1);
    // A null callback will do here: a closed listener returns before it has anything to report.
    EXPECT_EQ(listener.process(nullptr), VCOM_RTN_NOT_PREPARED);
    EXPECT_EQ(VComSocketMapper::instance().count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListenerOpen,
    ::testing::Values(
        OpenFailure{"PortTaken", [](VComSocketAddress& a) { a.setIPv4Text("0.0.0.0"); }, true, VCOM_RTN_OBJECT_ERROR},
        OpenFailure{"IPv6", [](VComSocketAddress& a) { a.setIPv6(nullptr, 0); }, false, VCOM_RTN_INVALID_ARG},
        OpenFailure{"NoFamily", [](VComSocketAddress&) {}, false, VCOM_RTN_INVALID_ARG}),
    [](const ::testing::TestParamInfo<OpenFailure>& p) { return std::string(p.param.name); });

// Neither the system tables nor the network layer are started, so these answers come from the
// object alone. Entry 1 exists but is not open and entry 2 lies beyond the limit of 1;
// getConnection gives null for both.
TEST(TcpServerWithoutNetwork, ListenerThatWasNeverOpenedReportsNothing) {
    VComTcpServerSocket listener(1);
    RecordingCallback recorder(&listener);
    EXPECT_EQ(listener.process(&recorder), VCOM_RTN_NOT_PREPARED);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(listener.getConnection(0), &listener);
    EXPECT_EQ(listener.getConnection(1), nullptr);
    EXPECT_EQ(listener.getConnection(2), nullptr);
    EXPECT_EQ(listener.countConnections(), 0u);
    EXPECT_EQ(listener.getMaxConnections(), 1u);
}

TEST(TcpServerWithoutNetwork, CountsOutsideTheRangeLeaveNoConnectionObjects) {
    // The two values lie just outside the range at either end. Such a listener can still be built;
    // it reports the bad count through hasChildren and through an internal error from process and
    // close, instead of the "not prepared" a valid but closed listener gives.
    for (const uint32_t count : {0u, kMaxServerConnections + 1}) {
        VComTcpServerSocket listener(count);
        EXPECT_FALSE(listener.hasChildren()) << count;
        EXPECT_EQ(listener.process(nullptr), VCOM_RTN_INTERNAL_ERROR) << count;
        EXPECT_EQ(listener.close(), VCOM_RTN_INTERNAL_ERROR) << count;
        EXPECT_EQ(listener.countConnections(), 0u) << count;
    }
}

TEST(TcpServerWithoutNetwork, ClosedConnectionRefusesReadsAndWrites) {
    VComTcpServerChildSocket socket;
    uint8_t buffer[4] = {1, 2, 3, 4};
    uint32_t count = 99;
    struct Case {
        const char* what;
        VComResult result;
        VComResult expected;
    };
    const Case cases[] = {
        {"read null", socket.read(nullptr, 4, &count), VCOM_RTN_INVALID_ARG},
        {"read closed", socket.read(buffer, 4, &count), VCOM_RTN_NOT_PREPARED},
        {"write null", socket.write(nullptr, 4, &count), VCOM_RTN_INVALID_ARG},
        {"write nothing", socket.write(buffer, 0, &count), VCOM_RTN_INVALID_ARG},
        {"write closed", socket.write(buffer, 4, &count), VCOM_RTN_NOT_PREPARED},
        {"receive closed", socket.startReceive(), VCOM_RTN_NOT_PREPARED},
        {"flush closed", socket.flushSend(), VCOM_RTN_NOT_PREPARED},
        {"close without handle", socket.closeHandle(), VCOM_RTN_INVALID_ARG},
        {"process unregistered", socket.process(nullptr), VCOM_RTN_NOT_PREPARED},
        {"connect event", socket.onConnectEvent(0), VCOM_RTN_NOT_SUPPORTED},
        {"accept event", socket.onAcceptEvent(0), VCOM_RTN_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.what;
    }
    EXPECT_EQ(count, 0u);
    VComSocketAddress peer;
    EXPECT_EQ(socket.getPeer(&peer, nullptr), VCOM_RTN_NOT_PREPARED);
    EXPECT_EQ(socket.getSendSpace(), kSocketRingSize);
    EXPECT_FALSE(socket.isConnected());
}

} // namespace
} // namespace Quillet::testing_support::vcom_objects_tests
