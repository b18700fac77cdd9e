// Starting again: a host may terminate the connection service and create it
// again in the same process, so the layer must serve connections after
// vswsStop, vsExit, vsInit and vswsStart, any number of times.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "tests/vcom/network_fixture.h"
#include "vcom/socket_primitives.h"
#include "vcom/vs_system.h"

namespace Quillet::testing_support::vcom_tests {

using namespace Quillet::VCOM;

namespace {

// Opens a listener, accepts one connection, moves bytes both ways and closes
// everything again.
void serveOneConnection(int cycle) {
    SCOPED_TRACE(cycle);
    CompletionLog::clear();
    uint16_t port = 0;
    const int32_t listener = openLoopbackListener(&port);
    ASSERT_GE(listener, 0);
    SocketAddressRecord peer;
    ASSERT_EQ(vswsAccept(listener, &peer), DRV_PENDING);
    LoopbackClient client;
    ASSERT_TRUE(client.connect(port));
    const auto accepted = CompletionLog::next(listener, kEventAcceptFinished);
    ASSERT_TRUE(accepted.has_value());
    const int32_t connection = accepted->value;
    ASSERT_GE(connection, 0);

    static uint8_t buffer[kReceiveLength];
    ASSERT_EQ(vswsReceive(connection, buffer), DRV_PENDING);
    ASSERT_TRUE(client.sendAll("cycle", 5));
    const auto received = CompletionLog::next(connection, kEventReceiveFinished);
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(received->value, 5);
    EXPECT_EQ(std::memcmp(buffer, "cycle", 5), 0);

    static const uint8_t reply[] = {'o', 'k'};
    ASSERT_EQ(vswsSend(connection, reply, 2), DRV_PENDING);
    std::vector<uint8_t> got;
    EXPECT_TRUE(client.receiveExactly(2, &got));
    const auto sent = CompletionLog::next(connection, kEventSendFinished);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->value, 2);

