// Semaphore and thread tables of the network library's system layer.
#include "vcom/vs_system.h"

#include <atomic>

namespace Quillet::VCOM {

namespace {

constexpr int32_t kSemaphoreMaximum = 0x7FFFFFFF;

// The entry's word: the set-up that made it (high half, 0 while free), a
// flag telling that threads wait (bit 31), and the free units (bits 0 to
// 30, the layer's count). A take and a give-back change it with one atomic
// step, without the table lock, while nobody waits; with waiters they go
// through the table lock, and a give-back hands its unit to a waiting
// thread through the system semaphore.
constexpr uint64_t kWaitingFlag = 0x80000000u;
constexpr uint64_t kUnitsMask = 0x7FFFFFFFu;

uint32_t wordGeneration(uint64_t word) { return static_cast<uint32_t>(word >> 32); }
int32_t wordUnits(uint64_t word) { return static_cast<int32_t>(word & kUnitsMask); }

struct SemaphoreEntry {
    platform::WaitHandle handle; // null while the entry is free
    std::atomic<uint64_t> word;  // see above
    int32_t waiters;             // table lock
    char name[kVsNameLength + 1];
    uint32_t generation; // the set-up that created it
};

void resetEntry(SemaphoreEntry& entry) {
    entry.handle = nullptr;
    entry.word.store(0, std::memory_order_relaxed);
    entry.waiters = 0;
    for (char& c : entry.name) {
        c = '\0';
    }
    entry.generation = 0;
}

struct ThreadEntryRecord {
    int16_t inUse;
    int16_t stopRequested;
    VsThreadEntry entry;
    int16_t priority;
    int32_t stackSize;
    char name[kVsNameLength + 1];
    int32_t threadState;
    int32_t controlFlags;
    platform::WaitHandle controlEvent;
    uint32_t threadId;
    platform::WaitHandle thread;
    void (*waker)(); // called by a stop request
};

struct Tables {
    // Between vsInit and the end of vsExit; guarded by the table lock.
    bool setUp;
    // Cleared when vsExit begins, so that a second vsExit is refused.
    bool tablesInitialised;
    // Counts set-ups, so that a remembered semaphore number of an earlier
    // set-up is recognised as stale.
    uint32_t generation;
    SemaphoreEntry semaphores[kVsSemaphoreLast + 1];
    ThreadEntryRecord threads[kVsThreadLast + 1];
};

Tables gTables{};

// The table lock lives as long as the module: a thread that finds the
// tables torn down (or set up anew) has still entered and left one valid
// lock, where a lock made in vsInit and deleted in vsExit could be deleted
// or made again between a thread's check and its entry.
struct TableLock {
    TableLock() { platform::recursiveLockInit(storage); }
    ~TableLock() { platform::recursiveLockDestroy(storage); }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;
    platform::RecursiveLockStorage storage;
};

platform::RecursiveLockStorage& tableLock() {
    static TableLock lock;
    return lock.storage;
}

std::atomic<uint32_t> gThreadWaitMs{kVsThreadWaitMs};

uint32_t threadWaitMs() { return gThreadWaitMs.load(std::memory_order_relaxed); }

void copyName(char* target, const char* source) {
    uint32_t i = 0;
    for (; source != nullptr && i < kVsNameLength && source[i] != '\0'; ++i) {
        target[i] = source[i];
    }
    for (; i <= kVsNameLength; ++i) {
        target[i] = '\0';
    }
}

bool semaphoreNumberValid(uint16_t number) { return number >= 1 && number <= kVsSemaphoreLast; }
bool threadNumberValid(uint16_t number) { return number >= 1 && number <= kVsThreadLast; }

void clearThreadEntry(ThreadEntryRecord& entry) { entry = ThreadEntryRecord{}; }

// vsLockTables, for this file's own use: an exported function may not be
// inlined into its callers here, and the semaphores take the lock often.
inline bool lockTables() {
    platform::RecursiveLockStorage& lock = tableLock();
    platform::recursiveLockEnter(lock);
    if (!gTables.setUp) {
        platform::recursiveLockLeave(lock);
        return false;
    }
    return true;
}

// Holds the table lock for a scope; owns() is false before vsInit.
class TableGuard {
public:
    TableGuard() : owns_(lockTables()) {}
    ~TableGuard() {
        if (owns_) {
            platform::recursiveLockLeave(tableLock());
        }
    }
    TableGuard(const TableGuard&) = delete;
    TableGuard& operator=(const TableGuard&) = delete;
    bool owns() const { return owns_; }

private:
    bool owns_;
};

} // namespace

// ---- Layer ------------------------------------------------------------------

int32_t vsInit() {
    platform::RecursiveLockStorage& lock = tableLock();
    platform::recursiveLockEnter(lock);
    if (gTables.setUp) {
        platform::recursiveLockLeave(lock);
        return VS_NOT_SET_UP;
    }
    for (auto& entry : gTables.semaphores) {
        resetEntry(entry);
    }
    for (auto& entry : gTables.threads) {
        clearThreadEntry(entry);
    }
    ++gTables.generation;
    gTables.tablesInitialised = true;
    gTables.setUp = true;
    platform::recursiveLockLeave(lock);
    return VS_OK;
}

int32_t vsExit() {
    platform::RecursiveLockStorage& lock = tableLock();
    platform::recursiveLockEnter(lock);
    if (!gTables.setUp || !gTables.tablesInitialised) {
        platform::recursiveLockLeave(lock);
        return VS_NOT_SET_UP;
    }
    gTables.tablesInitialised = false;
    platform::recursiveLockLeave(lock);

    for (uint16_t number = 1; number <= kVsThreadLast; ++number) {
        vsStopThread(number);
        vsDeleteThread(number);
    }

    platform::recursiveLockEnter(lock);
    // A thread that has not ended after its waits may still wait on any
    // semaphore and on its control event: close nothing, keep the tables
    // set up, and let a later vsExit finish once it has ended.
    for (const auto& entry : gTables.threads) {
        if (entry.inUse != 0) {
            gTables.tablesInitialised = true;
            platform::recursiveLockLeave(lock);
            return VS_SYSTEM_FAILED;
        }
    }
    for (auto& entry : gTables.semaphores) {
        if (entry.handle != nullptr) {
            platform::closeHandle(entry.handle);
        }
        resetEntry(entry);
    }
    for (auto& entry : gTables.threads) {
        clearThreadEntry(entry);
    }
    gTables.setUp = false;
    platform::recursiveLockLeave(lock);
    return VS_OK;
}

bool vsIsInitialised() {
    TableGuard guard;
    return guard.owns() && gTables.tablesInitialised;
}

bool vsLockTables() { return lockTables(); }

void vsUnlockTables() { platform::recursiveLockLeave(tableLock()); }

// ---- Semaphores -----------------------------------------------------------

int32_t vsCreateSemaphore(uint16_t* number, int32_t initialCount, const char* name) {
    if (number == nullptr) {
        return VS_OUT_OF_RANGE;
    }
    TableGuard guard;
    if (!guard.owns()) {
        return VS_NOT_SET_UP;
    }
    for (uint16_t n = kVsSemaphoreLast; n >= kVsNamedSemaphoreLowest; --n) {
        SemaphoreEntry& entry = gTables.semaphores[n];
        if (entry.handle != nullptr) {
            continue;
        }
        if (initialCount < 0 || static_cast<uint64_t>(initialCount) > kUnitsMask) {
            return VS_SYSTEM_FAILED; // as the system refuses such a count
        }
        // The free units are counted in the entry (see enterWait); the system
        // semaphore only carries a unit handed to a thread that had to wait.
        platform::WaitHandle handle = platform::semaphoreCreate(0, kSemaphoreMaximum);
        if (handle == nullptr) {
            return VS_SYSTEM_FAILED;
        }
        entry.handle = handle;
        entry.waiters = 0;
        entry.generation = gTables.generation;
        entry.word.store((uint64_t{gTables.generation} << 32) | static_cast<uint64_t>(initialCount),
                         std::memory_order_release);
        copyName(entry.name, name);
        *number = n;
        return VS_OK;
    }
    return VS_NO_FREE_ENTRY;
}

namespace {

// Whether ref names a semaphore of the current tables. Table lock held.
bool refLive(const VsSemaphoreRef& ref) {
    if (!semaphoreNumberValid(ref.number)) {
        return false;
    }
    const SemaphoreEntry& entry = gTables.semaphores[ref.number];
    return entry.handle != nullptr && entry.generation == ref.generation && ref.generation == gTables.generation;
}

// ref's number when it names a semaphore of the current tables, else
// VS_NOT_SET_UP. Table lock held.
int32_t liveNumber(const VsSemaphoreRef& ref) { return refLive(ref) ? int32_t{ref.number} : int32_t{VS_NOT_SET_UP}; }

// A semaphore's free units are counted by the entry's word (see
// SemaphoreEntry): a take that finds a free unit, and a give-back while
// nobody waits, make no system call and need no table lock. Only a thread
// that has to wait sleeps on the system semaphore, to which a give-back
// then hands its unit directly. The same semaphores exclude the same
// sections; a free lock just costs no system call (and, under Wine, no
// round trip to the wine server).

// Takes a free unit of the semaphore that (number, generation) names, if it
// has one and nobody waits. Any thread, no lock.
bool takeFast(uint16_t number, uint32_t generation) {
    if (!semaphoreNumberValid(number) || generation == 0) {
        return false;
    }
    std::atomic<uint64_t>& word = gTables.semaphores[number].word;
    uint64_t seen = word.load(std::memory_order_relaxed);
    while (wordGeneration(seen) == generation && (seen & kWaitingFlag) == 0 && wordUnits(seen) > 0) {
        if (word.compare_exchange_weak(seen, seen - 1, std::memory_order_acquire, std::memory_order_relaxed)) {
            return true;
        }
    }
    return false;
}

// Gives a unit back to the semaphore that (number, generation) names, if
// nobody waits. Any thread, no lock.
bool giveFast(uint16_t number, uint32_t generation) {
    if (!semaphoreNumberValid(number) || generation == 0) {
        return false;
    }
    std::atomic<uint64_t>& word = gTables.semaphores[number].word;
    uint64_t seen = word.load(std::memory_order_relaxed);
    while (wordGeneration(seen) == generation && (seen & kWaitingFlag) == 0 &&
           static_cast<uint64_t>(wordUnits(seen)) < kUnitsMask) {
        if (word.compare_exchange_weak(seen, seen + 1, std::memory_order_release, std::memory_order_relaxed)) {
            return true;
        }
    }
    return false;
}

// Takes a free unit of number (null: taken), or notes a waiter and hands
// out the handle to sleep on. Table lock held.
platform::WaitHandle enterWait(uint16_t number) {
    SemaphoreEntry& entry = gTables.semaphores[number];
    uint64_t seen = entry.word.load(std::memory_order_relaxed);
    for (;;) {
        if (wordUnits(seen) > 0) {
            if (entry.word.compare_exchange_weak(seen, seen - 1, std::memory_order_acquire,
                                                 std::memory_order_relaxed)) {
                return nullptr;
            }
            continue;
        }
        // From here on give-backs go through the table lock and hand over.
        if (entry.word.compare_exchange_weak(seen, seen | kWaitingFlag, std::memory_order_acq_rel,
                                             std::memory_order_relaxed)) {
            break;
        }
    }
    ++entry.waiters;
    return entry.handle;
}

// One waiter fewer; the last one clears the flag. Table lock held.
void countWaiterOut(SemaphoreEntry& entry) {
    if (entry.waiters > 0 && --entry.waiters == 0) {
        entry.word.fetch_and(~kWaitingFlag, std::memory_order_release);
    }
}

// Sleeps on handle (a waiter noted by enterWait) until a give-back hands a
// unit over; nothing for a unit taken already (null handle).
int32_t finishWait(uint16_t number, platform::WaitHandle handle) {
    if (handle == nullptr) {
        return VS_OK;
    }
    if (platform::waitForObject(handle, platform::kWaitInfinite) == 0) {
        return VS_OK; // the give-back has counted the waiter out
    }
    TableGuard guard;
    if (guard.owns()) {
        SemaphoreEntry& entry = gTables.semaphores[number];
        if (entry.handle == handle) {
            countWaiterOut(entry);
        }
    }
    return VS_SYSTEM_FAILED;
}

// Gives one unit back to a semaphore in use: to a waiting thread when
// there is one, else to the free units. Table lock held.
void signalEntry(uint16_t number) {
    SemaphoreEntry& entry = gTables.semaphores[number];
    if (entry.handle == nullptr) {
        return;
    }
    if (entry.waiters > 0) {
        if (platform::semaphoreRelease(entry.handle, 1)) {
            countWaiterOut(entry);
        }
        return;
    }
    uint64_t seen = entry.word.load(std::memory_order_relaxed);
    while (static_cast<uint64_t>(wordUnits(seen)) < kUnitsMask) {
        if (entry.word.compare_exchange_weak(seen, seen + 1, std::memory_order_release, std::memory_order_relaxed)) {
            return;
        }
    }
}

// A shared ref read whole: this layer writes it whole (storeRef).
VsSemaphoreRef loadRef(const VsSemaphoreRef& ref) {
    static_assert(std::atomic_ref<VsSemaphoreRef>::is_always_lock_free, "a ref is read without a lock");
    return std::atomic_ref<VsSemaphoreRef>(const_cast<VsSemaphoreRef&>(ref)).load(std::memory_order_acquire);
}

void storeRef(VsSemaphoreRef& ref, VsSemaphoreRef value) {
    std::atomic_ref<VsSemaphoreRef>(ref).store(value, std::memory_order_release);
}

// The fast take of a shared ref's semaphore; *taken (may be null) gets it.
bool takeRefFast(const VsSemaphoreRef& ref, VsSemaphoreRef* taken) {
    const VsSemaphoreRef seen = loadRef(ref);
    if (!takeFast(seen.number, seen.generation)) {
        return false;
    }
    if (taken != nullptr) {
        *taken = seen;
    }
    return true;
}

// Creates the semaphore of ref when ref names none. Table lock held.
int32_t ensureLocked(VsSemaphoreRef& ref, int32_t initialCount, const char* name) {
    if (refLive(ref)) {
        return ref.number;
    }
    uint16_t number = 0;
    const int32_t created = vsCreateSemaphore(&number, initialCount, name);
    if (created != VS_OK) {
        return created;
    }
    storeRef(ref, VsSemaphoreRef{number, gTables.generation});
    return number;
}

// Takes the semaphore that find names: find runs (reading a remembered
// semaphore, perhaps making it) under the same hold of the table lock in
// which the waiter is noted, so a lock costs two holds of the table lock
// however it is named. find answers the number, or a negative code.
template <class Find>
int32_t takeFound(Find find, VsSemaphoreRef* taken) {
    uint16_t number = 0;
    platform::WaitHandle handle = nullptr;
    {
        TableGuard guard;
        if (!guard.owns()) {
            return VS_NOT_SET_UP;
        }
        const int32_t found = find();
        if (found <= 0) {
            return found < 0 ? found : VS_NOT_SET_UP;
        }
        number = static_cast<uint16_t>(found);
        if (taken != nullptr) {
            taken->number = number;
            taken->generation = gTables.semaphores[number].generation;
        }
        handle = enterWait(number);
    }
    const int32_t waited = finishWait(number, handle);
    if (waited != VS_OK && taken != nullptr) {
        *taken = VsSemaphoreRef{};
    }
    return waited;
}

} // namespace

int32_t vsWaitSemaphore(uint16_t number) {
    if (!semaphoreNumberValid(number)) {
        return VS_OUT_OF_RANGE;
    }
    platform::WaitHandle handle = nullptr;
    {
        TableGuard guard;
        if (!guard.owns() || gTables.semaphores[number].handle == nullptr) {
            return VS_NOT_SET_UP;
        }
        handle = enterWait(number);
    }
    return finishWait(number, handle);
}

int32_t vsWaitSemaphore(const VsSemaphoreRef& ref) {
    if (takeRefFast(ref, nullptr)) {
        return VS_OK;
    }
    // ref is read under the table lock only: another thread may be making
    // its semaphore (vsEnsureSemaphore) and storing the number meanwhile.
    return takeFound([&ref] { return semaphoreNumberValid(ref.number) ? liveNumber(ref) : int32_t{VS_OUT_OF_RANGE}; },
                     nullptr);
}

int32_t vsWaitSharedSemaphore(const VsSemaphoreRef& ref, VsSemaphoreRef* taken) {
    if (taken != nullptr) {
        *taken = VsSemaphoreRef{};
    }
    if (takeRefFast(ref, taken)) {
        return VS_OK;
    }
    return takeFound([&ref] { return liveNumber(ref); }, taken);
}

int32_t vsEnsureAndWaitSemaphore(VsSemaphoreRef& ref, int32_t initialCount, const char* name, VsSemaphoreRef* taken) {
    if (taken != nullptr) {
        *taken = VsSemaphoreRef{};
    }
    if (takeRefFast(ref, taken)) {
        return VS_OK;
    }
    return takeFound([&]() { return ensureLocked(ref, initialCount, name); }, taken);
}

void vsSignalSemaphore(uint16_t number) {
    if (!semaphoreNumberValid(number)) {
        return;
    }
    TableGuard guard;
    if (!guard.owns()) {
        return;
    }
    signalEntry(number);
}

void vsSignalSemaphore(const VsSemaphoreRef& ref) {
    if (giveFast(ref.number, ref.generation)) {
        return;
    }
    TableGuard guard;
    if (!guard.owns()) {
        return;
    }
    // Tested and released under one hold of the table lock, so the tables
    // cannot be set up anew in between.
    if (refLive(ref)) {
        signalEntry(ref.number);
    }
}

int32_t vsEnsureSemaphore(VsSemaphoreRef& ref, int32_t initialCount, const char* name) {
    TableGuard guard;
    if (!guard.owns()) {
        return VS_NOT_SET_UP;
    }
    return ensureLocked(ref, initialCount, name);
}

uint16_t vsSemaphoreNumber(const VsSemaphoreRef& ref) {
    // Read under the table lock, as vsEnsureSemaphore writes ref under it.
    TableGuard guard;
    if (!guard.owns()) {
        return 0;
    }
    return refLive(ref) ? ref.number : 0;
}

bool vsSemaphoreInfo(uint16_t number, VsSemaphoreInfo* info) {
    if (!semaphoreNumberValid(number) || info == nullptr) {
        return false;
    }
    TableGuard guard;
    if (!guard.owns() || gTables.semaphores[number].handle == nullptr) {
        return false;
    }
    const SemaphoreEntry& entry = gTables.semaphores[number];
    info->count = wordUnits(entry.word.load(std::memory_order_relaxed));
    info->waiters = entry.waiters;
    copyName(info->name, entry.name);
    return true;
}

// ---- Threads ----------------------------------------------------------------

int32_t vsCreateThread(uint16_t* number, VsThreadEntry entry, int16_t priority, int32_t stackSize, const char* name) {
    if (number == nullptr || entry == nullptr) {
        return VS_OUT_OF_RANGE;
    }
    TableGuard guard;
    if (!guard.owns()) {
        return VS_NOT_SET_UP;
    }
    for (uint16_t n = kVsThreadLast; n >= kVsThreadLowest; --n) {
        ThreadEntryRecord& record = gTables.threads[n];
        if (record.inUse != 0) {
            continue;
        }
        platform::WaitHandle event = platform::eventCreate(false);
        if (event == nullptr) {
            return VS_SYSTEM_FAILED;
        }
        clearThreadEntry(record);
        record.entry = entry;
        record.priority = priority;
        record.stackSize = stackSize;
        copyName(record.name, name);
        record.threadState = kVsThreadNotRunning;
        record.controlEvent = event;
        record.inUse = 1;
        *number = n;
        return VS_OK;
    }
    return VS_NO_FREE_ENTRY;
}

int32_t vsStartThread(uint16_t number) {
    if (!threadNumberValid(number)) {
        return VS_OUT_OF_RANGE;
    }
    TableGuard guard;
    if (!guard.owns()) {
        return VS_NOT_SET_UP;
    }
    ThreadEntryRecord& record = gTables.threads[number];
    if (record.inUse == 0) {
        return VS_NOT_IN_USE;
    }
    if (record.thread != nullptr) {
        return VS_NOT_SET_UP;
    }
    // The new thread cannot look itself up before the identifier is stored:
    // every table operation it makes waits for the lock held here.
    uint32_t id = 0;
    const uint32_t stack = record.stackSize > 0 ? static_cast<uint32_t>(record.stackSize) : 0u;
    platform::WaitHandle thread = platform::threadStart(record.entry, nullptr, stack, &id);
    if (thread == nullptr) {
        return VS_SYSTEM_FAILED;
    }
    record.thread = thread;
    record.threadId = id;
    record.threadState = kVsThreadRunning;
    return VS_OK;
}

int32_t vsStopThread(uint16_t number) {
    if (!threadNumberValid(number)) {
        return VS_OUT_OF_RANGE;
    }
    platform::WaitHandle thread = nullptr;
    void (*waker)() = nullptr;
    {
        TableGuard guard;
        if (!guard.owns()) {
            return VS_NOT_SET_UP;
        }
        ThreadEntryRecord& record = gTables.threads[number];
        if (record.inUse == 0) {
            return VS_NOT_IN_USE;
        }
        if (record.threadState == kVsThreadNotRunning || record.thread == nullptr) {
            return VS_NOT_SET_UP;
        }
        record.stopRequested = 1;
        record.controlFlags |= kVsStopFlag;
        if (!platform::eventSet(record.controlEvent)) {
            record.stopRequested = 0;
            return VS_SYSTEM_FAILED;
        }
        thread = record.thread;
        waker = record.waker;
    }
    if (waker != nullptr) {
        waker();
    }
    const bool ended = platform::waitForObject(thread, threadWaitMs()) == 0;
    TableGuard guard;
    if (!guard.owns()) {
        return VS_NOT_SET_UP;
    }
    ThreadEntryRecord& record = gTables.threads[number];
    if (!ended || record.thread != thread) {
        return VS_SYSTEM_FAILED;
    }
    platform::closeHandle(record.thread);
    record.thread = nullptr;
    record.threadId = 0;
    record.threadState = kVsThreadNotRunning;
    return VS_OK;
}

int32_t vsDeleteThread(uint16_t number) {
    if (!threadNumberValid(number)) {
        return VS_OUT_OF_RANGE;
    }
    platform::WaitHandle runningThread = nullptr;
    {
        TableGuard guard;
        if (!guard.owns()) {
            return VS_NOT_SET_UP;
        }
        ThreadEntryRecord& record = gTables.threads[number];
        if (record.inUse == 0) {
            return VS_NOT_IN_USE;
        }
        // Wait on any thread that has a handle, not only one marked running:
        // vsEndThread marks the entry finished before the thread has left,
        // and a module may be unloaded right after the entry is freed.
        if (record.thread != nullptr) {
            runningThread = record.thread;
        }
    }
    // The wait happens without the lock: the thread needs it for vsEndThread.
    const bool ended = runningThread == nullptr || platform::waitForObject(runningThread, threadWaitMs()) == 0;
    TableGuard guard;
    if (!guard.owns()) {
        return VS_NOT_SET_UP;
    }
    ThreadEntryRecord& record = gTables.threads[number];
    if (record.inUse == 0) {
        return VS_NOT_IN_USE;
    }
    // A thread that has not ended may still wait on its control event, and
    // its vsEndThread needs the entry: both stay until a later delete.
    if (!ended && record.thread == runningThread) {
        return VS_SYSTEM_FAILED;
    }
    if (record.thread != nullptr) {
        platform::closeHandle(record.thread);
    }
    if (record.controlEvent != nullptr) {
        platform::closeHandle(record.controlEvent);
    }
    clearThreadEntry(record);
    return VS_OK;
}

uint16_t vsCurrentThread() {
    TableGuard guard;
    if (!guard.owns()) {
        return 0;
    }
    const uint32_t me = platform::currentThreadId();
    for (uint16_t n = 1; n <= kVsThreadLast; ++n) {
        if (gTables.threads[n].inUse != 0 && gTables.threads[n].threadId == me) {
            return n;
        }
    }
    return 0;
}

void vsEndThread() {
    {
        TableGuard guard;
        if (!guard.owns()) {
            return;
        }
        const uint16_t number = vsCurrentThread();
        if (number == 0) {
            return;
        }
        ThreadEntryRecord& record = gTables.threads[number];
        record.threadId = 0;
        record.controlFlags = 0;
        record.stopRequested = 0;
        record.threadState = kVsThreadNotRunning;
    }
    platform::threadEnd(0);
}

void vsSetThreadWaitMs(uint32_t milliseconds) { gThreadWaitMs.store(milliseconds, std::memory_order_relaxed); }

bool vsThreadStopRequested(uint16_t number) {
    if (!threadNumberValid(number)) {
        return false;
    }
    TableGuard guard;
    return guard.owns() && gTables.threads[number].inUse != 0 && gTables.threads[number].stopRequested != 0;
}

platform::WaitHandle vsThreadControlEvent(uint16_t number) {
    if (!threadNumberValid(number)) {
        return nullptr;
    }
    TableGuard guard;
    if (!guard.owns() || gTables.threads[number].inUse == 0) {
        return nullptr;
    }
    return gTables.threads[number].controlEvent;
}

bool vsSetThreadWaker(uint16_t number, void (*waker)()) {
    if (!threadNumberValid(number)) {
        return false;
    }
    TableGuard guard;
    if (!guard.owns() || gTables.threads[number].inUse == 0) {
        return false;
    }
    gTables.threads[number].waker = waker;
    return true;
}

bool vsThreadInfo(uint16_t number, VsThreadInfo* info) {
    if (!threadNumberValid(number) || info == nullptr) {
        return false;
    }
    TableGuard guard;
    if (!guard.owns() || gTables.threads[number].inUse == 0) {
        return false;
    }
    const ThreadEntryRecord& record = gTables.threads[number];
    info->threadState = record.threadState;
    info->controlFlags = record.controlFlags;
    info->priority = record.priority;
    info->stackSize = record.stackSize;
    info->threadId = record.threadId;
    info->hasHandle = record.thread != nullptr;
    copyName(info->name, record.name);
    return true;
}

} // namespace Quillet::VCOM
