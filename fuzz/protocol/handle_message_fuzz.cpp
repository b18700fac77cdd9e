// libFuzzer target: one input is one frame for handleMessage.
//
// The handler's list hooks run the readers; whatever they read is written
// back through the list builders, and every frame a builder transmits must be
// a frame that handleMessage accepts again, with the records unchanged where
// they can travel. The frame text is made for every input as well.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "fuzz/common/list_checks.h"
#include "protocol/frame_format.h"
#include "protocol/frame_text.h"
#include "protocol/kx_message_handler.h"
#include "protocol/list_readers.h"
#include "protocol/value_encoding.h"

namespace {

using namespace Quillet;
using namespace Quillet::FuzzChecks;

class ReadingHandler : public KXMessageHandler {
public:
    TrackRequestQueue tracks;
    ColourEntryQueue colours;
    MarkerRecordQueue markers;
    MarkerRecordQueue wideMarkers;
    std::vector<std::vector<uint8_t>> frames;

    bool onTrackList(const uint8_t* p, uint32_t n) override { return TrackListReader(p, n, &tracks); }
    bool onColourTable(const uint8_t* p, uint32_t n) override { return ColourTableReader(p, n, &colours); }
    bool onMarkerList(const uint8_t* p, uint32_t n) override { return MarkerListReader(p, n, &markers); }
    bool onMarkerListWide(const uint8_t* p, uint32_t n) override { return MarkerListWideReader(p, n, &wideMarkers); }

    // Every frame a builder produces is complete, within the frame size, and
    // has no end byte before its last byte.
    bool transmit(const uint8_t* data, uint32_t length) override {
        require(length >= kEmptyFrameLength && length <= kFrameCapacity);
        require(checkFrame(std::span(data, length)) == FrameFault::None);
        require(std::memchr(data, kFrameEnd, length - 1) == nullptr);
        frames.emplace_back(data, data + length);
        return true;
    }
};

// Sends the queue page by page; each page must be accepted by a fresh
// reader and read back into out.
template <class Queue>
void resend(Queue& queue, bool (KXMessageHandler::*send)(Queue*), ReadingHandler& sender, Queue& out,
            Queue ReadingHandler::*field) {
    while (!queue.empty()) {
        const size_t before = queue.size();
        sender.frames.clear();
        require((sender.*send)(&queue));
        require(queue.size() < before);
        require(sender.frames.size() == 1);
        ReadingHandler receiver;
        const auto& frame = sender.frames[0];
        require(receiver.handleMessage(frame.data(), static_cast<uint32_t>(frame.size())));
        for (auto& record : receiver.*field)
            out.push_back(record);
    }
}

// Builders fed with values taken from the input: whatever they accept must
// come out as a frame that the base hooks accept (MeterLevels aside).
void buildFromInput(const uint8_t* data, uint32_t length) {
    if (length < 4)
        return;
    ReadingHandler sender;
    int32_t value = 0;
    std::memcpy(&value, data, sizeof value);
    const auto* text = reinterpret_cast<const char*>(data + 4);
    const int32_t textLength = static_cast<int32_t>(length - 4 > 200 ? 200 : length - 4);
    sender.sendChannelCount(value);
    sender.sendCurrentMarker(value);
    sender.sendMeterRequest(value & 0xFFFF);
    sender.sendPeerInfo(data[0], data[1], data[2], data[3]);
    sender.sendNumberedTitle(data[0], text, textLength);
    sender.sendAddMarker(text, textLength);
    sender.sendTimeDisplay(text, textLength, value & 0x7FFF);
    sender.sendLampOn(static_cast<ControlIndex>(data[0]));
    for (const auto& frame : sender.frames) {
        KXMessageHandler receiver;
        require(receiver.handleMessage(frame.data(), static_cast<uint32_t>(frame.size())));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4 * kFrameCapacity)
        return 0;
    const auto length = static_cast<uint32_t>(size);

    ReadingHandler handler;
    const bool accepted = handler.handleMessage(data, length);
    KXMessageHandler base;
    // the base hooks check list shapes exactly as the readers read them
    require(base.handleMessage(data, length) == accepted);
    require(handler.frames.empty());

    const std::string line = describeFrame(data, length);
    require(!line.empty() && line.find('\n') == std::string::npos);

    TrackRequestQueue tracks = handler.tracks;
    TrackRequestQueue tracksBack;
    resend(tracks, &KXMessageHandler::sendTrackList, handler, tracksBack, &ReadingHandler::tracks);
    checkTracks(handler.tracks, tracksBack);

    ColourEntryQueue colours = handler.colours;
    ColourEntryQueue coloursBack;
    resend(colours, &KXMessageHandler::sendColourTable, handler, coloursBack, &ReadingHandler::colours);
    checkColours(handler.colours, coloursBack);

    MarkerRecordQueue markers = handler.markers;
    MarkerRecordQueue markersBack;
    resend(markers, &KXMessageHandler::sendMarkerList, handler, markersBack, &ReadingHandler::markers);
    checkMarkers(handler.markers, markersBack, false);

    MarkerRecordQueue wide = handler.wideMarkers;
    MarkerRecordQueue wideBack;
    resend(wide, &KXMessageHandler::sendMarkerListWide, handler, wideBack, &ReadingHandler::wideMarkers);
    checkMarkers(handler.wideMarkers, wideBack, true);

    buildFromInput(data, length);
    return 0;
}
