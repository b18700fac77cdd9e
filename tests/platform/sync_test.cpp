// Recursive locks, semaphores, auto-reset events and waits on several
// objects. Other threads are std::threads here, so that these tests do not
// depend on the thread functions of the platform layer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/sync.h"
#include "platform/threads.h"

namespace Quillet::testing_support::platform_tests {

using namespace Quillet::platform;

namespace {

// Checks the locks and wait handles by what the calls return: a wait gives the index of the object
// it took (0 for a single one), kWaitTimedOut or kWaitFailed. Many checks use a time out of 0,
// which looks at an object without blocking but still takes its signal, so each check can change
// what the next one sees and their order matters. Recursive locks live in the caller's storage
// between init and destroy, while semaphores and events are handles that end with closeHandle.
constexpr uint32_t kLongWaitMs = 5000; // a wait that should end much sooner

// Needs a second thread, because the owner's own attempt would succeed. If the lock was free it is
// left again on the thread that took it, so the probe changes nothing. The join comes before
// acquired is read, which makes a plain bool enough.
bool tryLockFromOtherThread(RecursiveLockStorage& lock) {
    bool acquired = false;
    std::thread other([&] {
        acquired = recursiveLockTryEnter(lock);
        if (acquired) {
            recursiveLockLeave(lock);
        }
    });
    other.join();
    return acquired;
}

TEST(PlatformRecursiveLock, OwnerEntersAgainAndMustLeaveAsOften) {
    RecursiveLockStorage lock;
    recursiveLockInit(lock);
    recursiveLockEnter(lock);
    EXPECT_TRUE(recursiveLockTryEnter(lock)); // already owned: true, a second level
    EXPECT_FALSE(tryLockFromOtherThread(lock));
    recursiveLockLeave(lock);
    EXPECT_FALSE(tryLockFromOtherThread(lock)) << "one leave of two must keep the lock";
    recursiveLockLeave(lock);
    EXPECT_TRUE(tryLockFromOtherThread(lock));
    recursiveLockDestroy(lock);
}

TEST(PlatformRecursiveLock, ExcludesOtherThreads) {
    RecursiveLockStorage lock;
    recursiveLockInit(lock);
    long counter = 0; // guarded only by the lock
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            recursiveLockEnter(lock);
            // The second level makes the test also cover the inner leave, which must not let the
            // other thread in.
            recursiveLockEnter(lock);
            counter = counter + 1;
            recursiveLockLeave(lock);
            recursiveLockLeave(lock);
        }
    };
    std::thread a(work);
    std::thread b(work);
    a.join();
    b.join();
    // Two threads add 20000 each. Were the lock to let both in at once, increments could be lost
    // and the sum fall short.
    EXPECT_EQ(counter, 40000);
    recursiveLockDestroy(lock);
}

struct InvalidCounts {
    int32_t initial;
    int32_t maximum;
};

TEST(PlatformSemaphore, InvalidCountsGiveNull) {
    // In order: a negative initial count, a maximum of zero, an initial count above the maximum
    // and a negative maximum.
    const InvalidCounts cases[] = {{-1, 1}, {0, 0}, {2, 1}, {0, -5}};
    for (const InvalidCounts& c : cases) {
        WaitHandle semaphore = semaphoreCreate(c.initial, c.maximum);
        EXPECT_EQ(semaphore, nullptr) << c.initial << "/" << c.maximum;
        closeHandle(semaphore);
    }
}

TEST(PlatformSemaphore, CountsUpToTheMaximum) {
    WaitHandle semaphore = semaphoreCreate(1, 3);
    ASSERT_NE(semaphore, nullptr);
    EXPECT_EQ(waitForObject(semaphore, 0), 0);
    EXPECT_EQ(waitForObject(semaphore, 0), kWaitTimedOut);
    // The count goes from 1 to 0 by the first wait and to 3 here, which is the maximum. One more
    // is refused as a whole, so exactly three waits succeed below.
    EXPECT_TRUE(semaphoreRelease(semaphore, 3));
    EXPECT_FALSE(semaphoreRelease(semaphore, 1)) << "passes the maximum";
    EXPECT_FALSE(semaphoreRelease(semaphore, 0));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(waitForObject(semaphore, 0), 0) << "take " << i;
    }
    EXPECT_EQ(waitForObject(semaphore, 0), kWaitTimedOut) << "a refused release must add nothing";
    EXPECT_TRUE(closeHandle(semaphore));
}