    EXPECT_EQ(vswsClose(connection), DRV_SUCCESS);
    EXPECT_EQ(vswsClose(listener), DRV_SUCCESS);
    EXPECT_EQ(slotsInUse(), 0);
}

TEST(NetworkRestart, ServesAgainAfterStopExitInitAndStartSeveralTimes) {
    for (int cycle = 0; cycle < 5; ++cycle) {
        startLayer();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        EXPECT_EQ(vswsWorkerThread(), kVsThreadLast);
        serveOneConnection(cycle);
        // The layer's semaphores and its worker were made anew in the new tables.
        VsSemaphoreInfo info{};
        ASSERT_TRUE(vsSemaphoreInfo(100, &info));
        EXPECT_STREQ(info.name, "VSWSIF");
        ASSERT_TRUE(vsSemaphoreInfo(99, &info));
        EXPECT_STREQ(info.name, "VSWSINT");
        stopLayer();
        EXPECT_EQ(vswsWorkerThread(), 0);
        EXPECT_EQ(platform::detachedThreadsRunning(), 0u);
    }
}

TEST(NetworkRestart, StopAndStartWithoutExitNeitherLeaksThreadsNorSemaphores) {
    ASSERT_EQ(platform::socketsStartup(), 0);
    ASSERT_EQ(vsInit(), VS_OK);
    for (int cycle = 0; cycle < 30; ++cycle) { // more cycles than the thread table has entries
        ASSERT_EQ(vswsStart(), DRV_SUCCESS) << cycle;
        EXPECT_EQ(vswsWorkerThread(), kVsThreadLast) << cycle;
        serveOneConnection(cycle);
        ASSERT_EQ(vswsStop(), DRV_SUCCESS);
    }
    VsSemaphoreInfo info{};
    EXPECT_FALSE(vsSemaphoreInfo(98, &info)); // still only VSWSIF and VSWSINT
    VsThreadInfo thread{};
    EXPECT_FALSE(vsThreadInfo(kVsThreadLast, &thread));
    EXPECT_EQ(vsExit(), VS_OK);
    platform::socketsCleanup();
}

TEST(NetworkRestart, SecondStartStartsNothing) {
    startLayer();
    const uint16_t worker = vswsWorkerThread();
    EXPECT_EQ(vswsStart(), DRV_SUCCESS);
    EXPECT_EQ(vswsWorkerThread(), worker);
    VsThreadInfo info{};
    EXPECT_FALSE(vsThreadInfo(worker - 1, &info)); // no second worker
    ASSERT_TRUE(vsThreadInfo(worker, &info));
    EXPECT_STREQ(info.name, "VSSOCK");
    EXPECT_EQ(info.priority, 12);
    EXPECT_EQ(info.stackSize, 4096);
    stopLayer();
}

TEST(NetworkRestart, StopClosesWhatIsStillOpenWithoutCallbacks) {
    startLayer();
    uint16_t port = 0;
    const int32_t listener = openLoopbackListener(&port);
    ASSERT_GE(listener, 0);
    SocketAddressRecord peer;
    ASSERT_EQ(vswsAccept(listener, &peer), DRV_PENDING);
    LoopbackClient client;
    ASSERT_TRUE(client.connect(port));
    const auto accepted = CompletionLog::next(listener, kEventAcceptFinished);
    ASSERT_TRUE(accepted.has_value());
    static uint8_t buffer[kReceiveLength];
    ASSERT_EQ(vswsReceive(accepted->value, buffer), DRV_PENDING);

    EXPECT_EQ(vswsStop(), DRV_SUCCESS);
    EXPECT_TRUE(client.waitPeerClosed());
    EXPECT_EQ(CompletionLog::all().size(), 1u); // only the accept
    int inUse = 0;
    for (int32_t i = 0; i < kSocketSlotCount; ++i) {
        inUse += socketSlots()[i].inUse;
    }
    EXPECT_EQ(inUse, 0);
    EXPECT_EQ(vswsClose(accepted->value), DRV_WRONG_STATE);

    // Started again, the port is free for a new listener.
    ASSERT_EQ(vswsStart(), DRV_SUCCESS);
    EXPECT_EQ(recordsOpen(), 0);
    serveOneConnection(0);
    stopLayer();
}

TEST(NetworkRestart, ExitWithoutStopEndsTheWorkerAndItsSockets) {
    startLayer();
    uint16_t port = 0;
    const int32_t listener = openLoopbackListener(&port);
    ASSERT_GE(listener, 0);
    SocketAddressRecord peer;
    ASSERT_EQ(vswsAccept(listener, &peer), DRV_PENDING);
    LoopbackClient client;
    ASSERT_TRUE(client.connect(port));
    ASSERT_TRUE(CompletionLog::next(listener, kEventAcceptFinished).has_value());

    const uint64_t before = platform::monotonicMs();
    EXPECT_EQ(vsExit(), VS_OK);
    EXPECT_LT(platform::monotonicMs() - before, 1000u); // the worker heard its stop request
    EXPECT_EQ(vswsState(), kLayerStopped);
    EXPECT_EQ(platform::detachedThreadsRunning(), 0u);
    EXPECT_TRUE(client.waitPeerClosed());
    EXPECT_EQ(vswsStop(), DRV_SUCCESS);

    ASSERT_EQ(vsInit(), VS_OK);
    ASSERT_EQ(vswsStart(), DRV_SUCCESS);
    serveOneConnection(0);
    stopLayer();
}

// A holder of the internal lock whose tables are set up anew meanwhile gives
// back only what it took: nothing to the lock made in the new tables, which
// another holder has.
TEST(NetworkRestart, InternalLockHeldAcrossExitAndInitGivesBackOnlyWhatItTook) {
    ASSERT_EQ(vsInit(), VS_OK);
    std::optional<InternalLockGuard> old;
    old.emplace();
    ASSERT_NE(vsSemaphoreNumber(networkLayer().internalLock), 0);
    ASSERT_EQ(vsExit(), VS_OK);
    ASSERT_EQ(vsInit(), VS_OK);
    {
        const InternalLockGuard current; // makes "VSWSINT" anew and holds it
        const uint16_t number = vsSemaphoreNumber(networkLayer().internalLock);
        ASSERT_NE(number, 0);
        old.reset();
        VsSemaphoreInfo info{};
        ASSERT_TRUE(vsSemaphoreInfo(number, &info));
        EXPECT_EQ(info.count, 0) << "the old holder gave a count to the lock that another holds";
    }
    VsSemaphoreInfo info{};
    ASSERT_TRUE(vsSemaphoreInfo(vsSemaphoreNumber(networkLayer().internalLock), &info));
    EXPECT_EQ(info.count, 1);
    EXPECT_EQ(vsExit(), VS_OK);
}

} // namespace
} // namespace Quillet::testing_support::vcom_tests
