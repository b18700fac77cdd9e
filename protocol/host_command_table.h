// The host commands behind the console's keys and requests: for each
// control, what its press and its release do, as data.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "protocol/message_key.h"

namespace Quillet {

// A host command as (category, command), run through the host's command
// service.
struct CommandName {
    const char* category;
    const char* command;
};

// What a KeyPress does.
enum class KeyPressRule : uint8_t {
    Run,               // run the command; the result is whether it ran
    RunWhileOff,       // unbound parameter: false; parameter on (not 0): true, nothing run;
                       // otherwise run and true
    LocateAndHold,     // run; lamp on when it ran; the key is held (auto-repeat)
    RunWithLamp,       // run; lamp on when it ran, otherwise false
    RunWhileRecording, // parameter unbound or 0 or below: false; otherwise run, whether it ran
    LockOn,            // no command service: false; run while the parameter is bound and
                       // 0 or below; lamp on
};

// What a KeyRelease does.
enum class KeyReleaseRule : uint8_t {
    Base,    // the base hook
    Run,     // run the command; whether it ran
    EndHold, // the key is no longer held; lamp off
    LampOff, // lamp off
};

struct ControlCommand {
    ControlIndex control;
    CommandName command;
    KeyPressRule press;
    KeyReleaseRule release;
    int32_t parameterIndex; // the parameter the rule reads, -1 for none
};

inline constexpr CommandName kRecordCommand{"Transport", "Record"};
inline constexpr CommandName kLocatePreviousCommand{"Transport", "Locate Previous Marker"};
inline constexpr CommandName kLocateNextCommand{"Transport", "Locate Next Marker"};
inline constexpr CommandName kLockRecordCommand{"Transport", "Lock Record"};
inline constexpr CommandName kMeterResetCommand{"Mixer", "Meters: Reset"};

// One row per control 0..12, at the control's index.
extern const std::array<ControlCommand, kControlCount> kControlCommands;

// The row of a control; null outside 0..12.
const ControlCommand* controlCommand(ControlIndex control);

} // namespace Quillet
