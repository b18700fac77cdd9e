// Synchronisation objects with the semantics of their Windows counterparts.
// This header and its two backends (linux/, win/) are the only code that
// knows the operating system; everything else uses these functions.
#pragma once
#include <cstdint>
#include <span>

namespace Quillet::platform {

// ---- Recursive lock (critical-section semantics) ---------------------------
// Storage lives inside the owner, so a lock needs no allocation. The owning
// thread may enter again; it leaves as often as it entered.
struct alignas(8) RecursiveLockStorage {
    unsigned char bytes[64];
};
void recursiveLockInit(RecursiveLockStorage& lock);     // never fails
void recursiveLockDestroy(RecursiveLockStorage& lock);  // must not be held
void recursiveLockEnter(RecursiveLockStorage& lock);    // blocks, no time-out
bool recursiveLockTryEnter(RecursiveLockStorage& lock); // true: caller owns it now (also when it did already)
void recursiveLockLeave(RecursiveLockStorage& lock);    // by the owner only

// ---- Waitable objects -----------------------------------------------------
// A handle to a counting semaphore, an auto-reset event or a thread. Null is
// the invalid handle. A thread handle is signalled once the thread has ended.
struct WaitObject;
using WaitHandle = WaitObject*;

constexpr uint32_t kWaitInfinite = 0xFFFFFFFFu;
constexpr int32_t kWaitTimedOut = -1;
constexpr int32_t kWaitFailed = -2;

// Counting semaphore; null when the counts are invalid (initial < 0,
// maximum < 1, initial > maximum) or the system refuses.
WaitHandle semaphoreCreate(int32_t initialCount, int32_t maximumCount);
// Adds count; false (and no change) when that would pass the maximum, when
// count < 1 or the handle is not a semaphore.
bool semaphoreRelease(WaitHandle semaphore, int32_t count);

// Auto-reset event: a successful wait consumes the signal. Null on failure.
WaitHandle eventCreate(bool initiallySet);
bool eventSet(WaitHandle event); // false for a handle that is not an event
bool eventReset(WaitHandle event);

// Waits for one (waitAll false) or all (waitAll true) of 1 to 64 handles.
// Returns the index of the handle that satisfied the wait (0 for waitAll),
// kWaitTimedOut, or kWaitFailed for a null handle, no handle or above 64.
// A satisfied wait takes one count of a semaphore and resets an event.
// When several are signalled, the lowest index wins. A wait for all takes
// nothing until all are signalled at once, and (as on Windows) fails when
// it names one handle twice. timeoutMs 0 only checks; kWaitInfinite waits.
int32_t waitForObjects(std::span<const WaitHandle> handles, bool waitAll, uint32_t timeoutMs);
inline int32_t waitForObject(WaitHandle handle, uint32_t timeoutMs) {
    return waitForObjects({&handle, 1}, false, timeoutMs);
}

// Closes any handle. False for null. Closing a thread handle does not stop
// the thread: one that has ended is reaped, one that still runs is let go
// and counted by detachedThreadsRunning (threads.h).
bool closeHandle(WaitHandle handle);

} // namespace Quillet::platform
