// One console frame as one line of text, for people reading console traffic.
#pragma once
#include <cstdint>
#include <string>

namespace Quillet {

// Describes the frame in data[0..length): the message name, for category 2
// the control ("KeyPress 4 FastForward"), then the decoded payload
// ("TimeDisplay \"00:01\" 1000"). Frames that handleMessage would refuse
// before their hook are described as such ("not a frame (no end byte): ...",
// "unknown key 07 00 00"); a payload that does not have its message's layout
// is shown as bytes after "malformed payload:". Text bytes outside
// printable ASCII appear as \xNN, wide units as \uNNNN. Never reads outside
// the frame; null data gives "not a frame (empty)".
std::string describeFrame(const uint8_t* data, uint32_t length);

} // namespace Quillet
