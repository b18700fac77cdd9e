// The handle behind a WaitHandle on Windows: the system handle, with its
// kind, so that a call for the wrong kind of object is refused here. A thread
// also keeps what is needed to know whether it ended before its handle was
// closed; the handle and the running thread each hold a reference.
#pragma once
#include <cstdint>
#include "platform/sync.h"
#include "platform/win/windows_headers.h"

namespace Quillet::platform {

enum class WaitKind : uint32_t { Semaphore, Event, Thread };

struct WaitObject {
    WaitKind kind;
    HANDLE handle = nullptr;
    // Thread only, under the thread backend's lock.
    bool ended = false;
    bool detached = false;
    uint32_t references = 0;
};

// Closes a thread handle (threads.cpp).
bool closeThreadHandle(WaitHandle thread);

} // namespace Quillet::platform
