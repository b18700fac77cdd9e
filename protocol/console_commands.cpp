// The console's keys and requests that act on the host: transport, edit and
// mixer commands by name, locating to markers and typed times, meter
// requests, marker-page acknowledgements and add-marker requests.
#include "protocol/console_command_hooks.h"
#include "protocol/byte_span.h"
#include "protocol/host_command_table.h"
#include "protocol/payload_text.h"
#include "protocol/value_encoding.h"

namespace Quillet {

namespace {

// A payload of exactly one fourteen-bit value, first byte taken whole.
bool readFourteenBit(std::span<const uint8_t> payload, int32_t& value) {
    if (payload.size() != 2)
        return false;
    value = readNumberFirstWhole(payload.data());
    return true;
}

} // namespace

bool ConsoleCommandHooks::onKeyPress(ControlIndex control) {
    const ControlCommand* row = controlCommand(control);
    if (row == nullptr)
        return KXMessageHandler::onKeyPress(control);
    const CommandName& command = row->command;
    int32_t value = 0;
    switch (row->press) {
    case KeyPressRule::Run:
        return runCommand(command, true);
    case KeyPressRule::RunWhileOff:
        if (!parameterValue(row->parameterIndex, value))
            return false;
        if (value == 0)
            runCommand(command, true);
        return true;
    case KeyPressRule::LocateAndHold: {
        const bool ran = runCommand(command, true);
        const bool result = ran ? sendLampOn(control) : false;
        setLocateHold(control, true);
        return result;
    }
    case KeyPressRule::RunWithLamp:
        return runCommand(command, true) ? sendLampOn(control) : false;
    case KeyPressRule::RunWhileRecording:
        if (!parameterValue(row->parameterIndex, value) || value <= 0)
            return false;
        return runCommand(command, true);
    case KeyPressRule::LockOn: {
        const bool run = parameterValue(row->parameterIndex, value) && value <= 0;
        if (!runCommand(command, run))
            return false;
        return sendLampOn(control);
    }
    }
    return false;
}

bool ConsoleCommandHooks::onKeyRelease(ControlIndex control) {
    const ControlCommand* row = controlCommand(control);
    if (row == nullptr)
        return KXMessageHandler::onKeyRelease(control);
    switch (row->release) {
    case KeyReleaseRule::Base:
        return KXMessageHandler::onKeyRelease(control);
    case KeyReleaseRule::Run:
        return runCommand(row->command, true);
    case KeyReleaseRule::EndHold:
        setLocateHold(control, false);
        return sendLampOff(control);
    case KeyReleaseRule::LampOff:
        return sendLampOff(control);
    }
    return false;
}

bool ConsoleCommandHooks::onMeterReset() { return runCommand(kMeterResetCommand, true); }

bool ConsoleCommandHooks::onMeterRequest(const uint8_t* payload, uint32_t length) {
    int32_t interval = 0;
    if (!readFourteenBit(byteSpan(payload, length), interval))
        return false;
    requestMeters(interval);
    return true;
}

bool ConsoleCommandHooks::onMarkerAck() {
    acknowledgeMarkerPage();
    return true;
}

bool ConsoleCommandHooks::onTimeDisplayInterval(const uint8_t* payload, uint32_t length) {
    int32_t interval = 0;
    if (!readFourteenBit(byteSpan(payload, length), interval))
        return false;
    setTimeTextInterval(interval);
    return true;
}

bool ConsoleCommandHooks::onLocateMarker(const uint8_t* payload, uint32_t length) {
    int32_t number = 0;
    if (!readFourteenBit(byteSpan(payload, length), number))
        return false;
    locateMarker(number);
    return true;
}

bool ConsoleCommandHooks::onAddMarker(const uint8_t* payload, uint32_t length) {
    char name[kTextCapacity];
    int32_t nameLength = 0;
    if (!readPayloadText(byteSpan(payload, length), name, &nameLength))
        return false;
    const MarkerRecord record =
        consoleMarkerRecord(std::span(reinterpret_cast<const uint8_t*>(name), static_cast<size_t>(nameLength)));
    return noteMarkerRequest(record);
}

bool ConsoleCommandHooks::onLocateTime(const uint8_t* payload, uint32_t length) {
    char text[kTextCapacity];
    int32_t textLength = 0;
    if (!readPayloadText(byteSpan(payload, length), text, &textLength))
        return false;
    return locateTime(text);
}

} // namespace Quillet
