// FLock: the owner re-enters as often as it likes, other threads wait or fail
// to try; every cross-thread wait has a time-out.
#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>
#include "base/flock.h"

namespace Quillet::testing_support::base_tests {
namespace {

using namespace std::chrono_literals;
constexpr auto kTimeout = 10s;

// Runs f on another thread and waits at most kTimeout for its answer. A
// thread stuck on the lock cannot be abandoned safely, so a time-out ends
// the test program with a message.
template <class F>
auto onOtherThread(F f) {
    std::packaged_task<decltype(f())()> task(std::move(f));
    // The future must be taken before the task is moved into the thread. It also carries an
    // exception thrown by f, which get() then rethrows here.
    auto answer = task.get_future();
    std::thread worker(std::move(task));
    if (answer.wait_for(kTimeout) != std::future_status::ready) {
        std::fprintf(stderr, "FLock test: other thread did not finish within the time-out\n");
        std::fflush(stderr);
        // _Exit runs no destructors; leaving normally would destroy a joinable std::thread, which
        // calls std::terminate.
        std::_Exit(3);
    }
    worker.join();
    return answer.get();
}

bool tryLockElsewhere(ILock& lock) {
    return onOtherThread([&lock] {
        // A successful try is undone on the same thread, so the probe leaves the lock as it found
        // it.
        const bool got = lock.tryLock();
        if (got)
            lock.unlock();
        return got;
    });
}

TEST(FLock, TryLockFromAnotherThreadFailsWhileHeld) {
    FLock lock;
    EXPECT_TRUE(tryLockElsewhere(lock));
    lock.lock();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(tryLockElsewhere(lock));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s); // no waiting for the owner
    lock.unlock();
    EXPECT_TRUE(tryLockElsewhere(lock));
}

TEST(FLock, OwnerEntersAgainAndLeavesAsOftenAsItEntered) {
    FLock lock;
    lock.lock();
    EXPECT_TRUE(lock.tryLock()); // already the owner: one more entry
    lock.lock();
    lock.unlock();
    lock.unlock();
    EXPECT_FALSE(tryLockElsewhere(lock)); // still held once
    lock.unlock();
    EXPECT_TRUE(tryLockElsewhere(lock));
}

TEST(FLock, LockWaitsForTheOwner) {
    FLock lock;
    std::promise<void> entered;
    auto enteredFuture = entered.get_future();
    lock.lock();
    std::thread other([&] {
        lock.lock();
        entered.set_value();
        lock.unlock();
    });
    // A time-out is the expected result: the other thread cannot pass lock() yet. If it merely
    // starts late, the check still holds.
    EXPECT_EQ(enteredFuture.wait_for(100ms), std::future_status::timeout);
    lock.unlock();
    EXPECT_EQ(enteredFuture.wait_for(kTimeout), std::future_status::ready);
    other.join();
}

TEST(FLock, ExcludesOtherThreads) {
    FLock lock;
    int counter = 0; // guarded by lock only
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                FScopedLock guard(&lock);
                ++counter;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 4 * 5000);
}

TEST(FScopedLock, HoldsForTheBlockAndNests) {
    FLock lock;
    {
        FScopedLock outer(&lock);
        EXPECT_FALSE(tryLockElsewhere(lock));
        { FScopedLock inner(&lock); }
        EXPECT_FALSE(tryLockElsewhere(lock));
    }
    EXPECT_TRUE(tryLockElsewhere(lock));
}

TEST(FScopedLock, ExceptionLeavesTheLockFree) {
    FLock lock;
    EXPECT_THROW(
        {
            FScopedLock guard(&lock);
            throw std::runtime_error("inside the guarded block");
        },
        std::runtime_error);
    EXPECT_TRUE(tryLockElsewhere(lock));
}

} // namespace
} // namespace Quillet::testing_support::base_tests
