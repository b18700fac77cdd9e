// What happens on the host between two pieces of console bytes: one byte of
// the event plan, whose low four bits choose the event and whose high four
// bits are its argument (0 to 15). The events are the host's own doing or
// its user's: time passing, the project closed, opened or announced again,
// transport and mixer changes, a console that links again or goes.
#pragma once
#include <cstdint>

#include "fuzz/host_calls/console_feed.h"
#include "host/simulated_host.h"

namespace Quillet::FuzzChecks {

// Runs the event of byte on host and the console of feed, with idle passes
// every stepMs
// (a host with idleMs of at least 1000, so that advance(stepMs) is one
// pass). Returns whether the next piece of console bytes is to be followed
// by an idle pass (false: it only arrives, and waits with the pieces after
// it for a later pass, perhaps a nested one).
bool runHostEvent(SimulatedHost& host, ConsoleFeed& feed, uint8_t byte, int64_t stepMs);

} // namespace Quillet::FuzzChecks
