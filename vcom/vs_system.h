// The network library's own system layer: a process-wide table of numbered,
// named semaphores used as locks, and a table of numbered threads, both
// guarded by one table lock. Objects refer to a semaphore or a thread by its
// number. The connection service calls vsInit before it starts the network
// and vsExit at the end; both may run again later in the same process.
#pragma once
#include <cstdint>

#include "platform/sync.h"
#include "platform/threads.h"

namespace Quillet::VCOM {

// Result codes of this layer.
enum VsResult : int32_t {
    VS_OK = 0,
    VS_OUT_OF_RANGE = static_cast<int32_t>(0x80000005u), // number outside the table
    VS_NOT_IN_USE = static_cast<int32_t>(0x80000007u),   // entry not in use
    VS_NOT_SET_UP = static_cast<int32_t>(0x80000008u),   // already done, or not set up
    VS_NO_FREE_ENTRY = static_cast<int32_t>(0x80000010u),
    VS_SYSTEM_FAILED = static_cast<int32_t>(0x80000013u), // a system call failed
};

constexpr uint16_t kVsSemaphoreLast = 100;       // valid numbers 1 .. 100
constexpr uint16_t kVsNamedSemaphoreLowest = 50; // named ones take 100 down to 50
constexpr uint16_t kVsThreadLast = 50;           // valid numbers 1 .. 50
constexpr uint16_t kVsThreadLowest = 25;         // new threads take 50 down to 25
constexpr uint32_t kVsNameLength = 9;            // characters kept of a name
constexpr int32_t kVsThreadNotRunning = 16;
constexpr int32_t kVsThreadRunning = 1;
constexpr int32_t kVsStopFlag = 0x10000;   // controlFlags bit: asked to stop
constexpr uint32_t kVsThreadWaitMs = 5000; // how long stop and delete wait

using VsThreadEntry = platform::ThreadEntry; // called with a null argument

// ---- Layer ------------------------------------------------------------------

// Sets up empty tables. VS_NOT_SET_UP when already set up (the tables keep
// their entries).
int32_t vsInit();
// Stops and deletes every thread of the table, then closes every semaphore
// and takes the tables down. VS_NOT_SET_UP when not set up. When a thread has
// not ended after its waits, it may still use any semaphore and its control
// event: then nothing is closed, the tables stay set up with that thread's
// entry, and VS_SYSTEM_FAILED is returned; a later vsExit finishes the job.
int32_t vsExit();
// True between vsInit and vsExit.
bool vsIsInitialised();

// The table lock (recursive), which lives as long as the module. Callers
// that test for a semaphore and create it hold it around both. vsLockTables
// answers false (and holds nothing) while the layer is not set up; only a
// caller it answered true may call vsUnlockTables.
bool vsLockTables();
void vsUnlockTables();

// ---- Semaphores -----------------------------------------------------------

// Takes the first free entry from 100 down to 50 for a semaphore with the
// initial count and the maximum 0x7FFFFFFF, named by at most 9 characters of
// name (null: no name). *number gets its number. VS_NO_FREE_ENTRY when the
// range is full, VS_SYSTEM_FAILED when the system refuses, VS_NOT_SET_UP
// before vsInit, VS_OUT_OF_RANGE for a null number. Takes the table lock
// itself, so holding it is allowed but not needed.
int32_t vsCreateSemaphore(uint16_t* number, int32_t initialCount, const char* name);

// Takes one count (no time limit). VS_OUT_OF_RANGE outside 1 .. 100,
// VS_NOT_SET_UP for a free entry or before vsInit, VS_SYSTEM_FAILED when the
// wait fails. A semaphore used as a lock is not re-entrant.
int32_t vsWaitSemaphore(uint16_t number);
// Gives one count back; nothing happens for a number out of range, a free
// entry or before vsInit.
void vsSignalSemaphore(uint16_t number);

// A remembered semaphore: its number and the set-up (vsInit) it belongs to.
// After vsExit and a new vsInit the number no longer names it, and
// vsEnsureSemaphore creates it anew on its next use.
// A ref that several threads share is written only by this layer, whole
// and atomically, so it may be read whole without the table lock.
struct alignas(8) VsSemaphoreRef {
    uint16_t number = 0;
    uint32_t generation = 0;
};
// The number of ref's semaphore when it exists in the current tables;
// otherwise creates it (initialCount, name), stores it in ref and returns
// its number. A negative code of vsCreateSemaphore when that fails. Safe to
// call from several threads at once.
int32_t vsEnsureSemaphore(VsSemaphoreRef& ref, int32_t initialCount, const char* name);
// ref's number when it names a semaphore of the current tables, else 0.
uint16_t vsSemaphoreNumber(const VsSemaphoreRef& ref);
// Take and give back ref's semaphore only while ref names it in the current
// tables: a section that spans vsExit and vsInit takes nothing from, and
// gives nothing to, a semaphore made anew under the same number. The wait
// answers VS_NOT_SET_UP when ref names none.
int32_t vsWaitSemaphore(const VsSemaphoreRef& ref);
void vsSignalSemaphore(const VsSemaphoreRef& ref);
// Takes the semaphore that a shared ref names, reading ref under the table
// lock (another thread may make it meanwhile); *taken (may be null) gets
// what was taken, for vsSignalSemaphore, or a ref that names none when the
// wait fails. VS_NOT_SET_UP when ref names none.
int32_t vsWaitSharedSemaphore(const VsSemaphoreRef& ref, VsSemaphoreRef* taken);
// The same, making ref's semaphore first (as vsEnsureSemaphore) when it
// names none; a negative code of vsCreateSemaphore when that fails.
int32_t vsEnsureAndWaitSemaphore(VsSemaphoreRef& ref, int32_t initialCount, const char* name, VsSemaphoreRef* taken);

// The layer's view of a semaphore, for diagnostics: false for a free entry
// or a number out of range.
struct VsSemaphoreInfo {
    int32_t count;
    int32_t waiters;
    char name[kVsNameLength + 1];
};
bool vsSemaphoreInfo(uint16_t number, VsSemaphoreInfo* info);

// ---- Threads ----------------------------------------------------------------

// Takes the first free entry from 50 down to 25 for a thread that will run
// entry(nullptr), with its priority value (stored, not applied), stack size
// and name; creates its control event. The thread is not started.
// VS_NO_FREE_ENTRY when the range is full, VS_SYSTEM_FAILED when the event
// cannot be made, VS_NOT_SET_UP before vsInit, VS_OUT_OF_RANGE for a null
// number or entry.
int32_t vsCreateThread(uint16_t* number, VsThreadEntry entry, int16_t priority, int32_t stackSize, const char* name);
// Starts a created thread. VS_OUT_OF_RANGE outside 1 .. 50, VS_NOT_IN_USE
// for a free entry, VS_NOT_SET_UP when it has a handle already (or before
// vsInit), VS_SYSTEM_FAILED when the system refuses.
int32_t vsStartThread(uint16_t number);
// Asks a running thread to stop (stop flag, bit 0x10000, control event) and
// waits up to 5000 ms for it to end. VS_NOT_IN_USE for a free entry,
// VS_NOT_SET_UP for a thread that is not running, VS_SYSTEM_FAILED when the
// signal fails or the thread did not end in time.
int32_t vsStopThread(uint16_t number);
// Waits up to 5000 ms for a running thread, then closes its handles and
// frees the entry. VS_OUT_OF_RANGE, VS_NOT_IN_USE as above; VS_SYSTEM_FAILED
// when the thread has not ended: its entry and control event stay for it.
int32_t vsDeleteThread(uint16_t number);
// Number of the calling thread in the table, 0 when it is not there.
uint16_t vsCurrentThread();
// A table thread's last act: marks its entry not running and ends the
// thread with exit code 0. A thread that is not in the table (or a call
// before vsInit) returns without ending: only table threads may be ended.
void vsEndThread();

// How long vsStopThread and vsDeleteThread wait for a thread to end:
// kVsThreadWaitMs unless a test of a thread that does not end shortens it.
void vsSetThreadWaitMs(uint32_t milliseconds);

// For a table thread's entry function: whether its stop was requested, and
// its auto-reset control event (signalled with the request). False / null
// for a number that is not in use.
bool vsThreadStopRequested(uint16_t number);
platform::WaitHandle vsThreadControlEvent(uint16_t number);
// For a table thread that sleeps on something other than its control event:
// vsStopThread calls waker (any thread, no table lock held, after the stop
// request is set) so that the thread wakes and sees the request. Null
// removes it. False for a number that is not in use.
bool vsSetThreadWaker(uint16_t number, void (*waker)());

// The layer's view of a thread, for diagnostics: false for a free entry or a
// number out of range.
struct VsThreadInfo {
    int32_t threadState;
    int32_t controlFlags;
    int16_t priority;
    int32_t stackSize;
    uint32_t threadId;
    bool hasHandle;
    char name[kVsNameLength + 1];
};
bool vsThreadInfo(uint16_t number, VsThreadInfo* info);

} // namespace Quillet::VCOM
