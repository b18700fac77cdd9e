// The list readers: each payload is checked whole first, then stored, so a
// malformed list leaves nothing in the queue.
#include "protocol/list_readers.h"

#include "protocol/byte_span.h"

namespace Quillet {

namespace {

// Each parser walks the payload once; with a null target it only checks.
// The readers run it twice (check, then store), so that a malformed list
// leaves no entries behind.

bool parseTrackList(std::span<const uint8_t> payload, TrackRequestQueue* out) {
    if (payload.empty())
        return false;
    const uint32_t count = payload[0];
    size_t pos = 1;
    for (uint32_t i = 0; i < count; ++i) {
        if (payload.size() - pos <= 2) // the three head bytes must be present
            return false;
        TrackRequest request;
        request.trackIndex = payload[pos];
        request.colourIndex = payload[pos + 1];
        auto textPos = static_cast<uint32_t>(pos + 2);
        if (!readCountedText(payload, textPos, request.name, &request.nameLength))
            return false;
        if (out != nullptr)
            out->push_back(request);
        pos = textPos;
    }
    return pos == payload.size();
}

bool parseColourTable(std::span<const uint8_t> payload, ColourEntryQueue* out) {
    constexpr size_t kEntryBytes = 7;
    if (payload.empty())
        return false;
    const uint32_t count = payload[0];
    if (count > 0 && payload.size() < 2)
        return false;
    size_t pos = 1;
    for (uint32_t i = 0; i < count && payload.size() - pos >= kEntryBytes; ++i) {
        if (out != nullptr) {
            const std::span<const uint8_t> bytes = payload.subspan(pos, kEntryBytes);
            ColourEntry entry;
            entry.index = bytes[0];
            entry.red = readNumberMasked(&bytes[1]);
            entry.green = readNumberMasked(&bytes[3]);
            entry.blue = readNumberMasked(&bytes[5]);
            out->push_back(entry);
        }
        pos += kEntryBytes;
    }
    return pos == payload.size();
}

// Reads w and the w bytes of wide units that follow it at pos.
bool readWideName(std::span<const uint8_t> payload, uint32_t& pos, MarkerRecord& record) {
    if (pos >= payload.size())
        return false;
    const uint32_t unitBytes = payload[pos];
    if (unitBytes > payload.size() - pos - 1)
        return false;
    const std::span<const uint8_t> unitRun = payload.subspan(pos + 1, unitBytes);
    uint32_t units = unitBytes / kWideUnitBytes;
    if (units > static_cast<uint32_t>(kMaxWideNameUnits))
        units = kMaxWideNameUnits;
    for (uint32_t k = 0; k < units; ++k) {
        const char16_t unit = readWideUnit(&unitRun[k * kWideUnitBytes]);
        record.name[2 * k] = static_cast<char>(unit >> 8);
        record.name[2 * k + 1] = static_cast<char>(unit & 0xFF);
    }
    record.nameLength = static_cast<int32_t>(2 * units);
    pos += 1 + unitBytes;
    return true;
}

bool parseMarkerList(std::span<const uint8_t> payload, bool wide, MarkerRecordQueue* out) {
    if (payload.size() < 2)
        return false;
    const int32_t count = readNumberMasked(payload.data());
    uint32_t pos = 2;
    for (int32_t i = 0; i < count; ++i) {
        if (payload.size() - pos < 2)
            return false;
        MarkerRecord record;
        record.number = readNumberMasked(&payload[pos]);
        pos += 2;
        if (!readCountedText(payload, pos, record.positionText, &record.positionTextLength))
            return false;
        const bool nameRead =
            wide ? readWideName(payload, pos, record) : readCountedText(payload, pos, record.name, &record.nameLength);
        if (!nameRead)
            return false;
        if (out != nullptr)
            out->push_back(record);
    }
    return pos == payload.size();
}

} // namespace

bool TrackListReader(const uint8_t* payload, uint32_t length, TrackRequestQueue* queue) {
    const std::span<const uint8_t> bytes = byteSpan(payload, length);
    return queue != nullptr && parseTrackList(bytes, nullptr) && parseTrackList(bytes, queue);
}

bool ColourTableReader(const uint8_t* payload, uint32_t length, ColourEntryQueue* list) {
    const std::span<const uint8_t> bytes = byteSpan(payload, length);
    return list != nullptr && parseColourTable(bytes, nullptr) && parseColourTable(bytes, list);
}

bool MarkerListReader(const uint8_t* payload, uint32_t length, MarkerRecordQueue* queue) {
    const std::span<const uint8_t> bytes = byteSpan(payload, length);
    return queue != nullptr && parseMarkerList(bytes, false, nullptr) && parseMarkerList(bytes, false, queue);
}

bool MarkerListWideReader(const uint8_t* payload, uint32_t length, MarkerRecordQueue* queue) {
    const std::span<const uint8_t> bytes = byteSpan(payload, length);
    return queue != nullptr && parseMarkerList(bytes, true, nullptr) && parseMarkerList(bytes, true, queue);
}

bool isWellFormedTrackList(std::span<const uint8_t> payload) { return parseTrackList(payload, nullptr); }

bool isWellFormedColourTable(std::span<const uint8_t> payload) { return parseColourTable(payload, nullptr); }

bool isWellFormedMarkerList(std::span<const uint8_t> payload) { return parseMarkerList(payload, false, nullptr); }

bool isWellFormedMarkerListWide(std::span<const uint8_t> payload) { return parseMarkerList(payload, true, nullptr); }

} // namespace Quillet
