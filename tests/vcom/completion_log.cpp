// Completion recorder of the network tests.
#include "tests/vcom/completion_log.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/threads.h"

namespace Quillet::testing_support::vcom_tests {

using namespace Quillet::VCOM;

namespace {

// Collects network completions in one process-wide list that a mutex guards, so they can be
// recorded on one thread and awaited on another. record() appends and wakes the waiters, and
// next() hands out each entry once by marking it taken. all() and count() ignore that mark and see
// everything since the last clear().
struct Entry {
    Completion completion;
    bool taken;
};

std::mutex gMutex;
std::condition_variable gChanged;
std::vector<Entry> gEntries;

} // namespace

void CompletionLog::record(int32_t handle, const DriverEvent* event) {
    if (event == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(gMutex);
        // Copies the event's fields, so the pointer is not needed after the call, and notes the
        // thread that delivered it.
        gEntries.push_back({{handle, event->type, event->value, platform::currentThreadId()}, false});
    }
    gChanged.notify_all();
}

void CompletionLog::clear() {
    std::lock_guard<std::mutex> lock(gMutex);
    gEntries.clear();
}

std::optional<Completion> CompletionLog::next(int32_t handle, int32_t type, uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(gMutex);
    std::optional<Completion> found;
    // The predicate runs under the lock and before any waiting, so a completion recorded earlier
    // is returned at once. At the time-out found stays empty.
    gChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (Entry& entry : gEntries) {
            if (!entry.taken && entry.completion.handle == handle && entry.completion.type == type) {
                entry.taken = true;
                found = entry.completion;
                return true;
            }
        }
        return false;
    });
    return found;
}

std::vector<Completion> CompletionLog::all() {
    std::lock_guard<std::mutex> lock(gMutex);
    std::vector<Completion> result;
    for (const Entry& entry : gEntries) {
        result.push_back(entry.completion);
    }
    return result;
}

int CompletionLog::count(int32_t handle, int32_t type) {
    std::lock_guard<std::mutex> lock(gMutex);
    int n = 0;
    for (const Entry& entry : gEntries) {
        n += entry.completion.handle == handle && entry.completion.type == type ? 1 : 0;
    }
    return n;
}

} // namespace Quillet::testing_support::vcom_tests
