// Positions as time texts and back, through the host's time display,
// formatter and format objects (each conversion uses objects of its own).
#pragma once
#include <cstdint>
#include <span>

#include "module/interfaces/host_interfaces.h"
#include "protocol/value_encoding.h"

namespace Quillet {

// The position in seconds as 8-bit text in time format f: at most 127
// bytes into out, zero after them; returns the byte count. Without one of
// the host's time objects the text is empty (0).
int32_t formatPosition(IHostServiceLocator* locator, double seconds, int32_t format,
                       std::span<char, kTextCapacity> out);

// The seconds that an 8-bit time text (terminated) stands for in time
// format f; negative when the host cannot read the text or lacks one of
// its time objects.
double readTimeText(IHostServiceLocator* locator, const char* text, int32_t format);

} // namespace Quillet
