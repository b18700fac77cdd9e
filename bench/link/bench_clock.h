// The benchmark's clock: microseconds on the system's monotonic clock.
#pragma once
#include <chrono>
#include <cstdint>
#include <thread>

namespace Quillet::Bench {

inline int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline void sleepUs(int64_t us) {
    if (us > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(us));
}

} // namespace Quillet::Bench
