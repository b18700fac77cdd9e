// The host's command table: what each (category, name) command does to the
// simulated host.
#include "host/host_commands.h"
#include "host/simulated_host.h"

namespace Quillet {
namespace {

std::vector<double> markerPositions(SimulatedHost& host) {
    return host.project() ? host.project()->markerPositions() : std::vector<double>();
}

void recordEnableAllTracks(SimulatedHost& host) {
    HostParameter* all = host.mixer().allRecordEnable();
    const bool on = !all->isOn();
    all->setSwitch(on);
    if (host.project())
        host.project()->setAllRecordEnabled(on);
}

} // namespace

const std::vector<HostCommand>& hostCommands() {
    static const std::vector<HostCommand> commands{
        {"Transport", "Record", [](SimulatedHost& h) { h.transport().record(); }},
        {"Transport", "Start", [](SimulatedHost& h) { h.transport().start(); }},
        {"Transport", "Stop", [](SimulatedHost& h) { h.transport().stop(); }},
        {"Transport", "Cycle", [](SimulatedHost& h) { h.transport().cycle(); }},
        {"Transport", "Fast Forward", [](SimulatedHost& h) { h.transport().fastForward(); }},
        {"Transport", "Fast Rewind", [](SimulatedHost& h) { h.transport().fastRewind(); }},
        {"Transport", "Forward", [](SimulatedHost& h) { h.transport().forward(); }},
        {"Transport", "Rewind", [](SimulatedHost& h) { h.transport().rewind(); }},
        {"Transport", "Locate Previous Marker",
         [](SimulatedHost& h) { h.transport().locatePreviousMarker(markerPositions(h)); }},
        {"Transport", "Locate Next Marker",
         [](SimulatedHost& h) { h.transport().locateNextMarker(markerPositions(h)); }},
        {"Transport", "Return to Zero", [](SimulatedHost& h) { h.transport().returnToZero(); }},
        {"Transport", "Locate End", [](SimulatedHost& h) { h.transport().locateEnd(); }},
        {"Transport", "Lock Record", [](SimulatedHost& h) { h.transport().lockRecord(); }},
        {"Edit", "Record Enable All Tracks", recordEnableAllTracks},
        {"Mixer", "Meters: Reset", [](SimulatedHost& h) { h.mixer().resetMeters(); }},
    };
    return commands;
}

const HostCommand* findHostCommand(const std::string& category, const std::string& name) {
    for (const HostCommand& command : hostCommands())
        if (category == command.category && name == command.name)
            return &command;
    return nullptr;
}

} // namespace Quillet
