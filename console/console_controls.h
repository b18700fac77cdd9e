// The console's thirteen controls as people reach them: the terminal key
// that taps each control and the key that holds it. A control is always
// called by its catalogue name ("FastForward"), on the screen, in the status
// line, the trace and scripts alike.
#pragma once
#include <cstdint>
#include <string>

#include "protocol/message_key.h"

namespace Quillet::Console {

struct ControlKey {
    ControlIndex control;
    char tapKey;  // press, and release a moment later
    char holdKey; // press and hold; the same key again releases
};

// In control order, 0 to 12.
extern const ControlKey kControlKeys[kControlCount];

// The control that a terminal key taps or holds; false when the key is none
// of them.
bool controlForKey(int key, ControlIndex* control, bool* hold);

// Reads a control as a script or person writes it: its number (0..12) or
// its name ("FastForward", any case). False when it is neither.
bool parseControl(const std::string& text, ControlIndex* control);

// "Record Start Stop ...": every control's name, in control order.
std::string controlNames();

} // namespace Quillet::Console
