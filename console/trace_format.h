// The trace: one line per frame in either direction and per connection
// event, with the time since the console started, each frame decoded and
// then its bytes.
//
//     12.345 -> KeyPress 0 Record  | F0 7D 10 52 26 02 40 11 F7
//     12.347 <- LampOn 0 Record  | F0 7D 10 52 26 02 00 11 F7
//     13.001 -- disconnected (closed by the module), retrying in 1000 ms
#pragma once
#include <cstdint>
#include <string>

#include "console/console_link.h"

namespace Quillet::Console {

// What a frame's line shows.
enum class TraceShow {
    Both,    // the decoded frame, then " | " and its bytes
    Decoded, // the decoded frame only
    Bytes,   // its bytes only
};

// The line for one event (no line end); startMs is subtracted from its time.
std::string traceLine(const LinkEvent& event, uint64_t startMs, TraceShow show = TraceShow::Both);

// Every byte in hexadecimal, separated by blanks ("F0 7D ...").
std::string hexBytes(const uint8_t* data, uint32_t length);

} // namespace Quillet::Console
