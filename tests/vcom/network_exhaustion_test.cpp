// Exhaustion: with every socket slot or every record taken, a new
// connection is closed at once and reported, and the worker and the listener
// go on serving the next one.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "tests/vcom/network_fixture.h"
#include "vcom/socket_primitives.h"

namespace Quillet::testing_support::vcom_tests {

using namespace Quillet::VCOM;

namespace {

class NetworkExhaustion : public NetworkLayerTest {
protected:
    // Proves that a connection is served: bytes go both ways.
    void expectServed(LoopbackClient& client, int32_t connection) {
        ASSERT_GE(connection, 0);
        uint8_t* buffer = receiveBuffer(connection);
        EXPECT_EQ(vswsReceive(connection, buffer), DRV_PENDING);
        ASSERT_TRUE(client.sendAll("ping", 4));
        const auto received = CompletionLog::next(connection, kEventReceiveFinished);
        ASSERT_TRUE(received.has_value());
        EXPECT_EQ(received->value, 4);
        static const uint8_t pong[] = {'p', 'o', 'n', 'g'};
        EXPECT_EQ(vswsSend(connection, pong, 4), DRV_PENDING);
        std::vector<uint8_t> got;
        EXPECT_TRUE(client.receiveExactly(4, &got));
        EXPECT_TRUE(CompletionLog::next(connection, kEventSendFinished).has_value());
    }

    // Marks every free record as being opened; returns them.
    std::vector<int32_t> occupyFreeRecords() {
        InternalLockGuard lock;
        std::vector<int32_t> taken;
        for (int32_t i = 0; i < kRecordCount; ++i) {
            if (networkLayer().records[i].state == RecordState::Free) {
                networkLayer().records[i].state = RecordState::Opening;
                taken.push_back(i);
            }
        }
        return taken;
    }
    void releaseRecords(const std::vector<int32_t>& taken) {
        InternalLockGuard lock;
        for (int32_t i : taken) {
            networkLayer().records[i].state = RecordState::Free;
        }
    }
};

TEST_F(NetworkExhaustion, AllSocketSlotsTakenClosesTheNewConnectionAndReportsNoResource) {
    std::vector<std::unique_ptr<LoopbackClient>> clients;
    std::vector<int32_t> connections;
    for (int i = 0; i < kSocketSlotCount - 1; ++i) { // the listener has the first slot
        clients.push_back(std::make_unique<LoopbackClient>());
        const int32_t connection = acceptConnection(*clients.back());
        ASSERT_GE(connection, 0) << "connection " << i;
        connections.push_back(connection);
    }
    ASSERT_EQ(slotsInUse(), kSocketSlotCount);

    LoopbackClient refused;
    EXPECT_EQ(acceptConnection(refused), DRV_NO_RESOURCE);
    EXPECT_TRUE(refused.waitPeerClosed());
    EXPECT_EQ(slotsInUse(), kSocketSlotCount);
    EXPECT_EQ(recordCopy(listener_).connectionCount, kSocketSlotCount - 1);

    // One connection goes; the next one is accepted and served.
    EXPECT_EQ(vswsClose(connections.front()), DRV_SUCCESS);
    LoopbackClient next;
    expectServed(next, acceptConnection(next));
    // The connections accepted before are undisturbed.
    expectServed(*clients.back(), connections.back());
}

TEST_F(NetworkExhaustion, AllRecordsTakenClosesTheNewConnectionAndReportsNoResource) {
    const std::vector<int32_t> taken = occupyFreeRecords();
    ASSERT_EQ(taken.size(), static_cast<size_t>(kRecordCount - 1));
    LoopbackClient refused;
    EXPECT_EQ(acceptConnection(refused), DRV_NO_RESOURCE);
    EXPECT_TRUE(refused.waitPeerClosed());
    EXPECT_EQ(slotsInUse(), 1); // the accepted socket's slot was given back
    EXPECT_EQ(recordCopy(listener_).connectionCount, 0);
    releaseRecords(taken);

    LoopbackClient next;
    expectServed(next, acceptConnection(next));
}

TEST_F(NetworkExhaustion, OpenWithoutAFreeRecordOrSlotIsRefusedAndTakesNothing) {
    uint16_t port = 0;
    const std::vector<int32_t> taken = occupyFreeRecords();
    EXPECT_EQ(openLoopbackListener(&port), DRV_NO_RESOURCE);
    releaseRecords(taken);

    std::vector<int32_t> slots;
    {
        InternalLockGuard lock;
        for (int32_t slot = takeSocketSlot(); slot >= 0; slot = takeSocketSlot()) {
            slots.push_back(slot);
        }
    }
    EXPECT_EQ(openLoopbackListener(&port), DRV_NO_RESOURCE);
    EXPECT_EQ(recordsOpen(), 1);
    {
        InternalLockGuard lock;
        for (int32_t slot : slots) {
            freeSocketSlot(slot);
        }
    }
    EXPECT_EQ(slotsInUse(), 1);
}

} // namespace
} // namespace Quillet::testing_support::vcom_tests
