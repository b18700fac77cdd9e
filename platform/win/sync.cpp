// Recursive locks on critical sections; semaphores, auto-reset events and
// waits on the Windows kernel objects.
#include "platform/sync.h"

#include <new>

#include "platform/win/wait_object.h"
#include "platform/win/windows_headers.h"

namespace Quillet::platform {

// ---- Recursive lock ----------------------------------------------------------

static_assert(sizeof(CRITICAL_SECTION) <= sizeof(RecursiveLockStorage), "a critical section must fit the lock storage");
// The section is constructed directly in the storage's bytes, so their address must suit it.
static_assert(alignof(CRITICAL_SECTION) <= alignof(RecursiveLockStorage), "the lock storage is under-aligned");

namespace {
// The storage is declared as bytes, so launder is needed to reach the section that
// recursiveLockInit constructed there. Calling this before that, or after recursiveLockDestroy, is
// not allowed.
CRITICAL_SECTION* sectionOf(RecursiveLockStorage& lock) {
    return std::launder(reinterpret_cast<CRITICAL_SECTION*>(lock.bytes));
}
} // namespace

// The storage must stay where it is from here until recursiveLockDestroy; a critical section
// cannot be copied or moved.
void recursiveLockInit(RecursiveLockStorage& lock) { InitializeCriticalSection(new (lock.bytes) CRITICAL_SECTION); }

// No thread may hold the lock or wait for it at this point.
void recursiveLockDestroy(RecursiveLockStorage& lock) { DeleteCriticalSection(sectionOf(lock)); }

void recursiveLockEnter(RecursiveLockStorage& lock) { EnterCriticalSection(sectionOf(lock)); }

// Does not wait. It also succeeds when the calling thread holds the lock already, and each success
// needs its own recursiveLockLeave.
bool recursiveLockTryEnter(RecursiveLockStorage& lock) { return TryEnterCriticalSection(sectionOf(lock)) != FALSE; }

void recursiveLockLeave(RecursiveLockStorage& lock) { LeaveCriticalSection(sectionOf(lock)); }

// ---- Semaphores and events -------------------------------------------------

namespace {
// Takes over the handle: it ends up in the returned object or, if there is no memory for one, is
// closed here. A null handle from a failed create call passes through as null.
WaitHandle wrap(WaitKind kind, HANDLE handle) {
    if (handle == nullptr) {
        return nullptr;
    }
    auto* object = new (std::nothrow) WaitObject{kind, handle};
    if (object == nullptr) {
        CloseHandle(handle);
    }
    return object;
}
} // namespace

WaitHandle semaphoreCreate(int32_t initialCount, int32_t maximumCount) {
    if (initialCount < 0 || maximumCount < 1 || initialCount > maximumCount) {
        return nullptr;
    }
    return wrap(WaitKind::Semaphore, CreateSemaphoreW(nullptr, initialCount, maximumCount, nullptr));
}

// A release that would pass the maximum fails as a whole: with a maximum of 3 and a count of 2,
// releasing 2 returns false and the count stays 2.
bool semaphoreRelease(WaitHandle semaphore, int32_t count) {
    if (semaphore == nullptr || semaphore->kind != WaitKind::Semaphore || count < 1) {
        return false;
    }
    return ReleaseSemaphore(semaphore->handle, count, nullptr) != FALSE;
}

WaitHandle eventCreate(bool initiallySet) {
    // FALSE selects auto-reset: a satisfied wait clears the event, so one set lets one waiter
    // through. Setting it twice before anyone waits still releases just one.
    return wrap(WaitKind::Event, CreateEventW(nullptr, FALSE, initiallySet ? TRUE : FALSE, nullptr));
}

bool eventSet(WaitHandle event) {
    return event != nullptr && event->kind == WaitKind::Event && SetEvent(event->handle) != FALSE;
}

bool eventReset(WaitHandle event) {
    return event != nullptr && event->kind == WaitKind::Event && ResetEvent(event->handle) != FALSE;
}

// ---- Waiting ----------------------------------------------------------------

int32_t waitForObjects(std::span<const WaitHandle> handles, bool waitAll, uint32_t timeoutMs) {
    static_assert(MAXIMUM_WAIT_OBJECTS == 64, "the interface promises waits on 64 handles");
    // Also guards the fixed array below, which has 64 places.
    if (handles.empty() || handles.size() > MAXIMUM_WAIT_OBJECTS) {
        return kWaitFailed;
    }
    const auto count = static_cast<DWORD>(handles.size());
    HANDLE system[MAXIMUM_WAIT_OBJECTS];
    for (DWORD i = 0; i < count; ++i) {
        if (handles[i] == nullptr) {
            return kWaitFailed;
        }
        // The array may not name one object twice; Windows refuses it in a
        // wait for all, but not every implementation checks, so check here.
        for (DWORD j = 0; waitAll && j < i; ++j) {
            if (handles[j] == handles[i]) {
                return kWaitFailed;
            }
        }
        system[i] = handles[i]->handle;
    }
    // The timeout goes through unchanged, so 0 tests without waiting and the value of INFINITE
    // waits without limit.
    const DWORD result = WaitForMultipleObjects(count, system, waitAll ? TRUE : FALSE, timeoutMs);
    if (result == WAIT_TIMEOUT) {
        return kWaitTimedOut;
    }
    // In a wait for any, the lowest signalled index is reported, so objects early in the span win
    // over later ones that are ready too.
    if (result >= WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + count) {
        // For a wait on all, any index in range means all are signalled.
        return waitAll ? 0 : static_cast<int32_t>(result - WAIT_OBJECT_0);
    }
    return kWaitFailed;
}

bool closeHandle(WaitHandle handle) {
    if (handle == nullptr) {
        return false;
    }
    // A thread object is shared with the running thread and may have to outlive its handle, so its
    // release goes by reference count. Semaphores and events have one owner and are deleted below.
    if (handle->kind == WaitKind::Thread) {
        return closeThreadHandle(handle);
    }
    // The object is deleted even if CloseHandle fails, so the caller must drop the handle whatever
    // the result.
    const bool closed = CloseHandle(handle->handle) != FALSE;
    delete handle;
    return closed;
}

} // namespace Quillet::platform
