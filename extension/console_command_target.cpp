// What the console's command hooks act on: host commands by name, the bound
// parameters they read, locating to markers and typed times, add-marker
// requests and the hook state of KX_Qel.
#include <cmath>

#include "base/host_lookup.h"
#include "extension/kx_qel.h"
#include "extension/time_conversion.h"

namespace Quillet {

bool KX_Qel::runHostCommand(const char* category, const char* command) {
    if (!mayCallHost())
        return false;
    FInterfacePtr<ICommandService> commands = lookupHostService<ICommandService>(locator);
    if (!commands)
        return false;
    ++commandsRun_;
    commands->executeCommand(category, command);
    return true;
}

bool KX_Qel::runCommand(const CommandName& command, bool run) {
    if (!mayCallHost())
        return false;
    FInterfacePtr<ICommandService> commands = lookupHostService<ICommandService>(locator);
    if (!commands)
        return false;
    if (run) {
        ++commandsRun_;
        commands->executeCommand(command.category, command.command);
    }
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
    // By index and with the position copied: a host call below may run the
    // idle loop again, which may rebuild the list.
    const std::vector<MarkerEntry>& markers = markerState_.fields().markers;
    for (size_t i = 0; i < markers.size() && mayCallHost(); ++i) {
        if (markers[i].record.number != number)
            continue;
        const double at = markers[i].position;
        FInterfacePtr<IPositionService> position = lookupHostService<IPositionService>(locator);
        if (!position)
            continue;
        position->locateToMarker(at);
        break;
    }
}

bool KX_Qel::locateTime(const char* text) {
    IHostParameter* displayTime = parameters[ParameterIndex::kDisplayTime];
    IHostParameter* timeFormat = parameters[ParameterIndex::kTimeFormat];
    if (!mayCallHost() || displayTime == nullptr || timeFormat == nullptr || locator == nullptr)
        return false;
    const uint32_t binding = bindingGeneration_;
    const int32_t format = timeFormat->intValue();
    if (bindingGeneration_ != binding)
        return false;
    const double seconds = readTimeText(locator, text, format);
    // A negative text may read as minus zero ("-1" in bars and beats, the
    // start negated): refused like every other negative time.
    if (!(seconds >= 0.0) || std::signbit(seconds) || bindingGeneration_ != binding)
        return false;
    FInterfacePtr<IPositionService> position = lookupHostService<IPositionService>(locator);
    if (!position)
        return false;
    position->locateToTime(seconds);
    return true;
}

bool KX_Qel::noteMarkerRequest(const MarkerRecord& request) { return queueMarkerRequest(request); }

void KX_Qel::setLocateHold(ControlIndex control, bool held) {
    LocateHold& hold = control == ControlIndex::LocatePreviousMarker ? locatePrevious_ : locateNext_;
    hold.set(held);
}

void KX_Qel::requestMeters(int32_t interval) { meters_.request(interval); }

void KX_Qel::acknowledgeMarkerPage() { markerState_.acknowledge(); }

void KX_Qel::setTimeTextInterval(int32_t interval) { timeTextInterval = interval; }

} // namespace Quillet
