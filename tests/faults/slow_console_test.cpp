// A console on a link so slow that every frame comes one byte at a time, a
// byte every 100 ms, for longer than the module's 10 s watchdog: the link
// holds, and each key press acts once.
#include <gtest/gtest.h>

#include "platform/threads.h"
#include "tests/faults/fault_fixture.h"

namespace Quillet::testing_support::faults_tests {
namespace {

constexpr uint32_t kByteEveryMs = 100;
constexpr uint32_t kWatchdogMs = 10000;

TEST_F(FaultSuite, OneByteEveryHundredMillisecondsKeepsTheLinkAndActsOncePerPress) {
    ASSERT_NO_FATAL_FAILURE(startHost());
    // Twelve frames of nine bytes: 10.8 s, a hello every four frames.
    const Bytes script = helloFrame() + keyPressFrame(ControlIndex::Cycle) + keyReleaseFrame(ControlIndex::Cycle) +
                         helloFrame() + keyPressFrame(ControlIndex::Start) + keyReleaseFrame(ControlIndex::Start) +
                         helloFrame() + keyPressFrame(ControlIndex::Stop) + keyReleaseFrame(ControlIndex::Stop) +
                         helloFrame() + keyPressFrame(ControlIndex::Cycle) + keyReleaseFrame(ControlIndex::Cycle);
    ASSERT_GT(script.size() * kByteEveryMs, kWatchdogMs);

    RawConsole console;
    ASSERT_TRUE(console.connect(port));
    const size_t mark = host.lineCount();
    const uint64_t start = platform::monotonicMs();
    for (size_t i = 0; i < script.size(); ++i) {
        ASSERT_TRUE(console.send(Bytes{script[i]})) << "byte " << i << "\n" << context();
        // Reads while it waits, as a console does.
        const uint64_t due = start + (i + 1) * kByteEveryMs;
        while (platform::monotonicMs() < due && !console.closedByModule())
            console.receive(static_cast<uint32_t>(due - platform::monotonicMs()));
        ASSERT_FALSE(console.closedByModule()) << "after byte " << i << "\n" << context();
    }
    EXPECT_GT(platform::monotonicMs() - start, kWatchdogMs);
    // The last release may still be on its way.
    keepGoing(300);
    console.receive(100);
    EXPECT_FALSE(console.closedByModule()) << context();

    EXPECT_EQ(countBytes(console.received(), helloReplyFrame()), 4u) << context();
    EXPECT_EQ(host.count("host: command \"Transport\" \"Cycle\"", mark), 2u) << context();
    EXPECT_EQ(host.count("host: command \"Transport\" \"Start\"", mark), 1u) << context();
    EXPECT_EQ(host.count("host: command \"Transport\" \"Stop\"", mark), 1u) << context();
    EXPECT_EQ(host.count("host: command", mark), 4u) << context();

    const size_t closing = host.lineCount();
    console.close();
    ASSERT_TRUE(waitConsoleGone(closing)) << context();
    expectServedAgain("a console one byte at a time");
}

} // namespace
} // namespace Quillet::testing_support::faults_tests
