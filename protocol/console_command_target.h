// ConsoleCommandTarget: what the console's command hooks act on. The hooks
// (console_command_hooks.h) decide what a key or request does; the class
// that links the console to the host implements these operations.
#pragma once
#include <cstdint>

#include "protocol/host_command_table.h"
#include "protocol/message_key.h"
#include "protocol/records.h"

namespace Quillet {

class ConsoleCommandTarget {
public:
    // Looks up the host's command service and, when run is true, runs the
    // command through it. False when the host offers no command service.
    virtual bool runCommand(const CommandName& command, bool run) = 0;
    // The integer value of the bound parameter at index (ParameterIndex);
    // false, value untouched, while nothing is bound there or the index is
    // outside the table.
    virtual bool parameterValue(int32_t index, int32_t& value) = 0;
    // Locates to the marker of the list with that number; nothing when no
    // marker has it or the host offers no position service.
    virtual void locateMarker(int32_t number) = 0;
    // Locates to a time typed in the host's time format; false when the
    // display time or the time format is not bound, the text is no time or
    // the host offers no position service.
    virtual bool locateTime(const char* text) = 0;
    // Notes an add-marker request for the idle call; false when refused.
    virtual bool noteMarkerRequest(const MarkerRecord& request) = 0;

    // The state the hooks change.
    // A locate key's hold: held or not, not repeating, the repeat delay
    // started again.
    virtual void setLocateHold(ControlIndex control, bool held) = 0;
    // Meters on, every interval milliseconds, for the meter request time.
    virtual void requestMeters(int32_t interval) = 0;
    // The marker page sent last is acknowledged.
    virtual void acknowledgeMarkerPage() = 0;
    virtual void setTimeTextInterval(int32_t interval) = 0;

protected:
    ~ConsoleCommandTarget() = default;
};

} // namespace Quillet
