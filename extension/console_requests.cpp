// The console's requests that link it and bind it to the project: hello,
// track list, colour table and the numbered title (add a marker).
#include <algorithm>

#include "base/host_lookup.h"
#include "extension/kx_qel.h"
#include "protocol/list_readers.h"
#include "protocol/payload_text.h"
#include "protocol/value_encoding.h"

namespace Quillet {

namespace {

constexpr int32_t kFirstConsoleColour = 1;
constexpr int32_t kLastConsoleColour = 126;
constexpr int32_t kMaxComponent = 255;

// A colour component as the console sends it (0..16383) limited to one
// byte, so that it cannot spill into its neighbour.
uint32_t colourComponent(int32_t value) { return static_cast<uint32_t>(std::clamp(value, 0, kMaxComponent)); }

} // namespace

bool KX_Qel::onHello() {
    watchdog_.hello();
    helloPending = true;
    return true;
}

bool KX_Qel::onTrackList(const uint8_t* payload, uint32_t length) {
    TrackRequestQueue requests;
    if (!TrackListReader(payload, length, &requests))
        return false;
    return queueTrackRequests(requests);
}

bool KX_Qel::onColourTable(const uint8_t* payload, uint32_t length) {
    ColourEntryQueue entries;
    if (!ColourTableReader(payload, length, &entries))
        return false;
    for (const ColourEntry& entry : entries) {
        if (entry.index < kFirstConsoleColour || entry.index > kLastConsoleColour)
            continue;
        colours[static_cast<size_t>(entry.index)] = 0xFF000000u + colourComponent(entry.red) * 65536u +
                                                    colourComponent(entry.green) * 256u + colourComponent(entry.blue);
    }
    return true;
}

bool KX_Qel::onNumberedTitle(const uint8_t* payload, uint32_t length) {
    // Two bytes the extension does not use, a count n, then n name bytes.
    if (payload == nullptr || length < 3 || length != 3u + payload[2])
        return false;
    return queueMarkerRequest(consoleMarkerRecord(std::span(payload, length).subspan(3)));
}

} // namespace Quillet
