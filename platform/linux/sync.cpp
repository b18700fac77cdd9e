// Recursive locks and waitable objects on POSIX threads.
#include "platform/sync.h"

#include <pthread.h>
#include <time.h>

#include <cstdlib>
#include <new>

#include "platform/linux/wait_object.h"

namespace Quillet::platform {

// ---- Recursive lock ----------------------------------------------------------

static_assert(sizeof(pthread_mutex_t) <= sizeof(RecursiveLockStorage), "a mutex must fit the lock storage");
static_assert(alignof(pthread_mutex_t) <= alignof(RecursiveLockStorage), "the lock storage is under-aligned");

namespace {
pthread_mutex_t* mutexOf(RecursiveLockStorage& lock) {
    return std::launder(reinterpret_cast<pthread_mutex_t*>(lock.bytes));
}
} // namespace

void recursiveLockInit(RecursiveLockStorage& lock) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    auto* mutex = new (lock.bytes) pthread_mutex_t;
    // A recursive mutex with default attributes needs no resources; a
    // failure here means the process is broken beyond repair.
    if (pthread_mutex_init(mutex, &attributes) != 0) {
        std::abort();
    }
    pthread_mutexattr_destroy(&attributes);
}

void recursiveLockDestroy(RecursiveLockStorage& lock) { pthread_mutex_destroy(mutexOf(lock)); }

void recursiveLockEnter(RecursiveLockStorage& lock) { pthread_mutex_lock(mutexOf(lock)); }

bool recursiveLockTryEnter(RecursiveLockStorage& lock) { return pthread_mutex_trylock(mutexOf(lock)) == 0; }

void recursiveLockLeave(RecursiveLockStorage& lock) { pthread_mutex_unlock(mutexOf(lock)); }

// ---- Shared wait core -----------------------------------------------------

namespace {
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
    static WaitCondition instance;
    return instance.condition;
}

timespec deadlineAfter(uint32_t milliseconds) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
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
    event->count = 0;
    pthread_mutex_unlock(&gWaitMutex);
    return true;
}

// ---- Waiting ----------------------------------------------------------------

int32_t waitForObjects(const WaitHandle* handles, uint32_t count, bool waitAll, uint32_t timeoutMs) {
    if (handles == nullptr || count == 0 || count > 64) {
        return kWaitFailed;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (handles[i] == nullptr) {
            return kWaitFailed;
        }
        // As on Windows, a wait for all may not name one object twice.
        for (uint32_t j = 0; waitAll && j < i; ++j) {
            if (handles[j] == handles[i]) {
                return kWaitFailed;
            }
        }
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
        if (waitAll) {
            uint32_t signalled = 0;
            while (signalled < count && isSignalled(*handles[signalled])) {
                ++signalled;
            }
            if (signalled == count) {
                for (uint32_t i = 0; i < count; ++i) {
                    consume(*handles[i]);
                }
                result = 0;
                break;
            }
        } else {
            // The lowest signalled index wins, as on Windows.
            for (uint32_t i = 0; i < count && result == kWaitTimedOut; ++i) {
                if (isSignalled(*handles[i])) {
                    consume(*handles[i]);
                    result = static_cast<int32_t>(i);
                }
            }
            if (result != kWaitTimedOut) {
                break;
            }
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
        delete handle;
        return true;
    case WaitKind::Thread:
        return closeThreadHandle(handle);
    }
    return false;
}

} // namespace Quillet::platform
