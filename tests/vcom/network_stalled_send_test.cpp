// A send that waits because the peer does not read, and what the peer does
// meanwhile: urgent data must not keep the worker busy, a reset must end
// the send.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/threads.h"
#include "tests/vcom/network_fixture.h"

namespace Quillet::testing_support::vcom_tests {

using namespace Quillet::VCOM;

namespace {

constexpr uint32_t kWatchMs = 200;
// The worker sleeps while nothing it waits for is ready, so it makes well
// under one pass per millisecond; a spinning worker makes hundreds
// natively, and still several under Wine, where each call is slow.
constexpr uint64_t kMostPassesPerMs = 3;

class NetworkStalledSend : public NetworkLayerTest {
protected:
    // A connection whose peer reads nothing and a send on it that cannot go
    // out; with or without a receive waiting (the socket objects keep one,
    // except while received bytes wait for room in their ring).
    void stallSend(LoopbackClient& client, bool receiveWaiting) {
        connection_ = acceptConnection(client, nullptr, 4096);
        ASSERT_GE(connection_, 0);
        if (receiveWaiting) {
            ASSERT_EQ(vswsReceive(connection_, receiveBuffer(connection_)), DRV_PENDING);
        }
        filler_ = fillSendBuffer(connection_);
        ASSERT_GT(filler_, 0u);
        ASSERT_EQ(vswsSend(connection_, bytes_.data(), static_cast<uint32_t>(bytes_.size())), DRV_PENDING);
        ASSERT_EQ(recordCopy(connection_).sendState, SendState::Sending);
    }
    void urgentDataWhileStalled(LoopbackClient& client, bool receiveWaiting);
    // Passes of the worker's loop while the test sleeps for ms.
    static uint64_t passesDuring(uint32_t ms) {
        const uint64_t before = vswsLoopPasses();
        platform::sleepMs(ms);
        return vswsLoopPasses() - before;
    }

    int32_t connection_ = -1;
    uint32_t filler_ = 0;
    std::vector<uint8_t> bytes_ = std::vector<uint8_t>(50000, 0x5A);
};

TEST_F(NetworkStalledSend, UrgentDataFromThePeerDoesNotKeepTheWorkerBusy) {
    for (const bool receiveWaiting : {false, true}) {
        SCOPED_TRACE(receiveWaiting ? "receive waiting" : "no receive waiting");
        LoopbackClient client;
        urgentDataWhileStalled(client, receiveWaiting);
        if (connection_ >= 0) {
            EXPECT_EQ(vswsClose(connection_), DRV_SUCCESS);
        }
        CompletionLog::clear();
    }
}

void NetworkStalledSend::urgentDataWhileStalled(LoopbackClient& client, bool receiveWaiting) {
    stallSend(client, receiveWaiting);
    const uint64_t quiet = passesDuring(kWatchMs);
    ASSERT_EQ(platform::sockSendUrgent(client.handle(), '!'), 1);
    const uint64_t urgent = passesDuring(kWatchMs);
    const std::string which = receiveWaiting ? "_receive_waiting" : "";
    RecordProperty("passes_before_urgent" + which, static_cast<int>(quiet));
    RecordProperty("passes_with_urgent" + which, static_cast<int>(urgent));
    EXPECT_LE(urgent, kWatchMs * kMostPassesPerMs) << "before the urgent byte: " << quiet;
    EXPECT_EQ(recordCopy(connection_).sendState, SendState::Sending);

    // Once the peer reads, the send goes out whole.
    std::vector<uint8_t> got;
    ASSERT_TRUE(client.receiveExactly(filler_ + static_cast<uint32_t>(bytes_.size()), &got, 20000));
    const auto sent = CompletionLog::next(connection_, kEventSendFinished);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->value, static_cast<int32_t>(bytes_.size()));
}

TEST_F(NetworkStalledSend, PeerResetEndsTheSendWithAnError) {
    LoopbackClient client;
    stallSend(client, false);
    ASSERT_EQ(platform::sockSetLingerReset(client.handle()), 0);
    client.close();
    const auto sent = CompletionLog::next(connection_, kEventSendFinished);
    ASSERT_TRUE(sent.has_value());
    EXPECT_LT(sent->value, 0);
    EXPECT_LE(passesDuring(kWatchMs), kWatchMs * kMostPassesPerMs);
}

} // namespace
} // namespace Quillet::testing_support::vcom_tests
