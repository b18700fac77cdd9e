// The console's thirteen controls as people see them: a short label, the
// terminal key that taps the control and the key that holds it.
#pragma once
#include <cstdint>
#include <string>

#include "protocol/message_key.h"

namespace Quillet::Console {

struct ControlKey {
    ControlIndex control;
    const char* label; // short, for the screen ("FFwd")
    char tapKey;       // press, and release a moment later
    char holdKey;      // press and hold; the same key again releases
};

// In control order, 0 to 12.
extern const ControlKey kControlKeys[kControlCount];

// The control that a terminal key taps or holds; false when the key is none
// of them.
bool controlForKey(int key, ControlIndex* control, bool* hold);

// Reads a control as a script or person writes it: its number (0..12), its
// name ("FastForward", any case) or its label ("FFwd"). False when it is
// none of them.
bool parseControl(const std::string& text, ControlIndex* control);

} // namespace Quillet::Console
