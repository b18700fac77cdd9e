// Threads through the C runtime's _beginthreadex, sleeping and the tick
// count. The timer resolution is left as the system has it.
#include "platform/threads.h"

#include <process.h>

#include <new>

#include "platform/win/wait_object.h"
#include "platform/win/windows_headers.h"

namespace Quillet::platform {

namespace {

// Guards the ended/detached/references fields of every thread object and
// the count of detached threads.
SRWLOCK gThreadLock = SRWLOCK_INIT;
uint32_t gDetachedRunning = 0;

// The calling thread's object, for threadEnd. A system TLS slot, not
// thread_local: the static runtime emulates thread_local with handles that
// it never gives back when the module is unloaded (2 to 4 per load).
class CurrentThreadSlot {
public:
    CurrentThreadSlot() : slot_(TlsAlloc()) {}
    ~CurrentThreadSlot() {
        if (slot_ != TLS_OUT_OF_INDEXES) {
            TlsFree(slot_);
        }
    }
    CurrentThreadSlot(const CurrentThreadSlot&) = delete;
    CurrentThreadSlot& operator=(const CurrentThreadSlot&) = delete;

    void set(WaitObject* object) {
        if (slot_ != TLS_OUT_OF_INDEXES) {
            TlsSetValue(slot_, object);
        }
    }
    WaitObject* get() const {
        return slot_ != TLS_OUT_OF_INDEXES ? static_cast<WaitObject*>(TlsGetValue(slot_)) : nullptr;
    }

private:
    DWORD slot_;
};

CurrentThreadSlot gCurrentThread;

struct StartBlock {
    ThreadEntry entry;
    void* argument;
    WaitObject* object;
};

// How long closing the handle of an ended thread waits for it to leave the
// runtime's start routine. Bounded, because a thread's last steps take the
// loader lock, which a caller inside a module notification may hold.
constexpr DWORD kEndedThreadGraceMs = 1000;

void finishThread(WaitObject* object) {
    AcquireSRWLockExclusive(&gThreadLock);
    object->ended = true;
    if (object->detached) {
        --gDetachedRunning;
    }
    const bool last = --object->references == 0;
    ReleaseSRWLockExclusive(&gThreadLock);
    if (last) {
        delete object;
    }
}

unsigned __stdcall threadMain(void* raw) {
    const StartBlock block = *static_cast<StartBlock*>(raw);
    delete static_cast<StartBlock*>(raw);
    gCurrentThread.set(block.object);
    const unsigned exitCode = block.entry(block.argument);
    gCurrentThread.set(nullptr);
    finishThread(block.object);
    return exitCode;
}

} // namespace

WaitHandle threadStart(ThreadEntry entry, void* argument, uint32_t stackSize, uint32_t* threadId) {
    if (entry == nullptr) {
        return nullptr;
    }
    auto* object = new (std::nothrow) WaitObject{WaitKind::Thread};
    auto* block = new (std::nothrow) StartBlock{entry, argument, object};
    if (object == nullptr || block == nullptr) {
        delete object;
        delete block;
        return nullptr;
    }
    object->references = 2; // the handle and the running thread
    // The system rounds the stack size up to its allocation granularity.
    unsigned id = 0;
    const uintptr_t handle = _beginthreadex(nullptr, stackSize, threadMain, block, 0, &id);
    if (handle == 0) {
        delete object;
        delete block;
        return nullptr;
    }
    object->handle = reinterpret_cast<HANDLE>(handle);
    if (threadId != nullptr) {
        *threadId = id;
    }
    return object;
}

bool closeThreadHandle(WaitHandle thread) {
    AcquireSRWLockExclusive(&gThreadLock);
    const bool ended = thread->ended;
    if (!ended) {
        thread->detached = true;
        ++gDetachedRunning;
    }
    const HANDLE handle = thread->handle;
    const bool last = --thread->references == 0;
    ReleaseSRWLockExclusive(&gThreadLock);
    // A thread whose entry has returned is given a moment to leave the start
    // routine, so that it has left this module's code when the close returns.
    if (ended) {
        WaitForSingleObject(handle, kEndedThreadGraceMs);
    }
    const bool closed = CloseHandle(handle) != FALSE;
    if (last) {
        delete thread;
    }
    return closed;
}

void threadEnd(unsigned exitCode) {
    WaitObject* object = gCurrentThread.get();
    gCurrentThread.set(nullptr);
    if (object != nullptr) {
        finishThread(object);
    }
    _endthreadex(exitCode);
    // _endthreadex does not return; this only tells the compiler so.
    ExitThread(exitCode);
}

bool threadExitCode(WaitHandle thread, unsigned* exitCode) {
    if (thread == nullptr || thread->kind != WaitKind::Thread || exitCode == nullptr) {
        return false;
    }
    // GetExitCodeThread alone cannot tell a running thread from one that
    // ended with STILL_ACTIVE (259); the handle's state can.
    DWORD code = 0;
    if (WaitForSingleObject(thread->handle, 0) != WAIT_OBJECT_0 || GetExitCodeThread(thread->handle, &code) == FALSE) {
        return false;
    }
    *exitCode = code;
    return true;
}

uint32_t detachedThreadsRunning() {
    AcquireSRWLockShared(&gThreadLock);
    const uint32_t count = gDetachedRunning;
    ReleaseSRWLockShared(&gThreadLock);
    return count;
}

uint32_t currentThreadId() { return GetCurrentThreadId(); }

void threadNameCurrent(const char* name) {
    if (name == nullptr) {
        return;
    }
    // Looked up, not imported: systems before Windows 10 1607 lack it.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) {
        return;
    }
    const auto set =
        reinterpret_cast<SetDescription>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
    if (set == nullptr) {
        return;
    }
    wchar_t wide[16] = {};
    for (size_t i = 0; i + 1 < sizeof wide / sizeof wide[0] && name[i] != '\0'; ++i) {
        wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(name[i]));
    }
    set(GetCurrentThread(), wide);
}

void sleepMs(uint32_t milliseconds) { Sleep(milliseconds); }

// The performance counter, not the tick count: the tick count moves in
// steps of 10 to 16 ms (under Wine only when the wine server looks at the
// time), which makes a 20 ms schedule counted on it miss a pass now and then.
uint64_t monotonicMs() {
    // The counter's frequency is fixed at boot: read once.
    static const uint64_t perSecond = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return static_cast<uint64_t>(frequency.QuadPart);
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    const auto ticks = static_cast<uint64_t>(counter.QuadPart);
    // Split so that the product cannot overflow for any uptime.
    return ticks / perSecond * 1000 + ticks % perSecond * 1000 / perSecond;
}

} // namespace Quillet::platform
