// The one design behind every waitable object of the Linux backend: all
// semaphores, events and threads keep their state under a single
// process-wide mutex, and every change of state wakes all waiters through a
// single condition variable. A waiter re-checks its own handles after each
// wake-up, so a wait over several objects (also "all of them at once") is a
// plain check of their states under that mutex.
#pragma once
#include <pthread.h>
#include <cstdint>
#include "platform/sync.h"

namespace Quillet::platform {

enum class WaitKind : uint32_t { Semaphore = 0x53454d41u, Event = 0x45564e54u, Thread = 0x54485244u };

struct WaitObject {
    WaitKind kind;
    // Semaphore: current and maximum count. Event: count is 0 or 1.
    int32_t count = 0;
    int32_t maximum = 0;
    // Thread only. The handle and the running thread each hold a reference,
    // so the object outlives whichever lets go first.
    bool ended = false;
    bool detached = false;
    uint32_t references = 0;
    uint32_t threadId = 0;
    unsigned exitCode = 0;
    pthread_t thread{};
};

// The mutex that guards the state of every WaitObject.
pthread_mutex_t& waitMutex();
// Wakes every waiter; call with waitMutex held after a change of state.
void waitBroadcast();
// Waits on the shared condition variable until woken or the CLOCK_MONOTONIC
// deadline passes (null: no deadline). Called with waitMutex held.
void waitUntil(const struct timespec* deadline);

// Closes a thread handle (threads.cpp): joins a thread that has ended,
// detaches one that still runs.
bool closeThreadHandle(WaitHandle thread);

} // namespace Quillet::platform
