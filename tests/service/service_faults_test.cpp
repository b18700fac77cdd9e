// The connection service under a host that behaves as real hosts may: a
// handler that lets the host run the idle loop again while it handles bytes,
// a service released without initialize, and a console that stops reading
// until the connection's send ring is full.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/service/service_test_support.h"
#include "vcom/objects/vcom_abstract_socket.h"

namespace Quillet::testing_support::service_tests {
namespace {

class ServiceUnderStrictHost : public ServiceFixture {};

TEST_F(ServiceUnderStrictHost, NestedIdleWhileHandlingBytesDeliversEachByteOnceInOrder) {
    LoopbackClient client;
    connectAndWait(client);

    // While "abc" is being handled, "d" arrives and the host runs its idle
    // loop until the service has delivered it.
    handler.whileFirstDelivery = [&] {
        ASSERT_TRUE(client.sendAll({'d'}, Pump()));
        EXPECT_TRUE(pumpUntil([&] { return handler.received.size() >= 4; }, 2000));
    };
    ASSERT_TRUE(client.sendAll({'a', 'b', 'c'}, pump));
    ASSERT_TRUE(pumpUntil([&] { return handler.count("onReceiveData") >= 2; }));
    ASSERT_TRUE(client.sendAll({'e'}, pump));
    ASSERT_TRUE(pumpUntil([&] { return handler.received.size() >= 5; }));
    for (int i = 0; i < 20; ++i) {
        idle();
    }
    EXPECT_EQ(std::string(handler.received.begin(), handler.received.end()), "abcde");
    EXPECT_EQ(handler.changedUnderHandler, 0);
}

TEST(ServiceLifetime, ReleaseWithoutInitializeDetachesItsHandlers) {
    VComPlus_Qel* service = createService();
    ASSERT_NE(service, nullptr);
    RecordingHandler first;
    RecordingHandler second;
    ASSERT_TRUE(attachToConnectionService(&first));
    ASSERT_TRUE(attachToConnectionService(&second));
    ASSERT_EQ(second.service, service);
    EXPECT_EQ(service->release(), 0u);
    EXPECT_EQ(VComPlus_Qel::instance, nullptr);
    for (const RecordingHandler* h : {&first, &second}) {
        EXPECT_EQ(h->service, nullptr);
        EXPECT_EQ(h->handlerIndex, -1);
    }
    EXPECT_FALSE(first.send(reinterpret_cast<const uint8_t*>("x"), 1, 1));
}

// Frame k: F0, k in two 7-bit bytes, filler bytes that depend on k, F7.
std::vector<uint8_t> numberedFrame(uint32_t k, size_t length) {
    std::vector<uint8_t> frame(length);
    frame[0] = 0xF0;
    frame[1] = static_cast<uint8_t>((k >> 7) & 0x7F);
    frame[2] = static_cast<uint8_t>(k & 0x7F);
    for (size_t i = 3; i + 1 < length; ++i) {
        frame[i] = static_cast<uint8_t>((k + i) % 113);
    }
    frame.back() = 0xF7;
    return frame;
}

TEST_F(ServiceUnderStrictHost, FullSendRingDropsOnlyWholeFramesAndCountsThem) {
    LoopbackClient client;
    connectAndWait(client);

    // The console reads nothing until its window has closed and the send
    // ring has been close to full for a few idle calls; three frames of
    // 6000 bytes each idle call fill the 15000-byte ring.
    constexpr size_t kFrameLength = 6000;
    constexpr uint32_t kMostFrames = 12000;
    uint32_t sent = 0;
    int fullRounds = 0;
    while (fullRounds < 5 && sent < kMostFrames) {
        for (int i = 0; i < 3; ++i, ++sent) {
            const std::vector<uint8_t> frame = numberedFrame(sent, kFrameLength);
            ASSERT_TRUE(handler.send(frame.data(), static_cast<uint32_t>(frame.size()), 1));
        }
        idle();
        VCOM::IVCom* connection = service->serverSocket()->getConnection(1);
        ASSERT_NE(connection, nullptr);
        fullRounds += connection->getSendSpace() < kFrameLength ? 1 : 0;
    }
    ASSERT_EQ(fullRounds, 5) << "the console's window never closed";

    // Now it reads everything: every frame that came is whole, in order,
    // and what came and what was dropped add up to what was sent.
    size_t lastSize = 0;
    uint64_t quietSince = platform::monotonicMs();
    ASSERT_TRUE(pumpUntil(
        [&] {
            client.drain();
            if (client.received().size() != lastSize) {
                lastSize = client.received().size();
                quietSince = platform::monotonicMs();
            }
            VCOM::IVCom* connection = service->serverSocket()->getConnection(1);
            return connection != nullptr && connection->getSendSpace() >= VCOM::kSocketRingSize &&
                   platform::monotonicMs() - quietSince > 200;
        },
        20000));
    const std::vector<uint8_t>& bytes = client.received();
    ASSERT_EQ(bytes.size() % kFrameLength, 0u) << "a cut frame";
    uint32_t previous = 0;
    bool first = true;
    for (size_t at = 0; at < bytes.size(); at += kFrameLength) {
        const uint32_t k = (static_cast<uint32_t>(bytes[at + 1]) << 7) | bytes[at + 2];
        ASSERT_EQ(std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                       bytes.begin() + static_cast<std::ptrdiff_t>(at + kFrameLength)),
                  numberedFrame(k, kFrameLength))
            << "frame at byte " << at;
        EXPECT_TRUE(first || k > previous) << "frame " << k << " after " << previous;
        previous = k;
        first = false;
    }
    EXPECT_GT(service->droppedFrames(), 0u);
    EXPECT_EQ(bytes.size() / kFrameLength + service->droppedFrames(), sent);
    EXPECT_EQ(service->droppedBytes(), service->droppedFrames() * kFrameLength);

    // The link goes on afterwards.
    client.clearReceived();
    const std::vector<uint8_t> after = numberedFrame(9, 20);
    ASSERT_TRUE(handler.send(after.data(), static_cast<uint32_t>(after.size()), 1));
    ASSERT_TRUE(client.receiveAtLeast(after.size(), pump));
    EXPECT_EQ(client.received(), after);

    // The count is in the service's trace at its end.
    ::testing::internal::CaptureStdout();
    service->terminate();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    const std::string line = "VComPlus_Qel - " + std::to_string(service->droppedFrames()) + " frames (" +
                             std::to_string(service->droppedBytes()) +
                             " bytes) not sent: no room in the console's send ring, or no console connected\n";
    EXPECT_NE(printed.find(line), std::string::npos) << printed;
}

} // namespace
} // namespace Quillet::testing_support::service_tests
