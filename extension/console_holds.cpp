// The keys the console holds, and letting go of them when its link ends. A
// held locate key repeats its command on every idle call and a wind runs
// until the key's release; neither may outlive the console that holds it.
#include "extension/kx_qel.h"
#include "protocol/host_command_table.h"
#include "service/vcomplus.h"

namespace Quillet {

namespace {

constexpr const char* kReleasedTrace = "KX_Qel: the console's link ended; released the keys it held\n";

} // namespace

bool KX_Qel::onKeyPress(ControlIndex control) {
    const uint32_t ran = commandsRun_;
    const bool result = ConsoleCommandHooks::onKeyPress(control);
    // A wind key's press runs its command only while that wind is off; when
    // it ran, the console holds the wind until it lets the key go.
    if (commandsRun_ != ran && mayCallHost()) {
        if (control == ControlIndex::FastForward)
            fastForwardHeld = true;
        else if (control == ControlIndex::FastRewind)
            fastRewindHeld = true;
    }
    return result;
}

bool KX_Qel::onKeyRelease(ControlIndex control) {
    if (control == ControlIndex::FastForward)
        fastForwardHeld = false;
    else if (control == ControlIndex::FastRewind)
        fastRewindHeld = false;
    return ConsoleCommandHooks::onKeyRelease(control);
}

void KX_Qel::releaseConsoleHolds() {
    const bool winding = fastForwardHeld || fastRewindHeld;
    if (!locatePrevious_.held() && !locateNext_.held() && !winding)
        return;
    serviceTrace(kReleasedTrace);
    // As the keys' releases would: the holds end first (a command below may
    // run the idle loop again, which must find them ended), then each wind
    // the console started runs its command once more. The lamps of the
    // releases are not sent: the console they belong to has gone.
    if (locatePrevious_.held())
        setLocateHold(ControlIndex::LocatePreviousMarker, false);
    if (locateNext_.held())
        setLocateHold(ControlIndex::LocateNextMarker, false);
    const bool forward = fastForwardHeld;
    const bool rewind = fastRewindHeld;
    fastForwardHeld = false;
    fastRewindHeld = false;
    // A wind's release runs the command of its key's row.
    auto endWind = [this](ControlIndex control) {
        if (const ControlCommand* row = controlCommand(control))
            runHostCommand(row->command.category, row->command.command);
    };
    if (forward)
        endWind(ControlIndex::FastForward);
    if (rewind)
        endWind(ControlIndex::FastRewind);
}

} // namespace Quillet
