// Which frames the trace shows. A filter is a comma-separated list of
// words, each a message name (any case), "periodic" (the frames that come
// all the time: Hello, HelloReply, TimeDisplay, MeterLevels, MeterRequest,
// CurrentMarker, NoCurrentMarker) or either of them with a leading "-":
//   KeyPress,LampOn,LampOff   only these
//   -periodic                 everything but the periodic frames
//   -periodic,TimeDisplay     the same, but with the time display
// With any word without "-", only the frames it names are shown; the
// words with "-" hide. Later words override earlier ones. Connection
// events and frames that are not frames of a known key are always shown.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "protocol/message_catalogue.h"

namespace Quillet::Console {

class TraceFilter {
public:
    // Shows everything.
    TraceFilter();

    // Reads a filter; false with the reason ("no message is called X")
    // when a word names nothing.
    static bool parse(const std::string& text, TraceFilter* filter, std::string* error);

    // Whether the trace shows this frame.
    bool shows(const uint8_t* frame, uint32_t length) const;
    bool showsMessage(Message message) const { return shown_[static_cast<size_t>(message)]; }

    // Whether a message is one of the periodic ones.
    static bool isPeriodic(Message message);

private:
    std::array<bool, kMessageCount> shown_{};
};

} // namespace Quillet::Console
