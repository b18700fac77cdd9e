// What the console's command hooks act on: host commands by name, the bound
// parameters they read, locating to markers and typed times, add-marker
// requests and the hook state of KX_Qel.
#include "base/host_lookup.h"
#include "extension/kx_qel.h"
#include "extension/time_conversion.h"

namespace Quillet {

bool KX_Qel::runHostCommand(const char* category, const char* command) {
    FInterfacePtr<ICommandService> commands = lookupHostService<ICommandService>(locator);
    if (!commands)
        return false;
    commands->executeCommand(category, command);
    return true;
}

bool KX_Qel::runCommand(const CommandName& command, bool run) {
    FInterfacePtr<ICommandService> commands = lookupHostService<ICommandService>(locator);
    if (!commands)
        return false;
    if (run)
        commands->executeCommand(command.category, command.command);
    return true;
}

bool KX_Qel::parameterValue(int32_t index, int32_t& value) {
    if (index < 0 || index >= ParameterIndex::kCount)
        return false;
    IHostParameter* parameter = parameters[static_cast<size_t>(index)];
    if (parameter == nullptr)
        return false;
    value = parameter->intValue();
    return true;
}

void KX_Qel::locateMarker(int32_t number) {
    for (const MarkerEntry& entry : markerState.markers) {
        if (entry.record.number != number)
            continue;
        FInterfacePtr<IPositionService> position = lookupHostService<IPositionService>(locator);
        if (!position)
            continue;
        position->locateToMarker(entry.position);
        break;
    }
}

bool KX_Qel::locateTime(const char* text) {
    IHostParameter* displayTime = parameters[ParameterIndex::kDisplayTime];
    IHostParameter* timeFormat = parameters[ParameterIndex::kTimeFormat];
    if (displayTime == nullptr || timeFormat == nullptr || locator == nullptr)
        return false;
    const double seconds = readTimeText(locator, text, timeFormat->intValue());
    if (!(seconds >= 0.0))
        return false;
    FInterfacePtr<IPositionService> position = lookupHostService<IPositionService>(locator);
    if (!position)
        return false;
    position->locateToTime(seconds);
    return true;
}

bool KX_Qel::noteMarkerRequest(const MarkerRecord& request) { return queueMarkerRequest(request); }

void KX_Qel::setLocateHold(ControlIndex control, bool held) {
    LocateHold& hold = control == ControlIndex::LocatePreviousMarker ? locatePrevious : locateNext;
    hold.held = held;
    hold.repeating = false;
    hold.delay = kLocateRepeatDelayMs;
    hold.repeat = 0;
}

void KX_Qel::requestMeters(int32_t interval) {
    meters.meterInterval = interval;
    meters.meterCountdown = interval;
    meters.meterRequestTime = kMeterRequestMs;
    meters.metersActive = true;
}

void KX_Qel::acknowledgeMarkerPage() {
    markerState.markerAwaitingAck = false;
    markerState.markerAckTimeout = 0;
}

void KX_Qel::setTimeTextInterval(int32_t interval) { timeTextInterval = interval; }

} // namespace Quillet
