// The host's millisecond clock: the system's monotonic clock from the
// host's start, or a manual clock that moves only when a test says so.
#pragma once
#include <cstdint>

namespace Quillet {

class HostClock {
public:
    explicit HostClock(bool manual);

    bool manual() const { return manual_; }
    // Milliseconds since the clock was made; never goes back.
    int64_t now() const;
    // Manual clock only (ignored otherwise); negative steps are ignored.
    void advance(int64_t milliseconds);

private:
    bool manual_;
    uint64_t start_ = 0;
    int64_t manualNow_ = 0;
};

} // namespace Quillet
