// The names of the console's controls, by control index.
#include "protocol/message_key.h"

namespace Quillet {

namespace {
constexpr const char* kControlNames[kControlCount] = {
    "Record",
    "Start",
    "Stop",
    "Cycle",
    "FastForward",
    "FastRewind",
    "RecordEnableAll",
    "LocatePreviousMarker",
    "LocateNextMarker",
    "ReturnToZero",
    "LocateEnd",
    "RecordLock",
    "RecordLockOn",
};
} // namespace

const char* controlName(ControlIndex control) {
    return isValidControl(control) ? kControlNames[static_cast<uint8_t>(control)] : nullptr;
}

} // namespace Quillet
