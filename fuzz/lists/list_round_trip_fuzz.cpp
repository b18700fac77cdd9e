// libFuzzer target: the list readers and writers as a round trip.
//
// Input: byte 0 picks the list (track list, colour table, marker list, wide
// marker list), bytes 1 and 2 the writers' capacity (0: a whole frame's
// payload space, else a small one, so that paging is exercised), the rest is
// the payload.
//
// read -> write -> read: the reader's answer matches the well-formedness
// check, a refused payload leaves the queue empty, the writers page through
// the records within their capacity, every page reads back, and what comes
// back is what was read less what the writers drop or mask. Writing and
// reading that again gives exactly the same records: after one round the
// lists are a fixed point.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "fuzz/common/list_checks.h"
#include "protocol/frame_format.h"
#include "protocol/list_readers.h"
#include "protocol/list_writers.h"

namespace {

using namespace Quillet;
using namespace Quillet::FuzzChecks;

template <class Queue>
struct ListKind {
    bool (*read)(const uint8_t*, uint32_t, Queue*);
    bool (*wellFormed)(std::span<const uint8_t>);
    bool (*write)(Queue*, uint8_t*, uint32_t, uint32_t*);
};

// Writes the whole queue page by page. A page must stay within the
// capacity with its last byte free, hold no end byte and read back; the
// records read back are appended to back. With the full capacity every
// record fits, so every page must take at least one; with a small one the
// writing stops at the first record that fits no page.
template <class Queue>
void writePages(const ListKind<Queue>& kind, Queue queue, uint32_t capacity, Queue& back) {
    std::vector<uint8_t> output(capacity);
    while (!queue.empty()) {
        const size_t before = queue.size();
        uint32_t written = 0;
        require(kind.write(&queue, output.data(), capacity, &written));
        require(written < capacity);
        require(std::memchr(output.data(), kFrameEnd, written) == nullptr);
        if (queue.size() == before) {
            require(capacity < kPayloadCapacity);
            break;
        }
        Queue read;
        require(kind.read(output.data(), written, &read));
        back.insert(back.end(), read.begin(), read.end());
    }
}

template <class Queue, class Check>
void roundTrip(const ListKind<Queue>& kind, const uint8_t* payload, uint32_t length, uint32_t capacity, Check check) {
    Queue first;
    const bool read = kind.read(payload, length, &first);
    require(read == kind.wellFormed(std::span(payload, length)));
    if (!read) {
        require(first.empty());
        return;
    }
    // The full capacity: everything that can travel comes back.
    Queue second;
    writePages(kind, first, kPayloadCapacity, second);
    check(first, second);
    Queue third;
    writePages(kind, second, kPayloadCapacity, third);
    check(second, third);

    // A small capacity: the same records in more pages, up to the first
    // record that fits none.
    Queue paged;
    writePages(kind, second, capacity, paged);
    require(paged.size() <= second.size());
    Queue head(second.begin(), second.begin() + static_cast<std::ptrdiff_t>(paged.size()));
    check(head, paged);
}

const ListKind<TrackRequestQueue> kTracks{TrackListReader, isWellFormedTrackList, TrackListWriter};
const ListKind<ColourEntryQueue> kColours{ColourTableReader, isWellFormedColourTable, ColourTableWriter};
const ListKind<MarkerRecordQueue> kMarkers{MarkerListReader, isWellFormedMarkerList, MarkerListWriter};
const ListKind<MarkerRecordQueue> kWideMarkers{MarkerListWideReader, isWellFormedMarkerListWide, MarkerListWideWriter};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 2 * kFrameCapacity)
        return 0;
    const uint32_t capacityBits = data[1] | (data[2] << 8);
    const uint32_t capacity = capacityBits == 0 ? kPayloadCapacity : 3 + capacityBits % 300;
    const uint8_t* payload = data + 3;
    const auto length = static_cast<uint32_t>(size - 3);
    switch (data[0] % 4) {
    case 0:
        roundTrip(kTracks, payload, length, capacity, checkTracks);
        break;
    case 1:
        roundTrip(kColours, payload, length, capacity, checkColours);
        break;
    case 2:
        roundTrip(kMarkers, payload, length, capacity,
                  [](const MarkerRecordQueue& r, const MarkerRecordQueue& b) { checkMarkers(r, b, false); });
        break;
    default:
        roundTrip(kWideMarkers, payload, length, capacity,
                  [](const MarkerRecordQueue& r, const MarkerRecordQueue& b) { checkMarkers(r, b, true); });
        break;
    }
    return 0;
}
