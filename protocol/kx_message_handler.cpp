// KXMessageHandler: the table of hooks by message, the dispatch of a checked
// frame to its hook, and the builders that assemble outgoing frames.
#include "protocol/kx_message_handler.h"

#include <array>

#include "protocol/frame_format.h"
#include "protocol/list_writers.h"
#include "protocol/message_catalogue.h"
#include "protocol/value_encoding.h"

namespace Quillet {

namespace {

// The hooks by message, in the order of Message. A slot holds the one kind
// of hook its message has: without arguments, with a payload, or with the
// control of a category-2 key.
using PlainHook = bool (KXMessageHandler::*)();
using PayloadHook = bool (KXMessageHandler::*)(const uint8_t*, uint32_t);
using ControlHook = bool (KXMessageHandler::*)(ControlIndex);

struct HookSlot {
    Message message;
    PlainHook plain = nullptr;
    PayloadHook payload = nullptr;
    ControlHook control = nullptr;
};

constexpr HookSlot plain(Message m, PlainHook hook) { return HookSlot{m, hook, nullptr, nullptr}; }
constexpr HookSlot withPayload(Message m, PayloadHook hook) { return HookSlot{m, nullptr, hook, nullptr}; }
constexpr HookSlot withControl(Message m, ControlHook hook) { return HookSlot{m, nullptr, nullptr, hook}; }

using H = KXMessageHandler;
using M = Message;

constexpr HookSlot kHooks[] = {
    plain(M::Hello, &H::onHello),
    plain(M::HelloReply, &H::onHelloReply),
    withPayload(M::TrackList, &H::onTrackList),
    withPayload(M::ColourTable, &H::onColourTable),
    withPayload(M::ChannelCount, &H::onChannelCount),
    withPayload(M::NumberedTitle, &H::onNumberedTitle),
    plain(M::TrackListRequest, &H::onTrackListRequest),
    plain(M::ColourTableRequest, &H::onColourTableRequest),
    plain(M::ChannelCountRequest, &H::onChannelCountRequest),
    plain(M::NumberedTitleRequest, &H::onNumberedTitleRequest),
    withControl(M::LampOff, &H::onLampOff),
    withControl(M::LampOn, &H::onLampOn),
    withControl(M::KeyRelease, &H::onKeyRelease),
    withControl(M::KeyPress, &H::onKeyPress),
    withPayload(M::MeterLevels, &H::onMeterLevels),
    withPayload(M::MeterRequest, &H::onMeterRequest),
    plain(M::MeterReset, &H::onMeterReset),
    withPayload(M::MarkerList, &H::onMarkerList),
    plain(M::MarkerAck, &H::onMarkerAck),
    withPayload(M::MarkerListWide, &H::onMarkerListWide),
    plain(M::MarkerListStart, &H::onMarkerListStart),
    withPayload(M::CurrentMarker, &H::onCurrentMarker),
    plain(M::NoCurrentMarker, &H::onNoCurrentMarker),
    plain(M::CurrentMarkerRequest, &H::onCurrentMarkerRequest),
    plain(M::LocateMarkerRelease, &H::onLocateMarkerRelease),
    withPayload(M::LocateMarker, &H::onLocateMarker),
    withPayload(M::AddMarker, &H::onAddMarker),
    withPayload(M::TimeDisplay, &H::onTimeDisplay),
    withPayload(M::RemainingRecordTime, &H::onRemainingRecordTime),
    withPayload(M::RecordingTime, &H::onRecordingTime),
    withPayload(M::RecordingTimeTotal, &H::onRecordingTimeTotal),
    withPayload(M::LocateTime, &H::onLocateTime),
    withPayload(M::TimeDisplayInterval, &H::onTimeDisplayInterval),
    withPayload(M::PeerInfo, &H::onPeerInfo),
    plain(M::PeerInfoRequest, &H::onPeerInfoRequest),
};

// Every slot sits at its message's place and has the kind of hook that the
// message's payload shape calls for.
constexpr bool hooksMatchCatalogue() {
    if (std::size(kHooks) != kMessageCount)
        return false;
    for (size_t i = 0; i < kMessageCount; ++i) {
        const HookSlot& slot = kHooks[i];
        if (slot.message != static_cast<Message>(i))
            return false;
        const size_t key = findKeyIndex(slot.message);
        if (key == kKeyCount)
            return false;
        const int kinds = (slot.plain != nullptr) + (slot.payload != nullptr) + (slot.control != nullptr);
        if (kinds != 1)
            return false;
        const bool control = isControlMessage(slot.message);
        const bool hasPayload = kKeyTable[key].shape != PayloadShape::None;
        if ((slot.control != nullptr) != control || (slot.payload != nullptr) != hasPayload)
            return false;
    }
    return true;
}
static_assert(hooksMatchCatalogue());

// The builders' frame buffers, one per key, shared by every instance.
std::array<std::array<uint8_t, kFrameCapacity>, kKeyCount> gFrameBuffers;

// Writes the header of the key at keyIndex into its buffer; returns the
// buffer, whose payload starts at kHeaderLength.
uint8_t* beginFrame(size_t keyIndex) {
    uint8_t* frame = gFrameBuffers[keyIndex].data();
    writeFrameHeader(frame, kKeyTable[keyIndex].key);
    return frame;
}

// Closes a frame after payloadLength bytes of payload; returns its length.
uint32_t endFrame(uint8_t* frame, uint32_t payloadLength) {
    frame[kHeaderLength + payloadLength] = kFrameEnd;
    return kHeaderLength + payloadLength + 1;
}

} // namespace

bool KXMessageHandler::handleMessage(const uint8_t* data, uint32_t length) {
    if (checkFrame(data, length) != FrameFault::None)
        return false;
    const KeyEntry* entry = findKey(frameKey(data));
    if (entry == nullptr)
        return false;
    const HookSlot& slot = kHooks[static_cast<size_t>(entry->message)];
    if (slot.control != nullptr)
        return (this->*slot.control)(entry->control);
    if (slot.payload != nullptr)
        return (this->*slot.payload)(data + kHeaderLength, length - kEmptyFrameLength);
    return (this->*slot.plain)();
}

// ---- base hooks: the catalogue's check for each message ----

bool KXMessageHandler::onHello() { return baseCheckResult(M::Hello, nullptr, 0); }
bool KXMessageHandler::onHelloReply() { return baseCheckResult(M::HelloReply, nullptr, 0); }
bool KXMessageHandler::onTrackList(const uint8_t* p, uint32_t n) { return baseCheckResult(M::TrackList, p, n); }
bool KXMessageHandler::onColourTable(const uint8_t* p, uint32_t n) { return baseCheckResult(M::ColourTable, p, n); }
bool KXMessageHandler::onChannelCount(const uint8_t* p, uint32_t n) { return baseCheckResult(M::ChannelCount, p, n); }
bool KXMessageHandler::onNumberedTitle(const uint8_t* p, uint32_t n) { return baseCheckResult(M::NumberedTitle, p, n); }
bool KXMessageHandler::onTrackListRequest() { return baseCheckResult(M::TrackListRequest, nullptr, 0); }
bool KXMessageHandler::onColourTableRequest() { return baseCheckResult(M::ColourTableRequest, nullptr, 0); }
bool KXMessageHandler::onChannelCountRequest() { return baseCheckResult(M::ChannelCountRequest, nullptr, 0); }
bool KXMessageHandler::onNumberedTitleRequest() { return baseCheckResult(M::NumberedTitleRequest, nullptr, 0); }
bool KXMessageHandler::onLampOff(ControlIndex c) {
    return isValidControl(c) && baseCheckResult(M::LampOff, nullptr, 0);
}
bool KXMessageHandler::onLampOn(ControlIndex c) { return isValidControl(c) && baseCheckResult(M::LampOn, nullptr, 0); }
bool KXMessageHandler::onKeyRelease(ControlIndex c) {
    return isValidControl(c) && baseCheckResult(M::KeyRelease, nullptr, 0);
}
bool KXMessageHandler::onKeyPress(ControlIndex c) {
    return isValidControl(c) && baseCheckResult(M::KeyPress, nullptr, 0);
}
bool KXMessageHandler::onMeterLevels(const uint8_t* p, uint32_t n) { return baseCheckResult(M::MeterLevels, p, n); }
bool KXMessageHandler::onMeterRequest(const uint8_t* p, uint32_t n) { return baseCheckResult(M::MeterRequest, p, n); }
bool KXMessageHandler::onMeterReset() { return baseCheckResult(M::MeterReset, nullptr, 0); }
bool KXMessageHandler::onMarkerList(const uint8_t* p, uint32_t n) { return baseCheckResult(M::MarkerList, p, n); }
bool KXMessageHandler::onMarkerAck() { return baseCheckResult(M::MarkerAck, nullptr, 0); }
bool KXMessageHandler::onMarkerListWide(const uint8_t* p, uint32_t n) {
    return baseCheckResult(M::MarkerListWide, p, n);
}
bool KXMessageHandler::onMarkerListStart() { return baseCheckResult(M::MarkerListStart, nullptr, 0); }
bool KXMessageHandler::onCurrentMarker(const uint8_t* p, uint32_t n) { return baseCheckResult(M::CurrentMarker, p, n); }
bool KXMessageHandler::onNoCurrentMarker() { return baseCheckResult(M::NoCurrentMarker, nullptr, 0); }
bool KXMessageHandler::onCurrentMarkerRequest() { return baseCheckResult(M::CurrentMarkerRequest, nullptr, 0); }
bool KXMessageHandler::onLocateMarkerRelease() { return baseCheckResult(M::LocateMarkerRelease, nullptr, 0); }
bool KXMessageHandler::onLocateMarker(const uint8_t* p, uint32_t n) { return baseCheckResult(M::LocateMarker, p, n); }
bool KXMessageHandler::onAddMarker(const uint8_t* p, uint32_t n) { return baseCheckResult(M::AddMarker, p, n); }
bool KXMessageHandler::onTimeDisplay(const uint8_t* p, uint32_t n) { return baseCheckResult(M::TimeDisplay, p, n); }
bool KXMessageHandler::onRemainingRecordTime(const uint8_t* p, uint32_t n) {
    return baseCheckResult(M::RemainingRecordTime, p, n);
}
bool KXMessageHandler::onRecordingTime(const uint8_t* p, uint32_t n) { return baseCheckResult(M::RecordingTime, p, n); }
bool KXMessageHandler::onRecordingTimeTotal(const uint8_t* p, uint32_t n) {
    return baseCheckResult(M::RecordingTimeTotal, p, n);
}
bool KXMessageHandler::onLocateTime(const uint8_t* p, uint32_t n) { return baseCheckResult(M::LocateTime, p, n); }
bool KXMessageHandler::onTimeDisplayInterval(const uint8_t* p, uint32_t n) {
    return baseCheckResult(M::TimeDisplayInterval, p, n);
}
bool KXMessageHandler::onPeerInfo(const uint8_t* p, uint32_t n) { return baseCheckResult(M::PeerInfo, p, n); }
bool KXMessageHandler::onPeerInfoRequest() { return baseCheckResult(M::PeerInfoRequest, nullptr, 0); }

// ---- builders ----

namespace {

// The frame of a key without payload.
bool sendEmpty(KXMessageHandler& handler, size_t keyIndex) {
    uint8_t* frame = beginFrame(keyIndex);
    return handler.transmit(frame, endFrame(frame, 0));
}

bool sendControl(KXMessageHandler& handler, Message message, ControlIndex control) {
    if (!isValidControl(control))
        return false;
    return sendEmpty(handler, keyIndexOf(message, control));
}

bool sendNumber(KXMessageHandler& handler, Message message, int32_t value) {
    if (!fitsNumber(value))
        return false;
    uint8_t* frame = beginFrame(keyIndexOf(message));
    writeNumber(frame + kHeaderLength, value);
    return handler.transmit(frame, endFrame(frame, 2));
}

bool sendText(KXMessageHandler& handler, Message message, const char* text, int32_t length) {
    if (!isSendableText(text, length))
        return false;
    uint8_t* frame = beginFrame(keyIndexOf(message));
    const uint32_t payload = writeCountedText(frame + kHeaderLength, text, length);
    return handler.transmit(frame, endFrame(frame, payload));
}

// A list frame: the writer fills the payload space from the front of the
// queue; its failure sends nothing.
template <class Queue>
bool sendList(KXMessageHandler& handler, Message message, Queue* queue,
              bool (*writer)(Queue*, uint8_t*, uint32_t, uint32_t*)) {
    if (queue == nullptr)
        return false;
    uint8_t* frame = beginFrame(keyIndexOf(message));
    uint32_t payload = 0;
    if (!writer(queue, frame + kHeaderLength, kPayloadCapacity, &payload))
        return false;
    return handler.transmit(frame, endFrame(frame, payload));
}

} // namespace

bool KXMessageHandler::sendHello() { return sendEmpty(*this, keyIndexOf(M::Hello)); }
bool KXMessageHandler::sendHelloReply() { return sendEmpty(*this, keyIndexOf(M::HelloReply)); }

bool KXMessageHandler::sendTrackList(TrackRequestQueue* queue) {
    return sendList(*this, M::TrackList, queue, &TrackListWriter);
}

bool KXMessageHandler::sendColourTable(ColourEntryQueue* list) {
    return sendList(*this, M::ColourTable, list, &ColourTableWriter);
}

bool KXMessageHandler::sendChannelCount(int32_t value) {
    if (!fitsSevenBits(value))
        return false;
    uint8_t* frame = beginFrame(keyIndexOf(M::ChannelCount));
    frame[kHeaderLength] = static_cast<uint8_t>(value & 0x7F);
    return transmit(frame, endFrame(frame, 1));
}

bool KXMessageHandler::sendNumberedTitle(int32_t number, const char* text, int32_t length) {
    if (!fitsSevenBits(number) || !isSendableText(text, length))
        return false;
    uint8_t* frame = beginFrame(keyIndexOf(M::NumberedTitle));
    uint8_t* payload = frame + kHeaderLength;
    payload[0] = 0;
    payload[1] = static_cast<uint8_t>(number & 0x7F);
    const uint32_t textBytes = writeCountedText(payload + 2, text, length);
    return transmit(frame, endFrame(frame, 2 + textBytes));
}

bool KXMessageHandler::sendTrackListRequest() { return sendEmpty(*this, keyIndexOf(M::TrackListRequest)); }
bool KXMessageHandler::sendColourTableRequest() { return sendEmpty(*this, keyIndexOf(M::ColourTableRequest)); }
bool KXMessageHandler::sendChannelCountRequest() { return sendEmpty(*this, keyIndexOf(M::ChannelCountRequest)); }

bool KXMessageHandler::sendLampOff(ControlIndex control) { return sendControl(*this, M::LampOff, control); }
bool KXMessageHandler::sendLampOn(ControlIndex control) { return sendControl(*this, M::LampOn, control); }
bool KXMessageHandler::sendKeyRelease(ControlIndex control) { return sendControl(*this, M::KeyRelease, control); }
bool KXMessageHandler::sendKeyPress(ControlIndex control) { return sendControl(*this, M::KeyPress, control); }

bool KXMessageHandler::sendMeterLevels(const int32_t* levels, const int32_t* levels2, int32_t count,
                                       const int32_t* stereo, const int32_t* stereo2, int32_t stereoCount) {
    uint8_t* frame = beginFrame(keyIndexOf(M::MeterLevels));
    uint32_t payload = 0;
    if (!MeterLevelsWriter(levels, levels2, count, stereo, stereo2, stereoCount, frame + kHeaderLength,
                           kPayloadCapacity, &payload))
        return false;
    return transmit(frame, endFrame(frame, payload));
}

bool KXMessageHandler::sendMeterRequest(int32_t interval) { return sendNumber(*this, M::MeterRequest, interval); }
bool KXMessageHandler::sendMeterReset() { return sendEmpty(*this, keyIndexOf(M::MeterReset)); }

bool KXMessageHandler::sendMarkerList(MarkerRecordQueue* queue) {
    return sendList(*this, M::MarkerList, queue, &MarkerListWriter);
}

bool KXMessageHandler::sendMarkerAck() { return sendEmpty(*this, keyIndexOf(M::MarkerAck)); }

bool KXMessageHandler::sendMarkerListWide(MarkerRecordQueue* queue) {
    return sendList(*this, M::MarkerListWide, queue, &MarkerListWideWriter);
}

bool KXMessageHandler::sendMarkerListStart() { return sendEmpty(*this, keyIndexOf(M::MarkerListStart)); }
bool KXMessageHandler::sendCurrentMarker(int32_t number) { return sendNumber(*this, M::CurrentMarker, number); }
bool KXMessageHandler::sendNoCurrentMarker() { return sendEmpty(*this, keyIndexOf(M::NoCurrentMarker)); }
bool KXMessageHandler::sendCurrentMarkerRequest() { return sendEmpty(*this, keyIndexOf(M::CurrentMarkerRequest)); }
bool KXMessageHandler::sendLocateMarkerRelease() { return sendEmpty(*this, keyIndexOf(M::LocateMarkerRelease)); }
bool KXMessageHandler::sendLocateMarker(int32_t number) { return sendNumber(*this, M::LocateMarker, number); }
bool KXMessageHandler::sendAddMarker(const char* text, int32_t length) {
    return sendText(*this, M::AddMarker, text, length);
}

bool KXMessageHandler::sendTimeDisplay(const char* text, int32_t length, int32_t value) {
    if (!isSendableText(text, length) || !fitsNumber(value))
        return false;
    uint8_t* frame = beginFrame(keyIndexOf(M::TimeDisplay));
    uint8_t* payload = frame + kHeaderLength;
    const uint32_t textBytes = writeCountedText(payload, text, length);
    writeNumber(payload + textBytes, value);
    return transmit(frame, endFrame(frame, textBytes + 2));
}

bool KXMessageHandler::sendRemainingRecordTime(const char* text, int32_t length) {
    return sendText(*this, M::RemainingRecordTime, text, length);
}

bool KXMessageHandler::sendRecordingTime(const char* text, int32_t length) {
    return sendText(*this, M::RecordingTime, text, length);
}

bool KXMessageHandler::sendRecordingTimeTotal(const char* text, int32_t length) {
    return sendText(*this, M::RecordingTimeTotal, text, length);
}

bool KXMessageHandler::sendLocateTime(const char* text, int32_t length) {
    return sendText(*this, M::LocateTime, text, length);
}

bool KXMessageHandler::sendTimeDisplayInterval(int32_t interval) {
    return sendNumber(*this, M::TimeDisplayInterval, interval);
}

bool KXMessageHandler::sendPeerInfo(int32_t first, int32_t second, int32_t third, int32_t fourth) {
    const int32_t values[] = {first, second, third, fourth};
    for (int32_t value : values) {
        if (!fitsSevenBits(value))
            return false;
    }
    uint8_t* frame = beginFrame(keyIndexOf(M::PeerInfo));
    for (size_t i = 0; i < std::size(values); ++i)
        frame[kHeaderLength + i] = static_cast<uint8_t>(values[i] & 0x7F);
    return transmit(frame, endFrame(frame, 4));
}

bool KXMessageHandler::sendOwnPeerInfo() { return sendPeerInfo(0, 30, 0, 0); }

bool KXMessageHandler::transmit(const uint8_t*, uint32_t) { return false; }

} // namespace Quillet
