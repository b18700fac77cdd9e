// The trace: one line per frame in either direction and per connection
// event, with the time since the console started.
//
//     12.345 -> KeyPress 0 Record
//     12.347 <- LampOn 0 Record
//     13.001 -- disconnected (closed by the module), retrying in 1000 ms
#pragma once
#include <cstdint>
#include <string>

#include "console/console_link.h"

namespace Quillet::Console {

// The line for one event (no line end); startMs is subtracted from its time.
std::string traceLine(const LinkEvent& event, uint64_t startMs);

} // namespace Quillet::Console
