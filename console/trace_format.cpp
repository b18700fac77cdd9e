#include "console/trace_format.h"

#include <cstdio>

#include "protocol/frame_text.h"

namespace Quillet::Console {

std::string traceLine(const LinkEvent& event, uint64_t startMs)
{
    const uint64_t ms = event.timeMs >= startMs ? event.timeMs - startMs : 0;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%6llu.%03u ", static_cast<unsigned long long>(ms / 1000),
                  static_cast<unsigned>(ms % 1000));
    std::string line = stamp;
    switch (event.kind) {
    case LinkEventKind::FrameSent:
        line += "-> " + describeFrame(event.frame, event.length);
        break;
    case LinkEventKind::FrameReceived:
        line += "<- " + describeFrame(event.frame, event.length);
        break;
    case LinkEventKind::Note:
        line += "-- " + event.text;
        break;
    }
    return line;
}

} // namespace Quillet::Console
