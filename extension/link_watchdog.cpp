/*
 * Keeps the link state as a countdown that hello refills and advance drains.
 */
#include "extension/link_watchdog.h"

namespace Quillet {

void LinkWatchdog::hello() {
    fields_.connected = true;
    fields_.watchdogTime = kWatchdogMs;
}

bool LinkWatchdog::advance(int32_t elapsed) {
    // Already at 0: an expiry is reported once, not on every later call.
    if (fields_.watchdogTime <= 0)
        return false;
    fields_.watchdogTime -= elapsed;
    if (fields_.watchdogTime > 0)
        return false;
    fields_.connected = false;
    fields_.watchdogTime = 0;
    return true;
}

} // namespace Quillet
