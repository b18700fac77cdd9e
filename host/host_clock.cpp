// HostClock: milliseconds since the host started, or a manual clock that tests advance.
#include "host/host_clock.h"
#include "platform/threads.h"

namespace Quillet {

HostClock::HostClock(bool manual) : manual_(manual), start_(manual ? 0 : platform::monotonicMs()) {}

int64_t HostClock::now() const {
    if (manual_)
        return manualNow_;
    return static_cast<int64_t>(platform::monotonicMs() - start_);
}

void HostClock::advance(int64_t milliseconds) {
    if (manual_ && milliseconds > 0)
        manualNow_ += milliseconds;
}

} // namespace Quillet
