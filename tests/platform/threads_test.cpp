// Threads: start, identifiers, the handle's signal on return and on
// threadEnd, exit codes, small stacks and closing a running thread's handle.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/sync.h"
#include "platform/threads.h"
#include "tests/support/wait.h"

namespace Quillet::testing_support::platform_tests {

using namespace Quillet::platform;

namespace {

// Runs small entry functions through threadStart and checks what the starter can observe: the
// identifier, the handle's signal, the exit code and the count of detached threads. A Probe
// carries data both ways, with the event to wait for going in and the thread's own identifier
// coming out. The exit code is asked for after the handle has been waited on, except where a
// running thread must refuse it. Probes and events live in the test's frame, so the thread has to
// finish before they go.
constexpr uint32_t kLongWaitMs = 5000;

struct Probe {
    std::atomic<uint32_t> seenId{0};
    std::atomic<bool> passedEnd{false};
    WaitHandle release = nullptr; // the thread waits for it when set
};

// Stores the identifier before it waits, so the test can see that the thread ran even while it is
// held. The exit code tells the outcome: 17 for a normal end, 99 if the release event failed or
// did not come within 5000 ms.
unsigned recordIdAndReturn(void* raw) {
    auto* probe = static_cast<Probe*>(raw);
    probe->seenId = currentThreadId();
    if (probe->release != nullptr && waitForObject(probe->release, kLongWaitMs) != 0) {
        return 99;
    }
    return 17;
}

unsigned endEarly(void* raw) {
    auto* probe = static_cast<Probe*>(raw);
    probe->seenId = currentThreadId();
    threadEnd(7);
    probe->passedEnd = true; // never reached
    return 0;
}

// Fills a good part of what the system gives for a 4 KiB request, the
// network worker's size.
unsigned useStack(void*) {
    // Eight times the 4096 bytes requested, so the thread can finish only with a larger stack than
    // it asked for. Being volatile, the array must really be read below.
    volatile char frame[32 * 1024];
    std::memset(const_cast<char*>(frame), 0x5A, sizeof frame);
    unsigned sum = 0;
    // 32768 / 512 gives 64 reads of 0x5A (90), so the sum returned as exit code is 5760.
    for (size_t i = 0; i < sizeof frame; i += 512) {
        sum += static_cast<unsigned char>(frame[i]);
    }
    return sum;
}

TEST(PlatformThread, RunsAndSignalsItsHandleWithTheExitCode) {
    Probe probe;
    uint32_t id = 0;
    WaitHandle thread = threadStart(recordIdAndReturn, &probe, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    ASSERT_EQ(waitForObject(thread, kLongWaitMs), 0);
    EXPECT_EQ(probe.seenId.load(), id) << "the stored identifier is the thread's own";
    EXPECT_NE(id, currentThreadId());
    unsigned code = 0;
    EXPECT_TRUE(threadExitCode(thread, &code));
    EXPECT_EQ(code, 17u);
    EXPECT_EQ(waitForObject(thread, 0), 0) << "a thread handle stays signalled";
    EXPECT_TRUE(closeHandle(thread));
}

TEST(PlatformThread, NotSignalledWhileRunning) {
    Probe probe;
    probe.release = eventCreate(false);
    ASSERT_NE(probe.release, nullptr);
    WaitHandle thread = threadStart(recordIdAndReturn, &probe, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // The thread is held by the unset release event, so its handle must stay unsignalled for the
    // whole 30 ms.
    EXPECT_EQ(waitForObject(thread, 30), kWaitTimedOut);
    unsigned code = 0;
    EXPECT_FALSE(threadExitCode(thread, &code));
    eventSet(probe.release);
    ASSERT_EQ(waitForObject(thread, kLongWaitMs), 0);
    EXPECT_TRUE(threadExitCode(thread, &code));
    EXPECT_EQ(code, 17u);
    closeHandle(thread);
    closeHandle(probe.release);
}

TEST(PlatformThread, ThreadEndEndsAtOnceWithItsCode) {
    Probe probe;
    uint32_t id = 0;
    WaitHandle thread = threadStart(endEarly, &probe, 0, &id);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(waitForObject(thread, kLongWaitMs), 0);
    EXPECT_EQ(probe.seenId.load(), id);
    EXPECT_FALSE(probe.passedEnd.load());
    unsigned code = 0;
    EXPECT_TRUE(threadExitCode(thread, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_TRUE(closeHandle(thread));
}

TEST(PlatformThread, SmallStackRequestIsRaised) {
    WaitHandle thread = threadStart(useStack, nullptr, 4096, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(waitForObject(thread, kLongWaitMs), 0);
    unsigned code = 0;
    EXPECT_TRUE(threadExitCode(thread, &code));
    EXPECT_EQ(code, 64u * 0x5Au);
    closeHandle(thread);
}

TEST(PlatformThread, ClosingARunningThreadsHandleLetsItRunAndCountsIt) {
    Probe probe;
    probe.release = eventCreate(false);
    ASSERT_NE(probe.release, nullptr);
    const uint32_t before = detachedThreadsRunning();
    WaitHandle thread = threadStart(recordIdAndReturn, &probe, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(closeHandle(thread));
    EXPECT_EQ(detachedThreadsRunning(), before + 1);
    eventSet(probe.release);
    testing_support::waitUntil([&] { return detachedThreadsRunning() == before; }, kLongWaitMs);
    EXPECT_EQ(detachedThreadsRunning(), before);
    EXPECT_NE(probe.seenId.load(), 0u);
    closeHandle(probe.release);
}

TEST(PlatformThread, WaitForAllThreads) {
    Probe probes[3];
    WaitHandle threads[3] = {};
    for (int i = 0; i < 3; ++i) {
        threads[i] = threadStart(recordIdAndReturn, &probes[i], 0, nullptr);
        ASSERT_NE(threads[i], nullptr);
    }
    EXPECT_EQ(waitForObjects(threads, true, kLongWaitMs), 0);
    for (WaitHandle thread : threads) {
        closeHandle(thread);
    }
    EXPECT_NE(probes[0].seenId.load(), probes[1].seenId.load());
}

TEST(PlatformThread, RefusesNoEntry) {
    EXPECT_EQ(threadStart(nullptr, nullptr, 0, nullptr), nullptr);
    unsigned code = 0;
    EXPECT_FALSE(threadExitCode(nullptr, &code));
    // A signalled event, so the refusal must come from the kind of handle and not from its still
    // being unsignalled.
    WaitHandle event = eventCreate(true);
    EXPECT_FALSE(threadExitCode(event, &code));
    closeHandle(event);
}

TEST(PlatformClock, SleepAndMonotonicTime) {
    const uint64_t start = monotonicMs();
    sleepMs(50);
    const uint64_t slept = monotonicMs() - start;
    EXPECT_GE(slept, 50u - 16u); // Windows' tick count moves in steps of up to 16 ms
    EXPECT_LT(slept, 2000u);
    uint64_t last = monotonicMs();
    for (int i = 0; i < 1000; ++i) {
        const uint64_t now = monotonicMs();
        ASSERT_GE(now, last);
        last = now;
    }
}

// The clock's step: the host's idle loop and the module's schedules (meters
// every 20 ms) count milliseconds with it, so it must move by about one
// millisecond, not in the tick count's steps of 10 to 16 ms (under Wine the
// tick count moves only when the wine server looks at the time).
TEST(PlatformClock, MovesInStepsOfAboutAMillisecond) {
    std::vector<uint64_t> steps;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    uint64_t last = monotonicMs();
    while (steps.size() < 21 && std::chrono::steady_clock::now() < giveUp) {
        const uint64_t now = monotonicMs();
        if (now != last) {
            steps.push_back(now - last);
            last = now;
        }
    }
    ASSERT_EQ(steps.size(), 21u) << "the clock did not move within 5 s";
    // The first step may be a part of one; the median of the others is the
    // clock's own step, whatever the scheduler did meanwhile.
    steps.erase(steps.begin());
    std::sort(steps.begin(), steps.end());
    EXPECT_LE(steps[steps.size() / 2], 2u);
}

} // namespace
} // namespace Quillet::testing_support::platform_tests
