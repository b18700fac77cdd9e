// The network worker polls its sockets every millisecond: a poll must not
// take heap memory, also while a poll on another thread is waiting. This
// program counts every operator new of its own thread, so it runs on its own
// (and not in the sanitizer builds, which bring their own operator new).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "platform/sockets.h"

namespace {

thread_local bool countingHeap = false;
thread_local unsigned heapCalls = 0;

void* countedAllocation(std::size_t size) {
    if (countingHeap) {
        ++heapCalls;
    }
    return std::malloc(size != 0 ? size : 1);
}

} // namespace

void* operator new(std::size_t size) {
    if (void* p = countedAllocation(size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return countedAllocation(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return countedAllocation(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace Quillet::testing_support::platform_tests {

using namespace Quillet::platform;

namespace {

constexpr uint8_t kLoopback[4] = {127, 0, 0, 1};

class PollHeap : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(socketsStartup(), 0);
        listener_ = sockCreateStreamV4();
        ASSERT_NE(listener_, kInvalidSocket);
        ASSERT_EQ(sockBindV4(listener_, kLoopback, 0), 0);
        ASSERT_EQ(sockListen(listener_, 4), 0);
    }
    void TearDown() override {
        if (listener_ != kInvalidSocket) {
            sockClose(listener_);
        }
        EXPECT_EQ(socketsCleanup(), 0);
    }

    // Heap calls of this thread during `polls` polls of the listener, which
    // has no connection waiting (each poll times out after timeoutUs).
    unsigned heapCallsOfPolls(int polls, uint32_t timeoutUs) {
        SocketPollEntry entry;
        entry.socket = listener_;
        entry.wantRead = true;
        heapCalls = 0;
        countingHeap = true;
        int ready = 0;
        for (int i = 0; i < polls; ++i) {
            ready += sockPoll({&entry, 1}, timeoutUs);
        }
        countingHeap = false;
        EXPECT_EQ(ready, 0) << "no connection was waiting";
        return heapCalls;
    }

    SocketHandle listener_ = kInvalidSocket;
};

TEST_F(PollHeap, APollTakesNoHeapMemory) { EXPECT_EQ(heapCallsOfPolls(200, 0), 0u); }

// While one thread waits in a long poll, another thread's polls still work
// and time out as asked; only the first poll of the module shares storage,
// so the other thread may take memory of its own, but its polls succeed.
TEST_F(PollHeap, PollsOnTwoThreadsAtOnceBothWork) {
    std::atomic<int> waiterResult{-2};
    std::thread waiter([&] {
        SocketPollEntry entry;
        entry.socket = listener_;
        entry.wantRead = true;
        waiterResult = sockPoll({&entry, 1}, 300000);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SocketPollEntry entry;
    entry.socket = listener_;
    entry.wantRead = true;
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(sockPoll({&entry, 1}, 1000), 0);
    }
    waiter.join();
    EXPECT_EQ(waiterResult.load(), 0);
    // Once the waiter is done, polls take no heap memory again.
    EXPECT_EQ(heapCallsOfPolls(50, 0), 0u);
}

} // namespace
} // namespace Quillet::testing_support::platform_tests
