// Threads on POSIX threads, with handles that are waitable objects of the
// shared wait core (wait_object.h).
#include "platform/threads.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <new>

#include "platform/linux/wait_object.h"

namespace Quillet::platform {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Callers size stacks the way Windows does, where a few KiB are rounded up
// by the system (the network worker asks for 4096). glibc keeps its thread
// bookkeeping and thread-local storage on that stack and the sanitizers make
// every frame much larger and run their own code there, so every request is
// raised to 256 KiB, or 1 MiB in sanitizer builds.
constexpr size_t kMinimumStack = kSanitized ? size_t{1} << 20 : size_t{256} << 10;

// Threads whose handle was closed before they ended; under waitMutex.
uint32_t gDetachedRunning = 0;

thread_local WaitObject* tCurrentThread = nullptr;
thread_local uint32_t tThreadId = 0;

struct StartBlock {
    ThreadEntry entry;
    void* argument;
    WaitObject* object;
};

size_t stackSizeFor(uint32_t requested) {
    const long page = sysconf(_SC_PAGESIZE);
    const size_t pageSize = page > 0 ? static_cast<size_t>(page) : 4096u;
    size_t size = requested < kMinimumStack ? kMinimumStack : requested;
    return (size + pageSize - 1) / pageSize * pageSize;
}

// Marks the thread ended and drops the running thread's reference. After
// this the thread runs only the remains of its start routine.
void finishThread(WaitObject* object, unsigned exitCode) {
    pthread_mutex_lock(&waitMutex());
    object->ended = true;
    object->exitCode = exitCode;
    if (object->detached) {
        --gDetachedRunning;
    }
    const bool last = --object->references == 0;
    waitBroadcast();
    pthread_mutex_unlock(&waitMutex());
    if (last) {
        delete object;
    }
}

void* threadMain(void* raw) {
    const StartBlock block = *static_cast<StartBlock*>(raw);
    delete static_cast<StartBlock*>(raw);
    const uint32_t id = currentThreadId();
    pthread_mutex_lock(&waitMutex());
    block.object->threadId = id;
    waitBroadcast();
    pthread_mutex_unlock(&waitMutex());

    tCurrentThread = block.object;
    const unsigned exitCode = block.entry(block.argument);
    tCurrentThread = nullptr;
    finishThread(block.object, exitCode);
    return nullptr;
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

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (stackSize != 0) {
        pthread_attr_setstacksize(&attributes, stackSizeFor(stackSize));
    }
    pthread_t thread{};
    const int failed = pthread_create(&thread, &attributes, threadMain, block);
    pthread_attr_destroy(&attributes);
    if (failed != 0) {
        delete object;
        delete block;
        return nullptr;
    }

    // The identifier is the thread's own kernel id, which only the new
    // thread can read; it publishes it before it runs the entry.
    pthread_mutex_lock(&waitMutex());
    object->thread = thread;
    while (object->threadId == 0) {
        waitUntil(nullptr);
    }
    const uint32_t id = object->threadId;
    pthread_mutex_unlock(&waitMutex());
    if (threadId != nullptr) {
        *threadId = id;
    }
    return object;
}

bool closeThreadHandle(WaitHandle thread) {
    pthread_mutex_lock(&waitMutex());
    const bool ended = thread->ended;
    if (!ended) {
        thread->detached = true;
        ++gDetachedRunning;
    }
    const pthread_t system = thread->thread;
    const bool last = --thread->references == 0;
    pthread_mutex_unlock(&waitMutex());
    // A thread that has ended is joined, so that it has left the start
    // routine (and with it this module's code) when the close returns. One
    // that still runs is let go, and counted until it ends.
    if (ended) {
        pthread_join(system, nullptr);
    } else {
        pthread_detach(system);
    }
    if (last) {
        delete thread;
    }
    return true;
}

void threadEnd(unsigned exitCode) {
    WaitObject* object = tCurrentThread;
    tCurrentThread = nullptr;
    if (object != nullptr) {
        finishThread(object, exitCode);
    }
    pthread_exit(nullptr);
}

bool threadExitCode(WaitHandle thread, unsigned* exitCode) {
    if (thread == nullptr || thread->kind != WaitKind::Thread || exitCode == nullptr) {
        return false;
    }
    pthread_mutex_lock(&waitMutex());
    const bool ended = thread->ended;
    if (ended) {
        *exitCode = thread->exitCode;
    }
    pthread_mutex_unlock(&waitMutex());
    return ended;
}

uint32_t detachedThreadsRunning() {
    pthread_mutex_lock(&waitMutex());
    const uint32_t count = gDetachedRunning;
    pthread_mutex_unlock(&waitMutex());
    return count;
}

uint32_t currentThreadId() {
    if (tThreadId == 0) {
        tThreadId = static_cast<uint32_t>(gettid());
    }
    return tThreadId;
}

// Sleeping 0 ms gives the rest of the time slice away, as on Windows.
void threadNameCurrent(const char* name) {
    if (name == nullptr) {
        return;
    }
    char kept[16] = {};
    for (size_t i = 0; i + 1 < sizeof kept && name[i] != '\0'; ++i) {
        kept[i] = name[i];
    }
    pthread_setname_np(pthread_self(), kept);
}

void sleepMs(uint32_t milliseconds) {
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

uint64_t monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// Linux timers are not bound to a coarse tick.

} // namespace Quillet::platform
