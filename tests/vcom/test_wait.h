// Waiting with a time-out in tests: polls a condition every millisecond.
#pragma once
#include <cstdint>

#include "platform/threads.h"

namespace Quillet::VCOM::test {

constexpr uint32_t kTestTimeoutMs = 5000;

template <class Condition>
bool waitUntil(Condition condition, uint32_t timeoutMs = kTestTimeoutMs) {
    const uint64_t deadline = platform::monotonicMs() + timeoutMs;
    while (!condition()) {
        if (platform::monotonicMs() >= deadline) {
            return condition();
        }
        platform::sleepMs(1);
    }
    return true;
}

} // namespace Quillet::VCOM::test
