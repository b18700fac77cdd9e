// Checks shared by the fuzz targets that read lists and write them back:
// what a list writer sends of the records a reader produced. The writers
// drop records whose content cannot travel and mask what travels in 7 bits;
// everything else must come back unchanged and in order.
#pragma once
#include <cstdint>
#include <cstring>

#include "fuzz/common/fuzz_require.h"
#include "protocol/records.h"
#include "protocol/value_encoding.h"

namespace Quillet::FuzzChecks {

inline void checkTracks(const TrackRequestQueue& read, const TrackRequestQueue& back) {
    size_t at = 0;
    for (const TrackRequest& r : read) {
        if (!fitsSevenBits(r.trackIndex) || containsFrameEnd(recordText(r.name, r.nameLength)))
            continue; // dropped by the writer
        require(at < back.size());
        const TrackRequest& b = back[at++];
        require(b.trackIndex == r.trackIndex && b.colourIndex == (r.colourIndex & 0x7F));
        require(b.nameLength == r.nameLength && std::memcmp(b.name, r.name, static_cast<size_t>(r.nameLength)) == 0);
    }
    require(at == back.size());
}

inline void checkColours(const ColourEntryQueue& read, const ColourEntryQueue& back) {
    size_t at = 0;
    for (const ColourEntry& e : read) {
        if (!fitsSevenBits(e.index))
            continue;
        require(at < back.size());
        const ColourEntry& b = back[at++];
        require(b.index == e.index && b.red == e.red && b.green == e.green && b.blue == e.blue);
    }
    require(at == back.size());
}

inline void checkMarkers(const MarkerRecordQueue& read, const MarkerRecordQueue& back, bool wide) {
    require(read.size() == back.size()); // read numbers are masked, so none is dropped
    for (size_t i = 0; i < read.size(); ++i) {
        const MarkerRecord& r = read[i];
        const MarkerRecord& b = back[i];
        require(b.number == r.number && b.positionTextLength == r.positionTextLength);
        for (int32_t k = 0; k < r.positionTextLength; ++k)
            require(b.positionText[k] == (r.positionText[k] & 0x7F));
        const int32_t nameLength = wide ? (r.nameLength < 84 ? r.nameLength : 84) : r.nameLength;
        require(b.nameLength == nameLength);
        for (int32_t k = 0; k < nameLength; ++k)
            require(wide ? b.name[k] == r.name[k] : b.name[k] == (r.name[k] & 0x7F));
    }
}

} // namespace Quillet::FuzzChecks
