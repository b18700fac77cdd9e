// A console that links, asks for meters at the shortest interval, never
// reads and floods key presses: each press of the record-lock key answers
// with a lamp, so the module's sends to it pile up while its presses keep
// coming. The host's idle loop stays responsive, the host's memory stays
// bounded, the console finds only whole frames when it reads at last, and
// closing it frees everything.
//
// The flood lasts KX_FAULT_FLOOD_SECONDS seconds (default 6; the soak
// script runs 30).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/threads.h"
#include "tests/faults/fault_fixture.h"

namespace Quillet::testing_support::faults_tests {
namespace {

constexpr uint32_t kDefaultFloodSeconds = 6;
// The host's idle period here; a typed command takes effect within two.
constexpr uint32_t kIdleMs = 50;
const std::vector<std::string> kHostOptions{"--idle-ms", std::to_string(kIdleMs)};
// A small receive buffer, so that the connection to the console is full
// within moments.
constexpr int32_t kConsoleReceiveBuffer = 4096;
// A small send buffer, so that the flood waits for the module in small
// steps rather than for a third of a large buffer to drain.
constexpr int32_t kConsoleSendBuffer = 16384;
constexpr uint32_t kPressesPerChunk = 200;
constexpr uint64_t kMemoryBound = 64u * 1024u * 1024u;
constexpr uint32_t kCommandEveryMs = 400;
// What is still queued for the console (its connection's buffers and the
// module's send ring, a few kilobytes) comes within this once it reads.
constexpr uint32_t kReadAfterFloodMs = 1000;

uint32_t floodSeconds() {
    const char* text = std::getenv("KX_FAULT_FLOOD_SECONDS");
    const long value = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    return value > 0 ? static_cast<uint32_t>(value) : kDefaultFloodSeconds;
}

// MeterRequest 00 01: a meter frame every millisecond, that is on every
// idle call.
Bytes shortestMeterRequest() { return consoleFrame({0x03, 0x40, 0x00}, {0x00, 0x01}); }

TEST_F(FaultSuite, AConsoleThatNeverReadsAndFloodsKeysHarmsNothing) {
    ASSERT_NO_FATAL_FAILURE(startListeningHost(kHostOptions));
    const platform::ProcessFigures before = hostFigures();

    RawConsole flooder;
    ASSERT_TRUE(flooder.connect(port, kConsoleReceiveBuffer, kConsoleSendBuffer));
    ASSERT_TRUE(flooder.send(helloFrame() + shortestMeterRequest()));
    ASSERT_TRUE(flooder.receiveUntil(helloReplyFrame(), 0)) << context();

    // The flood runs on a thread of its own; this one types host commands
    // and watches the host. The flooder's hellos and meter requests keep it
    // linked and metered for the whole time.
    const uint32_t seconds = floodSeconds();
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> presses{0};
    std::atomic<bool> sendFailed{false};
    std::atomic<uint64_t> failedAfterMs{0};
    const uint64_t floodStart = platform::monotonicMs();
    std::thread flood([&] {
        Bytes chunk;
        for (uint32_t i = 0; i < kPressesPerChunk; ++i)
            chunk = chunk + keyPressFrame(ControlIndex::RecordLockOn) + keyReleaseFrame(ControlIndex::RecordLockOn);
        uint64_t nextHello = platform::monotonicMs() + 1000;
        while (!stop.load()) {
            Bytes bytes = chunk;
            if (platform::monotonicMs() >= nextHello) {
                bytes = bytes + helloFrame() + shortestMeterRequest();
                nextHello += 1000;
            }
            if (!flooder.send(bytes, kAnswerMs)) {
                failedAfterMs = platform::monotonicMs() - floodStart;
                sendFailed = true;
                return;
            }
            presses += kPressesPerChunk;
        }
    });

    const uint64_t floodEnd = platform::monotonicMs() + seconds * 1000u;
    uint64_t worstAnswerMs = 0;
    uint64_t highestMemory = before.memoryBytes;
    int32_t position = 1;
    while (platform::monotonicMs() < floodEnd && !sendFailed.load()) {
        keepGoing(kCommandEveryMs);
        const uint64_t typed = platform::monotonicMs();
        const std::string answer = hostCommand("locate " + std::to_string(position++));
        const uint64_t answered = platform::monotonicMs() - typed;
        EXPECT_EQ(answer.rfind("ok", 0), 0u) << answer;
        worstAnswerMs = std::max(worstAnswerMs, answered);
        highestMemory = std::max(highestMemory, hostFigures().memoryBytes);
    }
    stop = true;
    flood.join();
    ASSERT_FALSE(sendFailed.load()) << "the module stopped reading the flood after " << failedAfterMs.load() << " ms ("
                                    << presses.load() << " presses)\n"
                                    << context();
    std::printf("flood: %u s, %llu presses, slowest host command %llu ms, host memory %llu kB -> %llu kB\n", seconds,
                static_cast<unsigned long long>(presses.load()), static_cast<unsigned long long>(worstAnswerMs),
                static_cast<unsigned long long>(before.memoryBytes / 1024),
                static_cast<unsigned long long>(highestMemory / 1024));
    EXPECT_LE(worstAnswerMs, 2u * kIdleMs) << "a host command under the flood";
    EXPECT_LE(highestMemory, before.memoryBytes + kMemoryBound) << "the host's memory under the flood";
    // The first press locked recording; the others only lit the lamp.
    EXPECT_EQ(host.count("host: command \"Transport\" \"Lock Record\""), 1u) << context();

    // Now it reads: whatever reached it is whole frames. The meter frames
    // go on, so it reads for a while and stops wherever the stream is.
    flooder.receive(kReadAfterFloodMs);
    const StreamCheck check = checkModuleStream(flooder.received(), true);
    EXPECT_GT(check.frames, 0u);
    EXPECT_EQ(check.problems, 0u) << "in " << flooder.received().size() << " bytes, " << check.frames << " frames:\n  "
                                  << (check.faults.empty() ? std::string() : check.faults[0]) << "\n  "
                                  << (check.faults.size() > 1 ? check.faults[1] : std::string());
    EXPECT_FALSE(flooder.closedByModule());

    // Closed, it leaves nothing: the host's descriptors are back and the
    // next console sees none of the lamps still meant for the flooder.
    const size_t mark = host.lineCount();
    flooder.close();
    ASSERT_TRUE(waitConsoleGone(mark)) << context();
    uint32_t descriptors = hostFigures().descriptors;
    waitFor([&] { return (descriptors = hostFigures().descriptors) == before.descriptors; });
    EXPECT_EQ(descriptors, before.descriptors);
    expectServedAgain("the flood", kAnswerMs, {"12 RecordLockOn"});
}

} // namespace
} // namespace Quillet::testing_support::faults_tests
