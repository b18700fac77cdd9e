// Waiting in tests: every wait has a time-out.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/threads.h"

namespace Quillet::testing_support {

using Pump = std::function<void()>;

inline constexpr uint32_t kDefaultWaitMs = 5000;

// Asks done() until it answers true or timeoutMs have passed, and calls step
// between two questions (without a step, sleeps 1 ms); at the time-out
// done() is asked once more. True when done.
inline bool waitUntil(const std::function<bool()>& done, uint32_t timeoutMs = kDefaultWaitMs, const Pump& step = {}) {
    const uint64_t end = platform::monotonicMs() + timeoutMs;
    while (!done()) {
        if (platform::monotonicMs() >= end) {
            return done();
        }
        if (step) {
            step();
        } else {
            platform::sleepMs(1);
        }
    }
    return true;
}

// The same, calling pump (the code under test) and sleeping 1 ms between
// two questions.
inline bool pumpUntil(const Pump& pump, const std::function<bool()>& done, uint32_t timeoutMs = kDefaultWaitMs) {
    return waitUntil(done, timeoutMs, [&] {
        if (pump) {
            pump();
        }
        platform::sleepMs(1);
    });
}

} // namespace Quillet::testing_support
