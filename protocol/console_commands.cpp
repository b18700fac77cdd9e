// The console's keys and requests that act on the host: transport, edit and
// mixer commands by name, locating to markers and typed times, meter
// requests, marker-page acknowledgements and add-marker requests.
#include "extension/console_text.h"
#include "extension/host_lookup.h"
#include "extension/kx_qel.h"
#include "extension/time_conversion.h"
#include "protocol/host_command_table.h"
#include "protocol/value_encoding.h"

namespace Quillet {

namespace {

// The fields of one locate direction's key hold.
struct LocateHold {
    // Pointers to members of KX_Qel, so one set of functions serves both directions without a copy
    // of the code for each.
    bool KX_Qel::*held;
    bool KX_Qel::*repeating;
    int32_t KX_Qel::*delay;
    int32_t KX_Qel::*repeat;
};

constexpr LocateHold kLocatePreviousHold{&KX_Qel::locatePreviousHeld, &KX_Qel::locatePreviousRepeating,
                                         &KX_Qel::locatePreviousDelay, &KX_Qel::locatePreviousRepeat};
constexpr LocateHold kLocateNextHold{&KX_Qel::locateNextHeld, &KX_Qel::locateNextRepeating,
                                     &KX_Qel::locateNextDelay, &KX_Qel::locateNextRepeat};

// Any control other than LocatePreviousMarker gets the next-marker hold. Callers reach this only
// through the LocateAndHold and EndHold rules, which the command table gives to the two locate
// keys alone.
const LocateHold& holdOf(ControlIndex control)
{
    return control == ControlIndex::LocatePreviousMarker ? kLocatePreviousHold : kLocateNextHold;
}

// Press and release both go through here. The repeat state is reset either way, so a new hold
// starts with the full delay and nothing left over from the last one.
void setHold(KX_Qel& extension, const LocateHold& hold, bool held)
{
    extension.*hold.held = held;
    extension.*hold.repeating = false;
    extension.*hold.delay = KX_Qel::kLocateRepeatDelayMs;
    extension.*hold.repeat = 0;
}

// A payload of exactly one fourteen-bit value, first byte taken whole.
bool readFourteenBit(const uint8_t* payload, uint32_t length, int32_t& value)
{
    // A longer payload is refused as well as a short one, and value stays untouched on failure.
    if (payload == nullptr || length != 2)
        return false;
    value = readNumberFirstWhole(payload);
    return true;
}

} // namespace

// True means that the command service was found and called. What executeCommand itself returns is
// not looked at, so a command the host declines still counts as run.
bool KX_Qel::runHostCommand(const char* category, const char* command)
{
    FInterfacePtr<ICommandService> commands = lookupHostService<ICommandService>(locator);
    if (!commands)
        return false;
    commands->executeCommand(category, command);
    return true;
}

// The key's table row picks a rule, and the rule decides whether the command runs, whether the
// lamp is lit and what is returned. A control without a row goes to the base class.
bool KX_Qel::onKeyPress(ControlIndex control)
{
    const ControlCommand* row = controlCommand(control);
    if (row == nullptr)
        return KXMessageHandler::onKeyPress(control);
    const CommandName& command = row->command;
    // Null has two sources: a row with a negative index, and a slot of the table with nothing
    // bound. The rules that read the parameter have to test for it.
    IHostParameter* parameter = row->parameterIndex >= 0 ? parameters[static_cast<size_t>(row->parameterIndex)]
                                                         : nullptr;
    switch (row->press) {
    case KeyPressRule::Run:
        return runHostCommand(command.category, command.command);
    case KeyPressRule::RunWhileOff:
        if (parameter == nullptr)
            return false;
        // With the value at 0 the command runs; with 1 the press is taken as handled and nothing
        // is sent. The result is true in both cases, even when the host has no command service.
        if (parameter->intValue() == 0)
            runHostCommand(command.category, command.command);
        return true;
    case KeyPressRule::LocateAndHold: {
        const bool ran = runHostCommand(command.category, command.command);
        // The lamp follows the command: without a command service nothing is lit and the result is
        // false. The hold below starts regardless of that result.
        const bool result = ran ? sendLampOn(control) : false;
        setHold(*this, holdOf(control), true);
        return result;
    }
    case KeyPressRule::RunWithLamp:
        return runHostCommand(command.category, command.command) ? sendLampOn(control) : false;
    case KeyPressRule::RunWhileRecording:
        // An unbound parameter counts as not recording, so the command is held back.
        if (parameter == nullptr || parameter->intValue() <= 0)
            return false;
        return runHostCommand(command.category, command.command);
    case KeyPressRule::LockOn: {
        FInterfacePtr<ICommandService> commands = lookupHostService<ICommandService>(locator);
        if (!commands)
            return false;
        // The command goes out only when the bound value shows that the lock is off. With the
        // value at 1, or with nothing bound, it is skipped and the lamp is still sent.
        if (parameter != nullptr && parameter->intValue() <= 0)
            commands->executeCommand(command.category, command.command);
        // Lets go of the command service before the lamp message is sent.
        commands.reset();
        return sendLampOn(control);
    }
    }
    return false;
}

// Follows the release rule of the same row that onKeyPress used. For the fast-wind keys that means
// running the same command a second time.
bool KX_Qel::onKeyRelease(ControlIndex control)
{
    const ControlCommand* row = controlCommand(control);
    if (row == nullptr)
        return KXMessageHandler::onKeyRelease(control);
    switch (row->release) {
    case KeyReleaseRule::Base:
        return KXMessageHandler::onKeyRelease(control);
    case KeyReleaseRule::Run:
        return runHostCommand(row->command.category, row->command.command);
    case KeyReleaseRule::EndHold:
        // The hold ends before the lamp message is sent, so a failed send cannot leave the key
        // held.
        setHold(*this, holdOf(control), false);
        return sendLampOff(control);
    case KeyReleaseRule::LampOff:
        return sendLampOff(control);
    }
    return false;
}

bool KX_Qel::onMeterReset()
{
    return runHostCommand(kMeterResetCommand.category, kMeterResetCommand.command);
}

bool KX_Qel::onMeterRequest(const uint8_t* payload, uint32_t length)
{
    int32_t interval = 0;
    if (!readFourteenBit(payload, length, interval))
        return false;
    // State changes only after the payload has been accepted. A request for 100 sets both the
    // interval and the countdown to 100, so a full interval lies ahead, and a repeated request
    // starts the request time again.
    meterInterval = interval;
    meterCountdown = interval;
    meterRequestTime = kMeterRequestMs;
    metersActive = true;
    return true;
}

bool KX_Qel::onMarkerAck()
{
    // Flag and timeout are cleared together, so no timeout is left for a page that was
    // acknowledged.
    markerAwaitingAck = false;
    markerAckTimeout = 0;
    return true;
}

bool KX_Qel::onTimeDisplayInterval(const uint8_t* payload, uint32_t length)
{
    int32_t interval = 0;
    if (!readFourteenBit(payload, length, interval))
        return false;
    timeTextInterval = interval;
    return true;
}

// False means a malformed payload only. An unknown marker number or a host without a position
// service still gives true.
bool KX_Qel::onLocateMarker(const uint8_t* payload, uint32_t length)
{
    int32_t number = 0;
    if (!readFourteenBit(payload, length, number))
        return false;
    for (const MarkerEntry& entry : markers) {
        if (entry.record.number != number)
            continue;
        FInterfacePtr<IPositionService> position = lookupHostService<IPositionService>(locator);
        if (!position)
            continue;
        position->locateToMarker(entry.position);
        // If several entries share the number, the first one is used.
        break;
    }
    return true;
}

bool KX_Qel::onAddMarker(const uint8_t* payload, uint32_t length)
{
    char name[kTextCapacity];
    int32_t nameLength = 0;
    // The text is copied into a local buffer first, and the record is then built from that copy
    // and its length.
    if (!readPayloadText(payload, length, name, &nameLength))
        return false;
    const MarkerRecord record = consoleMarkerRecord(reinterpret_cast<const uint8_t*>(name),
                                                    static_cast<uint32_t>(nameLength));
    return queueMarkerRequest(record);
}

bool KX_Qel::onLocateTime(const uint8_t* payload, uint32_t length)
{
    char text[kTextCapacity];
    int32_t textLength = 0;
    if (!readPayloadText(payload, length, text, &textLength))
        return false;
    IHostParameter* displayTime = parameters[ParameterIndex::kDisplayTime];
    IHostParameter* timeFormat = parameters[ParameterIndex::kTimeFormat];
    // All three are needed to read the typed text, so they are checked before readTimeText is
    // called.
    if (displayTime == nullptr || timeFormat == nullptr || locator == nullptr)
        return false;
    const double seconds = readTimeText(locator, text, timeFormat->intValue());
    // Written as a negated comparison so that NaN is refused along with negative times; seconds <
    // 0.0 would let NaN through. Zero is accepted.
    if (!(seconds >= 0.0))
        return false;
    FInterfacePtr<IPositionService> position = lookupHostService<IPositionService>(locator);
    if (!position)
        return false;
    position->locateToTime(seconds);
    return true;
}

} // namespace Quillet
