// The records in which console requests and the marker list are kept, and
// the queues the readers fill and the list writers drain.
#pragma once
#include <cstdint>
#include <deque>
#include "protocol/value_encoding.h"

namespace Quillet {

// One entry of the console's track list: rename and colour a track.
struct TrackRequest {
    int32_t trackIndex = 0; // 0-based among the project's audio tracks
    int32_t colourIndex = 0;
    char name[kTextCapacity] = {}; // 8-bit text, zero after nameLength bytes
    int32_t nameLength = 0;        // at most 127
};

// One entry of the console's colour table.
struct ColourEntry {
    int32_t index = 0;
    int32_t red = 0;
    int32_t green = 0;
    int32_t blue = 0;
};

// One marker as it travels in the marker lists. A record made from a host
// marker holds the marker's number minus 1 and its name as big-endian
// 16-bit units (at most 63, so at most 126 bytes); a record made from a
// console request holds number 0, no position text and the name as 8-bit
// bytes (at most 127).
struct MarkerRecord {
    int32_t number = 0;
    char positionText[kTextCapacity] = {};
    int32_t positionTextLength = 0; // at most 127
    char name[kTextCapacity] = {};
    int32_t nameLength = 0; // in bytes
};

// A marker of the extension's marker list: its position and its record.
struct MarkerEntry {
    double position = 0.0;
    MarkerRecord record;
};

using TrackRequestQueue = std::deque<TrackRequest>;
using ColourEntryQueue = std::deque<ColourEntry>;
using MarkerRecordQueue = std::deque<MarkerRecord>;

} // namespace Quillet