TEST(PlatformSemaphore, MaximumCountOfALock) {
    WaitHandle semaphore = semaphoreCreate(1, 0x7FFFFFFF);
    ASSERT_NE(semaphore, nullptr);
    // 1 + 0x7FFFFFFE is 0x7FFFFFFF, the largest int32_t. Another release must be refused without
    // the sum overflowing.
    EXPECT_TRUE(semaphoreRelease(semaphore, 0x7FFFFFFE));
    EXPECT_FALSE(semaphoreRelease(semaphore, 1));
    EXPECT_TRUE(closeHandle(semaphore));
}

TEST(PlatformEvent, WaitConsumesTheSignal) {
    WaitHandle event = eventCreate(false);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(waitForObject(event, 0), kWaitTimedOut);
    EXPECT_TRUE(eventSet(event));
    EXPECT_TRUE(eventSet(event)); // setting twice still gives one signal
    EXPECT_EQ(waitForObject(event, 0), 0);
    EXPECT_EQ(waitForObject(event, 0), kWaitTimedOut);
    EXPECT_TRUE(eventSet(event));
    // The reset drops a signal that no wait has taken yet.
    EXPECT_TRUE(eventReset(event));
    EXPECT_EQ(waitForObject(event, 0), kWaitTimedOut);
    EXPECT_TRUE(closeHandle(event));

    WaitHandle initiallySet = eventCreate(true);
    ASSERT_NE(initiallySet, nullptr);
    EXPECT_EQ(waitForObject(initiallySet, 0), 0);
    EXPECT_EQ(waitForObject(initiallySet, 0), kWaitTimedOut);
    EXPECT_TRUE(closeHandle(initiallySet));
}

TEST(PlatformEvent, KindsAreNotMixedUp) {
    WaitHandle event = eventCreate(false);
    WaitHandle semaphore = semaphoreCreate(0, 1);
    ASSERT_NE(event, nullptr);
    ASSERT_NE(semaphore, nullptr);
    EXPECT_FALSE(semaphoreRelease(event, 1));
    EXPECT_FALSE(eventSet(semaphore));
    EXPECT_FALSE(eventReset(semaphore));
    EXPECT_FALSE(eventSet(nullptr));
    EXPECT_FALSE(semaphoreRelease(nullptr, 1));
    // The semaphore began at 0, so a time out shows that the refused eventSet added no count.
    EXPECT_EQ(waitForObject(semaphore, 0), kWaitTimedOut);
    closeHandle(event);
    closeHandle(semaphore);
}

TEST(PlatformEvent, SetFromAnotherThreadWakesTheWaiter) {
    WaitHandle event = eventCreate(false);
    ASSERT_NE(event, nullptr);
    // Starts as a failure, so that a result never stored cannot pass for 0.
    std::atomic<int32_t> result{kWaitFailed};
    std::atomic<uint64_t> waited{0};
    std::thread waiter([&] {
        const uint64_t start = monotonicMs();
        result = waitForObject(event, kLongWaitMs);
        waited = monotonicMs() - start;
    });
    // Gives the waiter time to block. Should it be late, the event stays set until its wait takes
    // it, and the checks still hold.
    sleepMs(30);
    EXPECT_TRUE(eventSet(event));
    waiter.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_LT(waited.load(), uint64_t{kLongWaitMs});
    EXPECT_EQ(waitForObject(event, 0), kWaitTimedOut) << "the woken wait took the signal";
    closeHandle(event);
}

TEST(PlatformWait, TimesOutAfterAboutTheTimeOut) {
    WaitHandle event = eventCreate(false);
    ASSERT_NE(event, nullptr);
    const uint64_t start = monotonicMs();
    EXPECT_EQ(waitForObject(event, 60), kWaitTimedOut);
    const uint64_t waited = monotonicMs() - start;
    // The Windows tick count moves in steps of up to 16 ms.
    EXPECT_GE(waited, 60u - 16u);
    EXPECT_LT(waited, 2000u);
    closeHandle(event);
}

