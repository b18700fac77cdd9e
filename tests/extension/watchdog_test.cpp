// The link watchdog: a console that stops saying hello is dropped after
// 10 s; a later hello links it again.
#include <gtest/gtest.h>

#include "tests/extension/extension_fixture.h"

namespace Quillet::testing_support::extension_tests {
namespace {

class Watchdog : public ExtensionTest {};

TEST_F(Watchdog, ASilentConsoleIsClosedAfterTenSecondsAndAHelloLinksAgain) {
    startHost();
    linkConsole();
    advance(KX_Qel::kWatchdogMs - 10);
    EXPECT_TRUE(extension->watchdog().connected);
    EXPECT_TRUE(console.staysOpen(pump, 20));
    advance(10);
    EXPECT_FALSE(extension->watchdog().connected);
    EXPECT_EQ(extension->watchdog().watchdogTime, 0);
    ASSERT_TRUE(console.waitPeerClosed(pump));
    // Unlinked: frames go nowhere.
    EXPECT_FALSE(extension->sendHelloReply());

    console.close();
    ASSERT_TRUE(console.connect(port));
    console.clearReceived();
    send(helloFrame());
    ASSERT_TRUE(waitFor([&] {
        for (const ReceivedFrame& f : decodeFrames(console.received()))
            if (f.message == "HelloReply")
                return true;
        return false;
    }));
    EXPECT_TRUE(extension->watchdog().connected);
    EXPECT_EQ(extension->watchdog().watchdogTime, KX_Qel::kWatchdogMs);
}

TEST_F(Watchdog, EveryHelloRestartsTheTime) {
    startHost();
    linkConsole();
    for (int i = 0; i < 4; ++i) {
        advance(6000);
        settle(); // the barrier is a hello
    }
    EXPECT_TRUE(extension->watchdog().connected);
    EXPECT_TRUE(console.staysOpen(pump, 20));
}

TEST_F(Watchdog, IdleTimeIsCappedAtOneSecondPerCall) {
    HostOptions options = defaultOptions();
    options.idleMs = 5000;
    startHost(options);
    linkConsole();
    advance(5000); // one idle call 5000 ms after the last
    EXPECT_EQ(extension->watchdog().watchdogTime, KX_Qel::kWatchdogMs - KX_Qel::kMaxElapsedMs);
}

} // namespace
} // namespace Quillet::testing_support::extension_tests
