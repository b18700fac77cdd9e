// The list readers: each payload is checked whole first, then stored, so a
// malformed list leaves nothing in the queue.
#include "protocol/list_readers.h"

namespace Quillet {

namespace {

// Each parser walks the payload once; with a null target it only checks.
// The readers run it twice (check, then store), so that a malformed list
// leaves no entries behind.

bool parseTrackList(const uint8_t* payload, uint32_t length, TrackRequestQueue* out) {
    if (payload == nullptr || length == 0)
        return false;
    const uint32_t count = payload[0];
    uint32_t pos = 1;
    for (uint32_t i = 0; i < count; ++i) {
        if (length - pos <= 2) // the three head bytes must be present
            return false;
        TrackRequest request;
        request.trackIndex = payload[pos];
        request.colourIndex = payload[pos + 1];
        uint32_t textPos = pos + 2;
        if (!readCountedText(payload, length, textPos, request.name, &request.nameLength))
            return false;
        if (out != nullptr)
            out->push_back(request);
        pos = textPos;
    }
    return pos == length;
}

bool parseColourTable(const uint8_t* payload, uint32_t length, ColourEntryQueue* out) {
    constexpr uint32_t kEntryBytes = 7;
    if (payload == nullptr || length == 0)
        return false;
    const uint32_t count = payload[0];
    if (count > 0 && length < 2)
        return false;
    uint32_t pos = 1;
    for (uint32_t i = 0; i < count && length - pos >= kEntryBytes; ++i) {
        if (out != nullptr) {
            ColourEntry entry;
            entry.index = payload[pos];
            entry.red = readNumberMasked(payload + pos + 1);
            entry.green = readNumberMasked(payload + pos + 3);
            entry.blue = readNumberMasked(payload + pos + 5);
            out->push_back(entry);
        }
        pos += kEntryBytes;
    }
    return pos == length;
}

// Reads w and the w bytes of wide units that follow it at pos.
bool readWideName(const uint8_t* payload, uint32_t length, uint32_t& pos, MarkerRecord& record) {
    if (pos >= length)
        return false;
    const uint32_t unitBytes = payload[pos];
    if (unitBytes > length - pos - 1)
        return false;
    uint32_t units = unitBytes / kWideUnitBytes;
    if (units > static_cast<uint32_t>(kMaxWideNameUnits))
        units = kMaxWideNameUnits;
    for (uint32_t k = 0; k < units; ++k) {
        const char16_t unit = readWideUnit(payload + pos + 1 + k * kWideUnitBytes);
        record.name[2 * k] = static_cast<char>(unit >> 8);
        record.name[2 * k + 1] = static_cast<char>(unit & 0xFF);
    }
    record.nameLength = static_cast<int32_t>(2 * units);
    pos += 1 + unitBytes;
    return true;
}

bool parseMarkerList(const uint8_t* payload, uint32_t length, bool wide, MarkerRecordQueue* out) {
    if (payload == nullptr || length < 2)
        return false;
    const int32_t count = readNumberMasked(payload);
    uint32_t pos = 2;
    for (int32_t i = 0; i < count; ++i) {
        if (length - pos < 2)
            return false;
        MarkerRecord record;
        record.number = readNumberMasked(payload + pos);
        pos += 2;
        if (!readCountedText(payload, length, pos, record.positionText, &record.positionTextLength))
            return false;
        const bool nameRead = wide ? readWideName(payload, length, pos, record)
                                   : readCountedText(payload, length, pos, record.name, &record.nameLength);
        if (!nameRead)
            return false;
        if (out != nullptr)
            out->push_back(record);
    }
    return pos == length;
}

} // namespace

bool TrackListReader(const uint8_t* payload, uint32_t length, TrackRequestQueue* queue) {
    return queue != nullptr && parseTrackList(payload, length, nullptr) && parseTrackList(payload, length, queue);
}

bool ColourTableReader(const uint8_t* payload, uint32_t length, ColourEntryQueue* list) {
    return list != nullptr && parseColourTable(payload, length, nullptr) && parseColourTable(payload, length, list);
}

bool MarkerListReader(const uint8_t* payload, uint32_t length, MarkerRecordQueue* queue) {
    return queue != nullptr && parseMarkerList(payload, length, false, nullptr) &&
           parseMarkerList(payload, length, false, queue);
}

bool MarkerListWideReader(const uint8_t* payload, uint32_t length, MarkerRecordQueue* queue) {
    return queue != nullptr && parseMarkerList(payload, length, true, nullptr) &&
           parseMarkerList(payload, length, true, queue);
}

bool isWellFormedTrackList(const uint8_t* payload, uint32_t length) { return parseTrackList(payload, length, nullptr); }

bool isWellFormedColourTable(const uint8_t* payload, uint32_t length) {
    return parseColourTable(payload, length, nullptr);
}

bool isWellFormedMarkerList(const uint8_t* payload, uint32_t length) {
    return parseMarkerList(payload, length, false, nullptr);
}

bool isWellFormedMarkerListWide(const uint8_t* payload, uint32_t length) {
    return parseMarkerList(payload, length, true, nullptr);
}

} // namespace Quillet
