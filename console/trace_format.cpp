// Writes a trace line: the time, the direction, the decoded frame and its bytes
// in hexadecimal.
#include "console/trace_format.h"

#include <cstdio>

#include "protocol/frame_text.h"

namespace Quillet::Console {

// Builds the text of a trace line from a link event: the time since a given start, a mark for the
// kind of event, then either a note's text or the frame, decoded, in hexadecimal or both ways.
std::string hexBytes(const uint8_t* data, uint32_t length) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(length * 3);
    for (uint32_t i = 0; i < length; ++i) {
        if (i > 0)
            out += ' ';
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 0x0F];
    }
    return out;
}

namespace {

std::string frameText(const LinkEvent& event, TraceShow show) {
    switch (show) {
    case TraceShow::Decoded:
        return describeFrame(event.frame, event.length);
    case TraceShow::Bytes:
        return hexBytes(event.frame, event.length);
    case TraceShow::Both:
        break;
    }
    return describeFrame(event.frame, event.length) + "  | " + hexBytes(event.frame, event.length);
}

} // namespace

std::string traceLine(const LinkEvent& event, uint64_t startMs, TraceShow show) {
    // The times are unsigned, so an event stamped before startMs would wrap to a huge value; it is
    // shown as 0.000 instead.
    const uint64_t ms = event.timeMs >= startMs ? event.timeMs - startMs : 0;
    char stamp[32];
    // 12345 ms becomes 12.345, and the zero padding keeps 5 ms as 0.005. Seconds from a 64-bit
    // count have at most 17 digits, so the stamp fits its buffer.
    std::snprintf(stamp, sizeof stamp, "%6llu.%03u ", static_cast<unsigned long long>(ms / 1000),
                  static_cast<unsigned>(ms % 1000));
    std::string line = stamp;
    switch (event.kind) {
    case LinkEventKind::FrameSent:
        line += "-> " + frameText(event, show);
        break;
    case LinkEventKind::FrameReceived:
        line += "<- " + frameText(event, show);
        break;
    case LinkEventKind::Note:
        line += "-- " + event.text;
        break;
    }
    return line;
}

} // namespace Quillet::Console
