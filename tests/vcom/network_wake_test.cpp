// The worker sleeps until a socket it waits on is ready or a request wakes
// it. A request made just before the worker waits must wake it at once,
// many requests in a row must not wake it more than once, a stop must end
// the wait at once, and a wake channel that fails is made anew.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "platform/sockets.h"
#include "platform/threads.h"
#include "tests/vcom/network_fixture.h"
#include "vcom/vs_system.h"

namespace Quillet::testing_support::vcom_tests {

using namespace Quillet::VCOM;

namespace {

// "At once": far below the seconds that the worker sleeps at most when no
// signal reaches it, and above what a loaded machine takes for a pass.
constexpr uint32_t kAtOnceMs = 250;
constexpr uint32_t kHoldLimitMs = 5000;

// Holds the worker once, just before its wait, until the test lets it go.
std::atomic<int> gGapStage{0}; // 0 armed, 1 worker held, 2 let go

void holdInTheGap() {
    int armed = 0;
    if (!gGapStage.compare_exchange_strong(armed, 1)) {
        return;
    }
    const uint64_t until = platform::monotonicMs() + kHoldLimitMs;
    while (gGapStage.load() != 2 && platform::monotonicMs() < until) {
        platform::sleepMs(1);
    }
}

bool waitForStage(int stage) {
    const uint64_t until = platform::monotonicMs() + kHoldLimitMs;
    while (gGapStage.load() != stage) {
        if (platform::monotonicMs() >= until) {
            return false;
        }
        platform::sleepMs(1);
    }
    return true;
}

class NetworkWake : public NetworkLayerTest {
protected:
    // Runs request on this thread while the worker is held after building
    // its sets and before its wait, then lets the worker wait.
    void inTheGap(const std::function<void()>& request) {
        // A signal of an earlier request still on its way would end the
        // wait after the gap at once, whatever the request did: the worker
        // first sleeps with nothing on its way, so that the pass the wake-up
        // below starts is the one held in the gap.
        ASSERT_TRUE(waitForQuietWorker()) << "the worker never went to sleep";
        gGapStage.store(0);
        networkLayer().beforeWaitHook.store(holdInTheGap);
        wakeWorker(); // the sleeping worker makes a pass and stops in the gap
        ASSERT_TRUE(waitForStage(1)) << "the worker never reached its wait";
        request();
        networkLayer().beforeWaitHook.store(nullptr);
        gGapStage.store(2);
    }
    // Waits until the worker has made no pass for a while and no signal is
    // on its way to it; false after kHoldLimitMs.
    static bool waitForQuietWorker() {
        const uint64_t until = platform::monotonicMs() + kHoldLimitMs;
        uint64_t passes = vswsLoopPasses();
        while (platform::monotonicMs() < until) {
            platform::sleepMs(20);
            const uint64_t now = vswsLoopPasses();
            if (now == passes && !networkLayer().wakePending.load()) {
                return true;
            }
            passes = now;
        }
        return false;
    }
    // Passes of the worker's loop while the test sleeps for ms.
    static uint64_t passesDuring(uint32_t ms) {
        const uint64_t before = vswsLoopPasses();
        platform::sleepMs(ms);
        return vswsLoopPasses() - before;
    }
};

TEST_F(NetworkWake, RequestMadeJustBeforeTheWorkerWaitsCompletesAtOnce) {
    struct Case {
        const char* name;
        int32_t type; // the completion waited for
        // Sets up what the request needs (without making it), then returns
        // the handle whose completion is waited for.
        std::function<int32_t(LoopbackClient&, int32_t connection)> prepare;
        std::function<void(int32_t handle)> request;
    };
    static uint8_t buffer[kReceiveLength];
    static const uint8_t bytes[] = {'w', 'a', 'k', 'e'};
    static SocketAddressRecord peer;
    std::optional<LoopbackClient> second;
    const Case cases[] = {
        {"receive of bytes already there", kEventReceiveFinished,
         [](LoopbackClient& client, int32_t connection) {
             EXPECT_TRUE(client.sendAll("now", 3));
             platform::sleepMs(20); // the bytes have arrived
             return connection;
         },
         [](int32_t handle) { EXPECT_EQ(vswsReceive(handle, buffer), DRV_PENDING); }},
        {"send that goes out whole at once", kEventSendFinished,
         [](LoopbackClient&, int32_t connection) { return connection; },
         [](int32_t handle) { EXPECT_EQ(vswsSend(handle, bytes, sizeof bytes), DRV_PENDING); }},
        {"accept of a connection already waiting", kEventAcceptFinished,
         [this, &second](LoopbackClient&, int32_t) {
             second.emplace();
             EXPECT_TRUE(second->connect(port_));
             platform::sleepMs(20);
             return listener_;
         },
         [](int32_t handle) { EXPECT_EQ(vswsAccept(handle, &peer), DRV_PENDING); }},
    };
    LoopbackClient client;
    const int32_t connection = acceptConnection(client);
    ASSERT_GE(connection, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t handle = c.prepare(client, connection);
        uint64_t madeAt = 0;
        inTheGap([&] {
            madeAt = platform::monotonicMs();
            c.request(handle);
        });
        ASSERT_FALSE(HasFatalFailure());
        const auto done = CompletionLog::next(handle, c.type, kHoldLimitMs);
        ASSERT_TRUE(done.has_value());
        EXPECT_LT(platform::monotonicMs() - madeAt, uint64_t{kAtOnceMs}) << "the wake-up was lost";
        if (c.type == kEventAcceptFinished && done->value >= 0) {
            EXPECT_EQ(vswsClose(done->value), DRV_SUCCESS);
        }
    }
}

TEST_F(NetworkWake, ManyRequestsBeforeTheWorkerLooksWakeItOnce) {
    uint64_t signals = 0;
    inTheGap([&] {
        signals = vswsWakeSignals();
        for (int i = 0; i < 1000; ++i) {
            wakeWorker();
        }
        EXPECT_EQ(vswsWakeSignals() - signals, 1u);
    });
    // One wake-up for them all: a pass or two, then sleep again.
    EXPECT_LE(passesDuring(200), 3u);
}

// A send whose bytes all went out in the request needs no wait of the
// worker's for the socket to become writable: the pass that the request
// wakes reports it, and the worker's next wait is its sleep.
TEST_F(NetworkWake, SendThatGoesOutWholeIsReportedWithoutAWaitOfItsOwn) {
    LoopbackClient client;
    const int32_t connection = acceptConnection(client);
    ASSERT_GE(connection, 0);
    static const uint8_t bytes[] = {'o', 'n', 'e'};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        platform::sleepMs(20); // the worker sleeps
        const uint64_t waits = vswsSocketWaits();
        ASSERT_EQ(vswsSend(connection, bytes, sizeof bytes), DRV_PENDING);
        const auto done = CompletionLog::next(connection, kEventSendFinished, kHoldLimitMs);
        ASSERT_TRUE(done.has_value());
        EXPECT_EQ(done->value, static_cast<int32_t>(sizeof bytes));
        platform::sleepMs(20);
        EXPECT_EQ(vswsSocketWaits() - waits, 1u);
        std::vector<uint8_t> got;
        ASSERT_TRUE(client.receiveExactly(sizeof bytes, &got));
    }
}

TEST_F(NetworkWake, WorkerSleepsWhileNothingIsReady) {
    LoopbackClient client;
    const int32_t connection = acceptConnection(client);
    ASSERT_GE(connection, 0);
    SocketAddressRecord peer;
    ASSERT_EQ(vswsAccept(listener_, &peer), DRV_PENDING);
    ASSERT_EQ(vswsReceive(connection, receiveBuffer(connection)), DRV_PENDING);
    platform::sleepMs(20);
    const uint64_t passes = passesDuring(300);
    RecordProperty("passes_in_300_ms", static_cast<int>(passes));
    EXPECT_LE(passes, 1u);
    // Still served at once.
    const uint64_t sentAt = platform::monotonicMs();
    ASSERT_TRUE(client.sendAll("x", 1));
    ASSERT_TRUE(CompletionLog::next(connection, kEventReceiveFinished).has_value());
    EXPECT_LT(platform::monotonicMs() - sentAt, uint64_t{kAtOnceMs});
}

TEST_F(NetworkWake, ChannelWhoseSignalFailsIsMadeAnew) {
    LoopbackClient client;
    const int32_t connection = acceptConnection(client);
    ASSERT_GE(connection, 0);
    ASSERT_EQ(vswsReceive(connection, receiveBuffer(connection)), DRV_PENDING);
    static const uint8_t bytes[] = {'a', 'b'};
    // The published end goes bad under the worker, as a channel whose
    // signal fails: the send is not seen while the worker sleeps.
    inTheGap([&] {
        networkLayer().wakeWriteEnd.store(platform::kInvalidSocket);
        EXPECT_EQ(vswsSend(connection, bytes, sizeof bytes), DRV_PENDING);
    });
    ASSERT_FALSE(HasFatalFailure());
    platform::sleepMs(50);
    EXPECT_EQ(CompletionLog::count(connection, kEventSendFinished), 0);
    // The next wake-up, here a socket's, makes the channel anew and finds
    // the send.
    const uint64_t sentAt = platform::monotonicMs();
    ASSERT_TRUE(client.sendAll("x", 1));
    ASSERT_TRUE(CompletionLog::next(connection, kEventReceiveFinished).has_value());
    ASSERT_TRUE(CompletionLog::next(connection, kEventSendFinished).has_value());
    EXPECT_LT(platform::monotonicMs() - sentAt, uint64_t{kAtOnceMs});
    std::vector<uint8_t> got;
    ASSERT_TRUE(client.receiveExactly(2, &got));
    // Made anew, the channel wakes the worker at once again.
    platform::sleepMs(20);
    const uint64_t signals = vswsWakeSignals();
    const uint64_t madeAt = platform::monotonicMs();
    ASSERT_EQ(vswsSend(connection, bytes, sizeof bytes), DRV_PENDING);
    ASSERT_TRUE(CompletionLog::next(connection, kEventSendFinished).has_value());
    EXPECT_LT(platform::monotonicMs() - madeAt, uint64_t{kAtOnceMs});
    EXPECT_GT(vswsWakeSignals(), signals);
}

// A stop, through the layer or through the thread table, ends the worker's
// sleep at once.
TEST(NetworkWakeStop, StopAndExitEndTheWaitAtOnce) {
    for (const bool throughTable : {false, true}) {
        SCOPED_TRACE(throughTable ? "vsExit without vswsStop" : "vswsStop");
        startLayer();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        uint16_t port = 0;
        const int32_t listener = openLoopbackListener(&port);
        ASSERT_GE(listener, 0);
        SocketAddressRecord peer;
        ASSERT_EQ(vswsAccept(listener, &peer), DRV_PENDING);
        platform::sleepMs(50); // asleep by now
        const uint64_t before = platform::monotonicMs();
        if (throughTable) {
            EXPECT_EQ(vsExit(), VS_OK);
            EXPECT_EQ(vswsStop(), DRV_SUCCESS);
        } else {
            EXPECT_EQ(vswsStop(), DRV_SUCCESS);
            EXPECT_EQ(vsExit(), VS_OK);
        }
        EXPECT_LT(platform::monotonicMs() - before, uint64_t{kAtOnceMs});
        EXPECT_EQ(vswsState(), kLayerStopped);
        platform::socketsCleanup();
    }
}

} // namespace
} // namespace Quillet::testing_support::vcom_tests
