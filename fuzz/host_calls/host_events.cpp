// The host events of the event plan, as a table indexed by the byte's low
// four bits.
#include "fuzz/host_calls/host_events.h"

#include <iterator>

namespace Quillet::FuzzChecks {
namespace {

// Transport commands the host's user runs from the host itself.
const char* const kTransportCommands[] = {
    "Start",          "Stop",   "Record",      "Cycle",      "Fast Forward",       "Fast Rewind",
    "Forward",        "Rewind", "Lock Record", "Locate End", "Locate Next Marker", "Locate Previous Marker",
    "Return to Zero", "Start",  "Stop",        "Record",
};

using Event = bool (*)(SimulatedHost& host, ConsoleFeed& feed, int32_t argument, int64_t stepMs);

const Event kEvents[16] = {
    // The piece arrives and an idle pass follows.
    [](SimulatedHost&, ConsoleFeed&, int32_t, int64_t) { return true; },
    // The piece only arrives.
    [](SimulatedHost&, ConsoleFeed&, int32_t, int64_t) { return false; },
    // Time passes: 1 to 8 idle passes.
    [](SimulatedHost& host, ConsoleFeed&, int32_t argument, int64_t stepMs) {
        for (int32_t i = 0; i <= argument / 2; ++i)
            host.advance(stepMs);
        return true;
    },
    // A long time passes (1 to 16 seconds): the watchdog, repeats and
    // time-outs come due.
    [](SimulatedHost& host, ConsoleFeed&, int32_t argument, int64_t) {
        host.advance(1000 * (argument + 1));
        return true;
    },
    // The user closes the project; forced for odd arguments.
    [](SimulatedHost& host, ConsoleFeed&, int32_t argument, int64_t) {
        host.closeProject((argument & 1) != 0);
        return true;
    },
    // The user opens a project (when none is open).
    [](SimulatedHost& host, ConsoleFeed&, int32_t, int64_t) {
        host.openProject();
        return true;
    },
    // The user closes the project and opens a new one.
    [](SimulatedHost& host, ConsoleFeed&, int32_t, int64_t) {
        host.closeProject(true);
        host.openProject();
        return true;
    },
    // The host announces the open project again.
    [](SimulatedHost& host, ConsoleFeed&, int32_t, int64_t) {
        host.announceProject();
        return true;
    },
    // The user runs a transport command on the host.
    [](SimulatedHost& host, ConsoleFeed&, int32_t argument, int64_t) {
        host.runCommand("Transport", kTransportCommands[argument]);
        return true;
    },
    // The user moves the position.
    [](SimulatedHost& host, ConsoleFeed&, int32_t argument, int64_t) {
        host.transport().locate(argument * 7.5);
        return true;
    },
    // The mixer changes: its channel count, a pinned meter, a reset.
    [](SimulatedHost& host, ConsoleFeed&, int32_t argument, int64_t) {
        if (argument < 4)
            host.mixer().setChannelCount(argument * 4);
        else if (argument < 12)
            host.mixer().pinChannel(argument - 3, -6.0 * (argument - 4));
        else
            host.mixer().resetMeters();
        return true;
    },
    // The time format changes (some arguments name no format and are
    // refused), or the record lock.
    [](SimulatedHost& host, ConsoleFeed&, int32_t argument, int64_t) {
        if (argument < 8)
            host.transport().setTimeFormat(argument);
        else
            host.recording().setLocked((argument & 1) != 0);
        return true;
    },
    // The project is saved, or changes.
    [](SimulatedHost& host, ConsoleFeed&, int32_t argument, int64_t) {
        if (argument < 4)
            host.saveProject();
        else
            host.notifyProjectChanged(argument & 3);
        return true;
    },
    // The meter mode setting changes.
    [](SimulatedHost& host, ConsoleFeed&, int32_t argument, int64_t) {
        host.settings()["MultiTrackMode"] = (argument & 1) != 0 ? "MultiMode" : "StereoMode";
        return true;
    },
    // A console links (again).
    [](SimulatedHost&, ConsoleFeed& feed, int32_t, int64_t) {
        feed.consoleLinks();
        return true;
    },
    // The console goes; with an odd argument another links at once.
    [](SimulatedHost&, ConsoleFeed& feed, int32_t argument, int64_t) {
        feed.consoleGoes();
        if ((argument & 1) != 0)
            feed.consoleLinks();
        return true;
    },
};

static_assert(std::size(kTransportCommands) == 16);

} // namespace

bool runHostEvent(SimulatedHost& host, ConsoleFeed& feed, uint8_t byte, int64_t stepMs) {
    return kEvents[byte & 0x0F](host, feed, byte >> 4, stepMs);
}

} // namespace Quillet::FuzzChecks
