// The list writers: the shared paging loop that fills a payload from the front
// of a queue, the entry writers of each list, and the meter levels.
#include "protocol/list_writers.h"

#include <algorithm>
#include <span>

namespace Quillet {

namespace {

constexpr int32_t kMaxEntriesInCountByte = kMaxSevenBit;
constexpr int32_t kMaxEntriesInCountNumber = kMaxNumber;
constexpr uint32_t kMaxWideUnitBytesSent = 124; // no unit starts once this many are written

// The paging loop shared by the list writers. fits(record, pos) tells
// whether the record's entry leaves the last byte of the capacity free,
// travels(record) whether it can be written at all, write(record, out)
// writes its entry and returns its length.
template <class Queue, class Fits, class Travels, class Write, class WriteCount>
bool pageRecords(Queue* queue, uint8_t* output, uint32_t capacity, uint32_t* written, uint32_t countBytes,
                 int32_t maxEntries, Fits fits, Travels travels, Write write, WriteCount writeCount) {
    if (queue == nullptr || output == nullptr || written == nullptr || capacity <= countBytes)
        return false;
    uint32_t pos = countBytes;
    int32_t entries = 0;
    const size_t passes = queue->size();
    for (size_t pass = 0; pass < passes && entries < maxEntries; ++pass) {
        const auto& record = queue->front();
        if (!fits(record, static_cast<uint64_t>(pos), static_cast<uint64_t>(capacity)))
            break;
        if (travels(record)) {
            pos += write(record, output + pos);
            ++entries;
        }
        queue->pop_front();
    }
    writeCount(output, entries);
    *written = pos;
    return pos < capacity;
}

void writeCountByte(uint8_t* out, int32_t entries) { out[0] = static_cast<uint8_t>(entries & 0x7F); }
void writeCountNumber(uint8_t* out, int32_t entries) { writeNumber(out, entries); }

// Copies a text with the high bit of every byte cleared.
uint32_t writeMaskedText(uint8_t* out, std::span<const char> text) {
    out[0] = static_cast<uint8_t>(text.size() & 0x7F);
    for (size_t i = 0; i < text.size(); ++i)
        out[1 + i] = static_cast<uint8_t>(text[i] & 0x7F);
    return 1 + static_cast<uint32_t>(text.size());
}

uint32_t wideNameBound(const MarkerRecord& record) {
    return static_cast<uint32_t>(std::min(3 * (clampTextLength(record.nameLength) / 2), 127));
}

} // namespace

bool TrackListWriter(TrackRequestQueue* queue, uint8_t* output, uint32_t capacity, uint32_t* written) {
    return pageRecords(
        queue, output, capacity, written, 1, kMaxEntriesInCountByte,
        [](const TrackRequest& r, uint64_t pos, uint64_t cap) {
            return pos + static_cast<uint64_t>(clampTextLength(r.nameLength)) + 3 < cap;
        },
        [](const TrackRequest& r) {
            return fitsSevenBits(r.trackIndex) && !containsFrameEnd(recordText(r.name, r.nameLength));
        },
        [](const TrackRequest& r, uint8_t* out) {
            out[0] = static_cast<uint8_t>(r.trackIndex & 0x7F);
            out[1] = static_cast<uint8_t>(r.colourIndex & 0x7F);
            return 2 + writeCountedText(out + 2, recordText(r.name, r.nameLength));
        },
        writeCountByte);
}

bool ColourTableWriter(ColourEntryQueue* list, uint8_t* output, uint32_t capacity, uint32_t* written) {
    return pageRecords(
        list, output, capacity, written, 1, kMaxEntriesInCountByte,
        [](const ColourEntry&, uint64_t pos, uint64_t cap) { return pos + 7 < cap; },
        [](const ColourEntry& e) {
            return fitsSevenBits(e.index) && fitsNumber(e.red) && fitsNumber(e.green) && fitsNumber(e.blue);
        },
        [](const ColourEntry& e, uint8_t* out) {
            out[0] = static_cast<uint8_t>(e.index);
            writeNumber(out + 1, e.red);
            writeNumber(out + 3, e.green);
            writeNumber(out + 5, e.blue);
            return 7u;
        },
        writeCountByte);
}

bool MarkerListWriter(MarkerRecordQueue* queue, uint8_t* output, uint32_t capacity, uint32_t* written) {
    return pageRecords(
        queue, output, capacity, written, 2, kMaxEntriesInCountNumber,
        [](const MarkerRecord& r, uint64_t pos, uint64_t cap) {
            return pos + static_cast<uint64_t>(clampTextLength(r.nameLength)) +
                       static_cast<uint64_t>(clampTextLength(r.positionTextLength)) + 4 <
                   cap;
        },
        [](const MarkerRecord& r) { return fitsNumber(r.number); },
        [](const MarkerRecord& r, uint8_t* out) {
            writeNumber(out, r.number);
            uint32_t pos = 2;
            pos += writeMaskedText(out + pos, recordText(r.positionText, r.positionTextLength));
            pos += writeMaskedText(out + pos, recordText(r.name, r.nameLength));
            return pos;
        },
        writeCountNumber);
}

bool MarkerListWideWriter(MarkerRecordQueue* queue, uint8_t* output, uint32_t capacity, uint32_t* written) {
    return pageRecords(
        queue, output, capacity, written, 2, kMaxEntriesInCountNumber,
        [](const MarkerRecord& r, uint64_t pos, uint64_t cap) {
            return pos + static_cast<uint64_t>(clampTextLength(r.positionTextLength)) + wideNameBound(r) + 4 < cap;
        },
        [](const MarkerRecord& r) { return fitsNumber(r.number); },
        [](const MarkerRecord& r, uint8_t* out) {
            writeNumber(out, r.number);
            uint32_t pos = 2;
            pos += writeMaskedText(out + pos, recordText(r.positionText, r.positionTextLength));
            uint8_t* unitCount = out + pos++;
            const int32_t nameLength = clampTextLength(r.nameLength);
            uint32_t unitBytes = 0;
            for (int32_t i = 0; nameLength - i >= 2 && unitBytes < kMaxWideUnitBytesSent; i += 2) {
                const auto high = static_cast<uint8_t>(r.name[i]);
                const auto low = static_cast<uint8_t>(r.name[i + 1]);
                writeWideUnit(out + pos, static_cast<char16_t>((high << 8) | low));
                pos += kWideUnitBytes;
                unitBytes += kWideUnitBytes;
            }
            *unitCount = static_cast<uint8_t>(unitBytes);
            return pos;
        },
        writeCountNumber);
}

bool MeterLevelsWriter(const int32_t* levels, const int32_t* levels2, int32_t count, const int32_t* stereo,
                       const int32_t* stereo2, int32_t stereoCount, uint8_t* output, uint32_t capacity,
                       uint32_t* written) {
    if (levels == nullptr || levels2 == nullptr || stereo == nullptr || stereo2 == nullptr || output == nullptr ||
        written == nullptr)
        return false;
    if (count <= 0 || stereoCount <= 0 || count > kMaxSevenBit || stereoCount > kMaxSevenBit || capacity <= 1)
        return false;

    uint32_t pos = 0;
    // Each run must leave the byte after it free.
    auto room = [&](int32_t runLength) { return pos + static_cast<uint32_t>(runLength) < capacity; };
    // Indexed from a local start, so the compiler sees a plain loop over
    // the run (and can copy it in wide steps) rather than a store through
    // output that might change pos.
    auto levelRun = [&](const int32_t* values, int32_t n) {
        uint8_t* const run = output + pos;
        for (int32_t i = 0; i < n; ++i)
            run[i] = static_cast<uint8_t>(values[i] & 0x7F);
        pos += static_cast<uint32_t>(n);
    };

    output[pos++] = static_cast<uint8_t>(count & 0x7F);
    if (!room(count))
        return false;
    levelRun(levels, count);
    if (!room(count))
        return false;
    levelRun(levels2, count);
    if (!room(1))
        return false;
    output[pos++] = static_cast<uint8_t>(stereoCount & 0x7F);
    if (!room(stereoCount))
        return false;
    levelRun(stereo, stereoCount);
    if (!room(stereoCount))
        return false;
    levelRun(stereo2, stereoCount);
    *written = pos;
    return true;
}

} // namespace Quillet
