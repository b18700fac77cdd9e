// The host's command table: what each (category, name) command does to the
// simulated host.
#include "host/host_commands.h"
#include "host/simulated_host.h"

namespace Quillet {
namespace {

// Without a project the list is empty, which the two locate commands pass on like that of a
// project with no markers.
std::vector<double> markerPositions(SimulatedHost& host) {
    return host.project() ? host.project()->markerPositions() : std::vector<double>();
}

// Flips the mixer's switch and hands the same new state to the project, so both follow one value
// read before the change. With no project open the switch still flips and the command counts as
// run.
bool recordEnableAllTracks(SimulatedHost& host) {
    HostParameter* all = host.mixer().allRecordEnable();
    const bool on = !all->isOn();
    all->setSwitch(on);
    if (host.project())
        host.project()->setAllRecordEnabled(on);
    return true;
}

// Both conditions must hold: the lock alone does not keep Record from being run while the
// transport is not recording. The text is a literal, so the pointer stays valid after the return.
const char* lockedWhileRecording(SimulatedHost& h) {
    return h.transport().recording() && h.recording().isLocked() ? "recording is locked" : nullptr;
}
// Used for Stop, which is refused whenever the lock is on, whether or not the transport is
// recording.
const char* locked(SimulatedHost& h) { return h.recording().isLocked() ? "recording is locked" : nullptr; }
// Locating to the previous or next marker when there is none leaves the
// position where it is: nothing to do, not a refusal.
bool locatePrevious(SimulatedHost& h) {
    h.transport().locatePreviousMarker(markerPositions(h));
    return true;
}
bool locateNext(SimulatedHost& h) {
    h.transport().locateNextMarker(markerPositions(h));
    return true;
}

} // namespace

// Built on the first call and constant from then on, so pointers from findHostCommand stay good.
// The lambdas capture nothing, which is what lets them become the plain function pointers that
// HostCommand holds.
const std::vector<HostCommand>& hostCommands() {
    static const std::vector<HostCommand> commands{
        {"Transport", "Record", [](SimulatedHost& h) { return h.transport().record(); }, lockedWhileRecording},
        {"Transport", "Start", [](SimulatedHost& h) { return h.transport().start(); }, nullptr},
        {"Transport", "Stop", [](SimulatedHost& h) { return h.transport().stop(); }, locked},
        {"Transport", "Cycle", [](SimulatedHost& h) { return h.transport().cycle(); }, nullptr},
        {"Transport", "Fast Forward", [](SimulatedHost& h) { return h.transport().fastForward(); }, nullptr},
        {"Transport", "Fast Rewind", [](SimulatedHost& h) { return h.transport().fastRewind(); }, nullptr},
        {"Transport", "Forward", [](SimulatedHost& h) { return h.transport().forward(); }, nullptr},
        {"Transport", "Rewind", [](SimulatedHost& h) { return h.transport().rewind(); }, nullptr},
        {"Transport", "Locate Previous Marker", locatePrevious, nullptr},
        {"Transport", "Locate Next Marker", locateNext, nullptr},
        {"Transport", "Return to Zero", [](SimulatedHost& h) { return h.transport().returnToZero(); }, nullptr},
        {"Transport", "Locate End", [](SimulatedHost& h) { return h.transport().locateEnd(); }, nullptr},
        {"Transport", "Lock Record", [](SimulatedHost& h) { return h.transport().lockRecord(); }, nullptr},
        {"Edit", "Record Enable All Tracks", recordEnableAllTracks, nullptr},
        {"Mixer", "Meters: Reset",
         [](SimulatedHost& h) {
             h.mixer().resetMeters();
             return true;
         },
         nullptr},
    };
    return commands;
}

// Only asks and runs nothing. The answer describes this moment, so it has to be asked again before
// a later run, as the lock or the transport may have changed.
const char* hostCommandRefusal(const HostCommand& command, SimulatedHost& host) {
    return command.refusal ? command.refusal(host) : nullptr;
}

// Both parts must match exactly, case included: "transport", "Record" finds nothing.
const HostCommand* findHostCommand(const std::string& category, const std::string& name) {
    for (const HostCommand& command : hostCommands())
        if (category == command.category && name == command.name)
            return &command;
    return nullptr;
}

} // namespace Quillet