TEST(PlatformWait, AnyTakesTheLowestSignalledOnly) {
    WaitHandle event = eventCreate(false);
    WaitHandle semaphore = semaphoreCreate(1, 5);
    ASSERT_NE(event, nullptr);
    ASSERT_NE(semaphore, nullptr);
    WaitHandle handles[] = {event, semaphore};
    // Only the semaphore, at index 1, is signalled; the wait takes its single count, so the next
    // one times out.
    EXPECT_EQ(waitForObjects(handles, false, 0), 1);
    EXPECT_EQ(waitForObjects(handles, false, 0), kWaitTimedOut);
    eventSet(event);
    semaphoreRelease(semaphore, 1);
    // Now both are signalled. The lower index wins, and only the event is consumed.
    EXPECT_EQ(waitForObjects(handles, false, 0), 0);
    EXPECT_EQ(waitForObject(semaphore, 0), 0) << "the semaphore must keep its count";
    closeHandle(event);
    closeHandle(semaphore);
}

TEST(PlatformWait, AllTakesNothingUntilAllAreSignalled) {
    WaitHandle event = eventCreate(true);
    WaitHandle semaphore = semaphoreCreate(0, 5);
    ASSERT_NE(event, nullptr);
    ASSERT_NE(semaphore, nullptr);
    WaitHandle handles[] = {event, semaphore};
    EXPECT_EQ(waitForObjects(handles, true, 20), kWaitTimedOut);
    EXPECT_EQ(waitForObject(event, 0), 0) << "a wait for all that timed out must leave the event set";
    // The check above took the signal, so the event has to be set again before the second wait for
    // both.
    eventSet(event);

    std::thread releaser([&] {
        sleepMs(20);
        // Releases two counts so that the end can show that the wait took just one of them.
        semaphoreRelease(semaphore, 2);
    });
    EXPECT_EQ(waitForObjects(handles, true, kLongWaitMs), 0);
    releaser.join();
    EXPECT_EQ(waitForObject(event, 0), kWaitTimedOut) << "the event was consumed";
    EXPECT_EQ(waitForObject(semaphore, 0), 0) << "one count of two was taken";
    EXPECT_EQ(waitForObject(semaphore, 0), kWaitTimedOut);
    closeHandle(event);
    closeHandle(semaphore);
}

TEST(PlatformWait, SixtyFourHandles) {
    std::vector<WaitHandle> handles;
    for (int i = 0; i < 64; ++i) {
        handles.push_back(eventCreate(false));
        ASSERT_NE(handles.back(), nullptr);
    }
    EXPECT_EQ(waitForObjects(handles, false, 0), kWaitTimedOut);
    // Signals the last handle, to show that the wait looks at all 64 and returns the right index.
    eventSet(handles[63]);
    EXPECT_EQ(waitForObjects(handles, false, 0), 63);
    for (WaitHandle h : handles) {
        eventSet(h);
    }
    // A wait for all returns 0 and takes all 64 signals, which is why the wait for any that
    // follows finds none.
    EXPECT_EQ(waitForObjects(handles, true, 0), 0);
    EXPECT_EQ(waitForObjects(handles, false, 0), kWaitTimedOut);
    for (WaitHandle h : handles) {
        closeHandle(h);
    }
}

TEST(PlatformWait, RefusesInvalidRequests) {
    WaitHandle event = eventCreate(true);
    ASSERT_NE(event, nullptr);
    WaitHandle withNull[] = {event, nullptr};
    // The event at index 0 is signalled, yet the null behind it must fail the whole call before
    // anything is taken.
    EXPECT_EQ(waitForObjects(withNull, false, 0), kWaitFailed);
    EXPECT_EQ(waitForObjects(std::span<const WaitHandle>(withNull, 0), false, 0), kWaitFailed);
    // One handle more than the 64 that SixtyFourHandles shows to work.
    std::vector<WaitHandle> tooMany(65, event);
    EXPECT_EQ(waitForObjects(tooMany, false, 0), kWaitFailed);
    EXPECT_EQ(waitForObject(nullptr, 0), kWaitFailed);
    WaitHandle twice[] = {event, event};
    EXPECT_EQ(waitForObjects(twice, true, 0), kWaitFailed) << "a wait for all names each handle once";
    EXPECT_EQ(waitForObject(event, 0), 0) << "refused waits must not consume the signal";
    EXPECT_FALSE(closeHandle(nullptr));
    closeHandle(event);
}

} // namespace
} // namespace Quillet::testing_support::platform_tests
