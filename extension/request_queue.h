// A bounded queue of the console's project requests, guarded by its own
// lock, with the flag that tells the idle call it has entries. A request
// beyond the capacity is refused, and the first refusal of a run prints one
// trace line. The lock, once made, lives as long as the queue: a step that
// holds it while the extension is terminated still gives it back.
#pragma once
#include <cstddef>
#include <deque>
#include <iterator>
#include <memory>

#include "base/flock.h"

namespace Quillet {

// Prints "KX_Qel: <waiting> <kind> requests wait; further ones are refused".
void traceRequestRefusal(const char* kind, size_t waiting);

template <class Record>
class RequestQueue {
public:
    // The queue's state, read through fields() (without its lock: for
    // readers on the thread that fills and drains it).
    struct Fields {
        std::deque<Record> requests;
        bool pending = false; // requests has entries for the idle call
    };

    // kind names the queue in the trace line; at most capacity requests wait.
    RequestQueue(const char* kind, size_t capacity) : kind_(kind), capacity_(capacity) {}

    // Makes the lock named name, unless there is one already. Until then
    // the queue is used without a lock.
    void createLock(const char* name) {
        if (!lock_)
            lock_ = std::make_unique<FLock>(name);
    }
    // Queues all of first..last and sets the flag, or none of them when
    // they would not fit: false then.
    template <class Iterator>
    bool push(Iterator first, Iterator last) {
        FScopedLock guard(lock_.get());
        const auto count = static_cast<size_t>(std::distance(first, last));
        if (fields_.requests.size() + count > capacity_) {
            // One line per run of refusals, not one per refused request.
            if (!refusalReported_)
                traceRequestRefusal(kind_, fields_.requests.size());
            refusalReported_ = true;
            return false;
        }
        refusalReported_ = false;
        fields_.requests.insert(fields_.requests.end(), first, last);
        fields_.pending = true;
        return true;
    }
    bool push(const Record& request) { return push(&request, &request + 1); }
    // The number of requests waiting now.
    size_t waiting() {
        FScopedLock guard(lock_.get());
        return fields_.requests.size();
    }
    // Takes the first request out into request; false when there is none.
    bool take(Record& request) {
        FScopedLock guard(lock_.get());
        if (fields_.requests.empty())
            return false;
        request = fields_.requests.front();
        fields_.requests.pop_front();
        return true;
    }
    // When the flag is set: clears it and returns true. The requests stay.
    bool takePending() {
        const bool was = fields_.pending;
        fields_.pending = false;
        return was;
    }
    // Empties the queue and clears the flag; the next refusal is traced.
    void drop() {
        FScopedLock guard(lock_.get());
        fields_.requests.clear();
        fields_.pending = false;
        refusalReported_ = false;
    }

    const Fields& fields() const { return fields_; }
    // The lock, or null before createLock.
    FLock* lock() const { return lock_.get(); }

private:
    const char* kind_;
    size_t capacity_;
    Fields fields_;
    std::unique_ptr<FLock> lock_;
    bool refusalReported_ = false; // since the last accepted request
};

} // namespace Quillet
