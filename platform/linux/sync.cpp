// Recursive locks and waitable objects on POSIX threads.
#include "platform/sync.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/linux/wait_object.h"

namespace Quillet::platform {

// ---- Recursive lock ----------------------------------------------------------
// A futex word (0 free, 1 taken, 2 taken with sleepers), the owning thread
// and its depth. An enter and a leave without contention are a few atomic
// instructions and no call into the C library: the network library takes
// and gives back its table lock several times for each frame it sends.

namespace {

struct FastRecursiveLock {
    std::atomic<uint32_t> word;
    std::atomic<pthread_t> owner; // 0 while free; written by the owner only
    uint32_t depth;               // the owner's only
};

static_assert(sizeof(FastRecursiveLock) <= sizeof(RecursiveLockStorage), "the lock must fit its storage");
static_assert(alignof(FastRecursiveLock) <= alignof(RecursiveLockStorage), "the lock storage is under-aligned");
static_assert(std::atomic<pthread_t>::is_always_lock_free, "the owner is read without a lock");

FastRecursiveLock* lockOf(RecursiveLockStorage& lock) {
    return std::launder(reinterpret_cast<FastRecursiveLock*>(lock.bytes));
}

void futexWait(std::atomic<uint32_t>& word, uint32_t expected) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futexWakeOne(std::atomic<uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// Takes the word, sleeping while another thread has it.
void takeWord(std::atomic<uint32_t>& word) {
    uint32_t seen = 0;
    if (word.compare_exchange_strong(seen, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
        return;
    }
    // Marked "with sleepers" before each sleep, so that the leave wakes one.
    if (seen != 2) {
        seen = word.exchange(2, std::memory_order_acquire);
    }
    while (seen != 0) {
        futexWait(word, 2);
        seen = word.exchange(2, std::memory_order_acquire);
    }
}

} // namespace

void recursiveLockInit(RecursiveLockStorage& lock) {
    auto* made = new (lock.bytes) FastRecursiveLock;
    made->word.store(0, std::memory_order_relaxed);
    made->owner.store(pthread_t{}, std::memory_order_relaxed);
    made->depth = 0;
}

void recursiveLockDestroy(RecursiveLockStorage& lock) { lockOf(lock)->~FastRecursiveLock(); }

void recursiveLockEnter(RecursiveLockStorage& storage) {
    FastRecursiveLock& lock = *lockOf(storage);
    const pthread_t self = pthread_self();
    // Only this thread ever stores its own identity there.
    if (lock.owner.load(std::memory_order_relaxed) == self) {
        ++lock.depth;
        return;
    }
    takeWord(lock.word);
    lock.owner.store(self, std::memory_order_relaxed);
    lock.depth = 1;
}

bool recursiveLockTryEnter(RecursiveLockStorage& storage) {
    FastRecursiveLock& lock = *lockOf(storage);
    const pthread_t self = pthread_self();
    if (lock.owner.load(std::memory_order_relaxed) == self) {
        ++lock.depth;
        return true;
    }
    uint32_t free = 0;
    if (!lock.word.compare_exchange_strong(free, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
        return false;
    }
    lock.owner.store(self, std::memory_order_relaxed);
    lock.depth = 1;
    return true;
}

void recursiveLockLeave(RecursiveLockStorage& storage) {
    FastRecursiveLock& lock = *lockOf(storage);
    if (--lock.depth > 0) {
        return;
    }
    lock.owner.store(pthread_t{}, std::memory_order_relaxed);
    if (lock.word.exchange(0, std::memory_order_release) == 2) {
        futexWakeOne(lock.word);
    }
}

// ---- Shared wait core -----------------------------------------------------

namespace {
// Not recursive: code that holds it must not call functions that lock it, such as eventSet or
// semaphoreRelease. waitBroadcast and waitUntil take no lock themselves.
pthread_mutex_t gWaitMutex = PTHREAD_MUTEX_INITIALIZER;

// The condition variable measures its time-outs on the monotonic clock, so
// a change of the wall clock neither shortens nor stretches a wait.
struct WaitCondition {
    pthread_cond_t condition;
    WaitCondition() {
        pthread_condattr_t attributes;
        pthread_condattr_init(&attributes);
        pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
        pthread_cond_init(&condition, &attributes);
        pthread_condattr_destroy(&attributes);
    }
};

pthread_cond_t& waitCondition() {
    // Built on first use, which C++ makes thread-safe, so it is ready even for a caller that runs
    // during static initialisation.
    static WaitCondition instance;
    return instance.condition;
}

timespec deadlineAfter(uint32_t milliseconds) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanoseconds can pass one second and must carry, because pthread_cond_timedwait rejects a
    // tv_nsec of 1000000000 or more. With tv_nsec 900000000 and 1250 ms the sum is 1150000000, so
    // tv_sec grows by 1 + 1 and tv_nsec becomes 150000000.
    const uint64_t nanoseconds = static_cast<uint64_t>(now.tv_nsec) + uint64_t{milliseconds % 1000} * 1000000u;
    now.tv_sec += static_cast<time_t>(milliseconds / 1000 + nanoseconds / 1000000000u);
    now.tv_nsec = static_cast<long>(nanoseconds % 1000000000u);
    return now;
}

bool deadlinePassed(const timespec& deadline) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

bool isSignalled(const WaitObject& object) { return object.kind == WaitKind::Thread ? object.ended : object.count > 0; }

// What a satisfied wait does to the object: a semaphore loses one count, an
// event is reset, a thread stays signalled.
void consume(WaitObject& object) {
    if (object.kind != WaitKind::Thread) {
        // Needs waitMutex held since isSignalled returned true; otherwise another waiter could
        // take the count first and this would go below zero.
        --object.count;
    }
}
} // namespace

pthread_mutex_t& waitMutex() { return gWaitMutex; }

namespace {
// Threads asleep in waitUntil; guarded by gWaitMutex. A change of state
// with nobody asleep (a lock taken and given back without contention, the
// common case) then wakes nobody.
uint32_t gSleepers = 0;
} // namespace

void waitBroadcast() {
    if (gSleepers != 0) {
        pthread_cond_broadcast(&waitCondition());
    }
}

void waitUntil(const timespec* deadline) {
    ++gSleepers;
    if (deadline == nullptr) {
        pthread_cond_wait(&waitCondition(), &gWaitMutex);
    } else {
        pthread_cond_timedwait(&waitCondition(), &gWaitMutex, deadline);
    }
    --gSleepers;
}

// ---- Semaphores and events -------------------------------------------------

WaitHandle semaphoreCreate(int32_t initialCount, int32_t maximumCount) {
    if (initialCount < 0 || maximumCount < 1 || initialCount > maximumCount) {
        return nullptr;
    }
    auto* object = new (std::nothrow) WaitObject{WaitKind::Semaphore};
    if (object != nullptr) {
        object->count = initialCount;
        object->maximum = maximumCount;
    }
    return object;
}

bool semaphoreRelease(WaitHandle semaphore, int32_t count) {
    if (semaphore == nullptr || semaphore->kind != WaitKind::Semaphore || count < 1) {
        return false;
    }
    pthread_mutex_lock(&gWaitMutex);
    // Added in 64 bits, since a count of 2147483647 plus 1 would overflow int32_t before the
    // comparison with the maximum.
    const bool fits = int64_t{semaphore->count} + count <= semaphore->maximum;
    if (fits) {
        semaphore->count += count;
        waitBroadcast();
    }
    pthread_mutex_unlock(&gWaitMutex);
    return fits;
}

WaitHandle eventCreate(bool initiallySet) {
    auto* object = new (std::nothrow) WaitObject{WaitKind::Event};
    if (object != nullptr) {
        object->count = initiallySet ? 1 : 0;
        object->maximum = 1;
    }
    return object;
}

bool eventSet(WaitHandle event) {
    if (event == nullptr || event->kind != WaitKind::Event) {
        return false;
    }
    pthread_mutex_lock(&gWaitMutex);
    // Assigned, not added: two sets with no wait between them leave one signal, which satisfies
    // one wait.
    event->count = 1;
    waitBroadcast();
    pthread_mutex_unlock(&gWaitMutex);
    return true;
}

bool eventReset(WaitHandle event) {
    if (event == nullptr || event->kind != WaitKind::Event) {
        return false;
    }
    pthread_mutex_lock(&gWaitMutex);
    // No broadcast, as clearing the signal cannot let a waiter proceed.
    event->count = 0;
    pthread_mutex_unlock(&gWaitMutex);
    return true;
}

// ---- Waiting ----------------------------------------------------------------

namespace {

// Whether a wait names a usable set: 1 to 64 open handles, and for a wait
// for all no handle twice, as on Windows.
inline bool isValidWaitSet(std::span<const WaitHandle> handles, bool waitAll) {
    if (handles.empty() || handles.size() > 64) {
        return false;
    }
    for (size_t i = 0; i < handles.size(); ++i) {
        if (handles[i] == nullptr) {
            return false;
        }
        for (size_t j = 0; waitAll && j < i; ++j) {
            if (handles[j] == handles[i]) {
                return false;
            }
        }
    }
    return true;
}

// With gWaitMutex held: when every object is signalled, consumes them all
// and returns 0; otherwise consumes none and returns kWaitTimedOut.
inline int32_t takeAllSignalled(std::span<const WaitHandle> handles) {
    for (const WaitHandle handle : handles) {
        if (!isSignalled(*handle)) {
            return kWaitTimedOut;
        }
    }
    for (const WaitHandle handle : handles) {
        consume(*handle);
    }
    return 0;
}

// With gWaitMutex held: consumes the signalled object with the lowest
// index, which wins as on Windows, and returns that index; returns
// kWaitTimedOut when none is signalled.
inline int32_t takeFirstSignalled(std::span<const WaitHandle> handles) {
    for (size_t i = 0; i < handles.size(); ++i) {
        if (isSignalled(*handles[i])) {
            consume(*handles[i]);
            return static_cast<int32_t>(i);
        }
    }
    return kWaitTimedOut;
}

} // namespace

int32_t waitForObjects(std::span<const WaitHandle> handles, bool waitAll, uint32_t timeoutMs) {
    if (!isValidWaitSet(handles, waitAll)) {
        return kWaitFailed;
    }
    // The clock is read only for a wait with a limit.
    timespec deadline{};
    const timespec* limit = nullptr;
    if (timeoutMs != kWaitInfinite) {
        deadline = deadlineAfter(timeoutMs);
        limit = &deadline;
    }

    pthread_mutex_lock(&gWaitMutex);
    int32_t result = kWaitTimedOut;
    for (;;) {
        result = waitAll ? takeAllSignalled(handles) : takeFirstSignalled(handles);
        if (result != kWaitTimedOut) {
            break;
        }
        if (limit != nullptr && deadlinePassed(*limit)) {
            break;
        }
        waitUntil(limit);
    }
    pthread_mutex_unlock(&gWaitMutex);
    return result;
}

bool closeHandle(WaitHandle handle) {
    if (handle == nullptr) {
        return false;
    }
    switch (handle->kind) {
    case WaitKind::Semaphore:
    case WaitKind::Event:
        // Semaphores and events have no reference count, so no thread may still be waiting on the
        // handle or using it.
        delete handle;
        return true;
    case WaitKind::Thread:
        // A running thread still holds its own reference, so the object may have to outlive this
        // close.
        return closeThreadHandle(handle);
    }
    return false;
}

} // namespace Quillet::platform
