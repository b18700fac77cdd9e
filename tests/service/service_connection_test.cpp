// The connection service serving a console over loopback: connection events
// and bytes reach the handlers on the idle call, the handlers' bytes reach
// the console, one console at a time.
#include <gtest/gtest.h>

#include <string>

#include "tests/service/service_test_support.h"

namespace Quillet::testing_support::service_tests {
namespace {

class Service : public ServiceFixture {};

// Comparing the pass numbers of the two events shows that they came in the same idle call, which
// their order alone would not.
TEST_F(Service, ConsoleConnectingIsAcceptedThenConnectedInOneIdleCall) {
    LoopbackClient client;
    connectAndWait(client);
    const std::vector<HandlerEvent> expected = {event("onAccepted", 0, 0, 1), event("onConnected", 0, 1)};
    ASSERT_EQ(handler.connectionEvents(), expected);
    EXPECT_EQ(handler.events[0].pass, handler.events[1].pass);
}

TEST_F(Service, ConsoleBytesReachTheHandlerOnTheIdleCallAfterTheRead) {
    LoopbackClient client;
    connectAndWait(client);
    const std::vector<uint8_t> keyPress = {0xF0, 0x7D, 0x10, 0x52, 0x26, 0x02, 0x40, 0x11, 0xF7};
    ASSERT_TRUE(client.sendAll(keyPress, pump));
    ASSERT_TRUE(pumpUntil([&] { return handler.received.size() >= keyPress.size(); }));
    EXPECT_EQ(handler.received, keyPress);

    // -1 stands for not seen yet. The loop keeps the first read and the last delivery.
    int readPass = -1;
    int deliverPass = -1;
    for (const HandlerEvent& e : handler.events) {
        if (e.name == "onDataAvailable" && readPass < 0) {
            readPass = e.pass;
        }
        if (e.name == "onReceiveData") {
            // The nine bytes must come in one event, not in pieces.
            EXPECT_EQ(e, event("onReceiveData", 0, 1, static_cast<int32_t>(keyPress.size())));
            deliverPass = e.pass;
        }
    }
    // Also fails when no read was seen at all, as readPass is then still -1.
    EXPECT_GT(readPass, 0);
    EXPECT_EQ(deliverPass, readPass + 1) << "read on one idle call, delivered on the next";
}

TEST_F(Service, HandlerBytesReachTheConsole) {
    LoopbackClient client;
    connectAndWait(client);
    const std::vector<uint8_t> lampOn = {0xF0, 0x7D, 0x10, 0x52, 0x26, 0x02, 0x20, 0x00, 0xF7};
    ASSERT_TRUE(handler.send(lampOn.data(), static_cast<uint32_t>(lampOn.size()), 1));
    ASSERT_TRUE(client.receiveAtLeast(lampOn.size(), pump));
    EXPECT_EQ(client.received(), lampOn);
    // The finished send is reported on an idle call, so the test goes on pumping after the bytes
    // have arrived.
    ASSERT_TRUE(pumpUntil([&] { return handler.count("onSent") == 1; }));
}

// A frame goes out whole or not at all, because a console could not make sense of a part of one.
TEST_F(Service, SendLargerThanTheRingIsDroppedWholeAndCounted) {
    LoopbackClient client;
    connectAndWait(client);
    const std::vector<uint8_t> burst = patternBytes(20000);
    // Returns true although the frame is dropped later: the call only queues the bytes, and the
    // ring is met on the idle call. The drop therefore shows in droppedFrames() and not in this
    // result.
    ASSERT_TRUE(handler.send(burst.data(), 20000, 1));
    ASSERT_TRUE(pumpUntil([&] { return service->droppedFrames() == 1; }));
    EXPECT_EQ(service->droppedBytes(), 20000u);
    // Pumps for 50 ms more, which gives any stray part of the frame time to arrive before
    // received() is checked.
    EXPECT_TRUE(client.staysOpen(pump, 50));
    EXPECT_TRUE(client.received().empty()) << "no part of it goes";

    // The connection goes on sending afterwards.
    const std::vector<uint8_t> after = {1, 2, 3};
    ASSERT_TRUE(handler.send(after.data(), 3, 1));
    ASSERT_TRUE(client.receiveAtLeast(3, pump));
    EXPECT_EQ(client.received(), after);
    EXPECT_EQ(service->droppedFrames(), 1u);
}

// Nothing may be dropped in this direction. sendAll pumps while it sends, as the service has to
// read for the rest of the 100000 bytes to find room. They may arrive in many events, so the test
// waits for the total and then compares content and order.
TEST_F(Service, ConsoleBurstLargerThanEveryBufferArrivesWhole) {
    LoopbackClient client;
    connectAndWait(client);
    const std::vector<uint8_t> burst = patternBytes(100000, 3);
    ASSERT_TRUE(client.sendAll(burst, pump));
    ASSERT_TRUE(pumpUntil([&] { return handler.received.size() >= burst.size(); }));
    EXPECT_EQ(handler.received, burst);
}

TEST_F(Service, SecondConsoleIsClosedAndTheFirstIsUndisturbed) {
    LoopbackClient first;
    connectAndWait(first);
    LoopbackClient second;
    // The connect itself succeeds, because the system completes it before the service decides; the
    // refusal shows only as the close that follows.
    ASSERT_TRUE(second.connect(port));
    EXPECT_TRUE(second.waitPeerClosed(pump));
    EXPECT_EQ(handler.connectionEvents().size(), 2u) << "the handlers see nothing of the second console";

    ASSERT_TRUE(first.sendAll({'o', 'k'}, pump));
    ASSERT_TRUE(pumpUntil([&] { return handler.received.size() >= 2; }));
    EXPECT_TRUE(first.staysOpen(pump, 50));

    first.close();
    // The next console may come only after the end of the first is reported, since until then it
    // would be closed as a second one.
    ASSERT_TRUE(pumpUntil([&] { return handler.ended() == 1; }));
    EXPECT_EQ(handler.connectionEvents().back(), event("onDisconnected", 0, 1));
    handler.events.clear();
    LoopbackClient next;
    connectAndWait(next);
    // The next console gets connection number 1 again, so the numbers do not grow from link to
    // link.
    const std::vector<HandlerEvent> expected = {event("onAccepted", 0, 0, 1), event("onConnected", 0, 1)};
    EXPECT_EQ(handler.connectionEvents(), expected);
}

TEST_F(Service, DisconnectCommandClosesTheConnectionOnALaterIdleCall) {
    LoopbackClient client;
    connectAndWait(client);
    struct Refused {
        const char* name;
    };
    // The command name must match exactly: a capital letter, a blank at the end, an empty name and
    // null are each refused and leave the connection alone.
    for (const Refused r :
         {Refused{"Disconnect"}, Refused{"disconnect "}, Refused{"close"}, Refused{""}, Refused{nullptr}}) {
        EXPECT_FALSE(handler.command(r.name, 1)) << (r.name != nullptr ? r.name : "(null)");
    }
    EXPECT_TRUE(client.staysOpen(pump, 30));
    EXPECT_EQ(handler.ended(), 0);

    EXPECT_TRUE(handler.command("disconnect", 1));
    // The command only asks for the close. No event comes from within the call, so a handler is
    // not called back while it is still in command().
    EXPECT_EQ(handler.ended(), 0) << "not at once";
    ASSERT_TRUE(pumpUntil([&] { return handler.ended() == 1; }));
    EXPECT_EQ(handler.connectionEvents().back(), event("onDisconnected", 0, 1));
    EXPECT_TRUE(client.waitPeerClosed(pump));
    EXPECT_FALSE(handler.command("disconnect", 1)) << "no connection 1 any more";
}

// Two sends queued before the same idle call, and whether their bytes reach the console.
struct JoinedSend {
    const char* name;
    uint8_t firstConnection;
    uint8_t secondConnection;
    bool arrives; // at connection 1, the console
};

// Test names carry the case name already; print only that.
inline std::ostream& operator<<(std::ostream& out, const JoinedSend& c) { return out << c.name; }

class ServiceSends : public ServiceFixture, public ::testing::WithParamInterface<JoinedSend> {};

// Both sends are joined into one run, and the connection of the last send decides for all of it.
// With 1 then 2, all five bytes go to connection 2, which does not exist, so the console gets
// nothing; with 2 then 1 it gets all five, in the order they were queued.
TEST_P(ServiceSends, RunsQueuedBeforeAnIdleCallGoJoinedToTheLastConnection) {
    LoopbackClient client;
    connectAndWait(client);
    const std::vector<uint8_t> a = {'A', 'A'};
    const std::vector<uint8_t> b = {'B', 'B', 'B'};
    ASSERT_TRUE(handler.send(a.data(), 2, GetParam().firstConnection));
    ASSERT_TRUE(handler.send(b.data(), 3, GetParam().secondConnection));
    if (GetParam().arrives) {
        ASSERT_TRUE(client.receiveAtLeast(5, pump));
        EXPECT_EQ(client.received(), (std::vector<uint8_t>{'A', 'A', 'B', 'B', 'B'}));
    } else {
        // Waits 100 ms for a single byte, as even a part of the run would be wrong here.
        EXPECT_FALSE(client.receiveAtLeast(1, pump, 100));
    }
}

// gtest builds the test names from these, so they must be unique and hold no blanks.
INSTANTIATE_TEST_SUITE_P(Cases, ServiceSends,
                         ::testing::Values(JoinedSend{"OneThenTwo", 1, 2, false}, JoinedSend{"TwoThenOne", 2, 1, true}),
                         [](const ::testing::TestParamInfo<JoinedSend>& p) { return std::string(p.param.name); });

// The frames that handlers queue before one idle call all leave in that
// call: the console gets every one of them although no later idle call
// reports the first send finished (a second frame waiting for that report
// would reach the console one host pass late).
struct OnePassFrames {
    const char* name;
    bool afterFinishedSend; // a send has gone out and been reported finished first
    bool oversizedBetween;  // a frame larger than the send ring sits between them
};

// Test names carry the case name already; print only that.
inline std::ostream& operator<<(std::ostream& out, const OnePassFrames& c) { return out << c.name; }

class ServiceOnePass : public ServiceFixture, public ::testing::WithParamInterface<OnePassFrames> {};

TEST_P(ServiceOnePass, FramesQueuedForOneIdleCallAllLeaveInIt) {
    LoopbackClient client;
    connectAndWait(client);
    // Covers a link that has already sent something, where the state left by the finished send
    // could hold back the next one. Waiting for onSent makes sure that it is over, and clearing
    // the received bytes keeps 'f' out of the comparison.
    if (GetParam().afterFinishedSend) {
        const uint8_t first = 'f';
        ASSERT_TRUE(handler.send(&first, 1, 1));
        ASSERT_TRUE(client.receiveAtLeast(1, pump));
        ASSERT_TRUE(pumpUntil([&] { return handler.count("onSent") == 1; }));
        client.clearReceived();
    }
    const std::vector<uint8_t> a = {0xF0, 0x7D, 0x10, 0x52, 0x26, 0x02, 0x20, 0x00, 0xF7};
    const std::vector<uint8_t> b = patternBytes(600, 5);
    const std::vector<uint8_t> c = {0xF0, 0x7D, 0x10, 0x52, 0x26, 0x02, 0x21, 0x03, 0xF7};
    // Queued between a and b, so that a drop is shown to cost neither the frame before it nor
    // those after it.
    const std::vector<uint8_t> oversized = patternBytes(20000, 9);
    ASSERT_TRUE(handler.send(a.data(), static_cast<uint32_t>(a.size()), 1));
    if (GetParam().oversizedBetween) {
        ASSERT_TRUE(handler.send(oversized.data(), static_cast<uint32_t>(oversized.size()), 1));
    }
    ASSERT_TRUE(handler.send(b.data(), static_cast<uint32_t>(b.size()), 1));
    ASSERT_TRUE(handler.send(c.data(), static_cast<uint32_t>(c.size()), 1));
    // 1 after a finished send, otherwise 0; the report for the frames below is counted from here.
    const int sentBefore = handler.count("onSent");
    // The only idle call until the bytes have been checked; pumping here would hide a frame that
    // leaves one call late.
    idle();

    // 9 + 600 + 9 = 618 bytes in queue order. The oversized frame is missing whole when there is
    // one.
    std::vector<uint8_t> expected = a;
    expected.insert(expected.end(), b.begin(), b.end());
    expected.insert(expected.end(), c.begin(), c.end());
    // An empty Pump: receiveAtLeast then only waits for the socket and makes no idle calls, so
    // whatever arrives left in the one call above.
    const Pump noIdleCalls;
    ASSERT_TRUE(client.receiveAtLeast(expected.size(), noIdleCalls, 2000))
        << "only " << client.received().size() << " of " << expected.size() << " bytes left in the idle call";
    EXPECT_EQ(client.received(), expected);
    EXPECT_EQ(service->droppedFrames(), GetParam().oversizedBetween ? 1u : 0u);
    EXPECT_EQ(service->droppedBytes(), GetParam().oversizedBetween ? oversized.size() : 0u);

    // One send carried them all: one finished send is reported for them.
    ASSERT_TRUE(pumpUntil([&] { return handler.count("onSent") == sentBefore + 1; }));
    // Keeps pumping for 50 ms, so that a second onSent or repeated bytes would show in the two
    // checks that follow.
    EXPECT_TRUE(client.staysOpen(pump, 50));
    EXPECT_EQ(handler.count("onSent"), sentBefore + 1);
    EXPECT_EQ(client.received(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ServiceOnePass,
                         ::testing::Values(OnePassFrames{"FirstOfTheLink", false, false},
                                           OnePassFrames{"AfterAFinishedSend", true, false},
                                           OnePassFrames{"AroundADroppedFrame", false, true}),
                         [](const ::testing::TestParamInfo<OnePassFrames>& p) { return std::string(p.param.name); });

TEST_F(Service, BytesQueuedWithoutAConsoleAreDropped) {
    const std::vector<uint8_t> early = {'e', 'a', 'r', 'l', 'y'};
    ASSERT_TRUE(handler.send(early.data(), 5, 1));
    // Takes the queue while there is no connection 1. The console that links later gets that
    // number and must not receive bytes meant for an earlier time.
    idle();
    LoopbackClient client;
    connectAndWait(client);
    const std::vector<uint8_t> late = {'l'};
    ASSERT_TRUE(handler.send(late.data(), 1, 1));
    ASSERT_TRUE(client.receiveAtLeast(1, pump));
    EXPECT_TRUE(client.staysOpen(pump, 30));
    // Compares everything received, so a single byte left over from the early send would fail the
    // test.
    EXPECT_EQ(client.received(), late);
}

// Null or a length of 0 is refused both at the handler and at the service, for sending as well as
// for delivering, and no event results.
TEST_F(Service, EmptySendsAreRefused) {
    const uint8_t byte = 1;
    EXPECT_FALSE(handler.send(nullptr, 1, 1));
    EXPECT_FALSE(handler.send(&byte, 0, 1));
    EXPECT_FALSE(service->send(nullptr, 1, 1));
    EXPECT_FALSE(service->send(&byte, 0, 1));
    EXPECT_FALSE(service->deliver(nullptr, 1, 0, 1));
    EXPECT_FALSE(service->deliver(&byte, 0, 0, 1));
    EXPECT_TRUE(handler.events.empty());
}

// A console that misbehaves; afterwards the service must serve the next one
// and hold nothing more than the listener.
struct Misbehaviour {
    const char* name;
    // A plain function pointer, so the lambdas below cannot capture anything and get the client,
    // the pump and the port as arguments.
    void (*act)(LoopbackClient&, const Pump&, uint16_t port);
};

// Test names carry the case name already; print only that.
inline std::ostream& operator<<(std::ostream& out, const Misbehaviour& c) { return out << c.name; }

class ServiceMisbehaviour : public ServiceFixture, public ::testing::WithParamInterface<Misbehaviour> {};

TEST_P(ServiceMisbehaviour, LeavesTheServiceServingTheNextConsole) {
    {
        // Lives in a block of its own, so that its socket is gone before the next console
        // connects.
        LoopbackClient bad;
        GetParam().act(bad, pump, port);
        // Settle: every connection that was accepted has ended, and stays so.
        const uint64_t settledFor = 200;
        // Start of the present quiet time, moved forward whenever something is still open. If the
        // last connection is seen open at 1000 ms, the wait ends at 1200 ms at the earliest. The
        // delay also covers a console that left before the service had accepted it: the counts are
        // then equal at 0 and look settled too early.
        uint64_t quietSince = platform::monotonicMs();
        ASSERT_TRUE(pumpUntil([&] {
            const bool quiet = handler.count("onAccepted") == handler.ended() && !connectionOpen();
            if (!quiet) {
                quietSince = platform::monotonicMs();
            }
            return platform::monotonicMs() - quietSince >= settledFor;
        }));
    }
    // Bytes from the bad console, such as its 1, 2, 3, would otherwise count towards the two
    // awaited below.
    handler.received.clear();
    const LayerUse idleUse = layerUse();
    EXPECT_EQ(idleUse.slots, 1) << "only the listener";
    EXPECT_EQ(idleUse.records, 1);
    // The mapper must have let go of the ended connection too, or entries would pile up with each
    // bad console.
    EXPECT_EQ(VCOM::VComSocketMapper::instance().count(), 1);

    LoopbackClient good;
    connectAndWait(good);
    // The events were not cleared and may still hold those of the bad console, so only the last
    // one is compared.
    EXPECT_EQ(handler.connectionEvents().back(), event("onConnected", 0, 1));
    ASSERT_TRUE(good.sendAll({'h', 'i'}, pump));
    ASSERT_TRUE(pumpUntil([&] { return handler.received.size() >= 2; }));
    const uint8_t reply = '!';
    ASSERT_TRUE(handler.send(&reply, 1, 1));
    ASSERT_TRUE(good.receiveAtLeast(1, pump));
    const LayerUse servingUse = layerUse();
    // The listener and the one console, the same use as if the bad console had never come.
    EXPECT_EQ(servingUse.slots, 2);
    EXPECT_EQ(servingUse.records, 2);
}

// A failed ASSERT_TRUE returns from this helper only: the failure is recorded, and the calling act
// carries on.
void connectOrFail(LoopbackClient& client, uint16_t port) { ASSERT_TRUE(client.connect(port)); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceMisbehaviour,
    ::testing::Values(
        Misbehaviour{"LeavesAtOnce", [](LoopbackClient& c, const Pump&, uint16_t port) {
                         // No idle call runs between connect and close, so the service first meets
                         // this connection when the console has already left.
                         connectOrFail(c, port);
                         c.close();
                     }},
        Misbehaviour{"ResetsAtOnce", [](LoopbackClient& c, const Pump&, uint16_t port) {
                         connectOrFail(c, port);
                         // Like the case before, but the connection is aborted instead of closed
                         // in order.
                         c.reset();
                     }},
        Misbehaviour{"ResetsWhileConnected",
                     [](LoopbackClient& c, const Pump& pump, uint16_t port) {
                         connectOrFail(c, port);
                         c.sendAll({1, 2, 3}, pump);
                         // The condition is never true, so this simply makes idle calls for 50 ms
                         // and lets the service accept the console and read its bytes. The false
                         // result is expected and ignored.
                         pumpUntil(pump, [] { return false; }, 50);
                         c.reset();
                     }},
        Misbehaviour{"HalfCloses",
                     [](LoopbackClient& c, const Pump& pump, uint16_t port) {
                         connectOrFail(c, port);
                         pumpUntil(pump, [] { return false; }, 30);
                         // Ends only the sending side, so the console could still receive. The
                         // service must take this as the end and close its own side, which the
                         // next line waits for.
                         c.shutdownSend();
                         c.waitPeerClosed(pump);
                     }},
        Misbehaviour{"SendsNothing",
                     [](LoopbackClient& c, const Pump& pump, uint16_t port) {
                         connectOrFail(c, port);
                         pumpUntil(pump, [] { return false; }, 100);
                         c.close();
                     }},
        Misbehaviour{"SendsHalfAFrameAndLeaves",
                     [](LoopbackClient& c, const Pump& pump, uint16_t port) {
                         connectOrFail(c, port);
                         // The first three bytes of a frame without its closing 0xF7. The next
                         // console's bytes must arrive without them.
                         c.sendAll({0xF0, 0x7D, 0x10}, pump);
                         c.close();
                     }}),
    [](const ::testing::TestParamInfo<Misbehaviour>& p) { return std::string(p.param.name); });
// clang-format on

} // namespace
} // namespace Quillet::testing_support::service_tests
