// KXMessageHandler: the table of hooks by message, the dispatch of a checked
// frame to its hook, and the builders that assemble outgoing frames.
#include "protocol/kx_message_handler.h"

#include <array>
#include <span>

#include "protocol/byte_span.h"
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

// Exactly one of the three pointers is set. handleMessage relies on that when it tests control,
// then payload, and otherwise calls plain.
struct HookSlot {
    Message message;
    PlainHook plain = nullptr;
    PayloadHook payload = nullptr;
    ControlHook control = nullptr;
};

using H = KXMessageHandler;
using M = Message;

constexpr HookSlot hookSlot(Message m, PlainHook hook) { return HookSlot{m, hook, nullptr, nullptr}; }
constexpr HookSlot hookSlot(Message m, PayloadHook hook) { return HookSlot{m, nullptr, hook, nullptr}; }
constexpr HookSlot hookSlot(Message m, ControlHook hook) { return HookSlot{m, nullptr, nullptr, hook}; }

constexpr HookSlot kHooks[] = {
#define KX_HOOK_SLOT(Name, ...) hookSlot(M::Name, &H::on##Name),
    KX_MESSAGE_LIST(KX_HOOK_SLOT)
#undef KX_HOOK_SLOT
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
    std::array<uint8_t, kFrameCapacity>& frame = gFrameBuffers[keyIndex];
    writeFrameHeader(std::span(frame).first<kHeaderLength>(), kKeyTable[keyIndex].key);
    return frame.data();
}

// Closes a frame after payloadLength bytes of payload; returns its length.
uint32_t endFrame(uint8_t* frame, uint32_t payloadLength) {
    frame[kHeaderLength + payloadLength] = kFrameEnd;
    return kHeaderLength + payloadLength + 1;
}

} // namespace

bool KXMessageHandler::handleMessage(const uint8_t* data, uint32_t length) {
    if (checkFrame(byteSpan(data, length)) != FrameFault::None)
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

namespace {

bool baseHook(Message message) { return baseCheckResult(message, {}); }
bool baseHook(Message message, ControlIndex control) { return isValidControl(control) && baseCheckResult(message, {}); }
bool baseHook(Message message, const uint8_t* payload, uint32_t length) {
    return baseCheckResult(message, byteSpan(payload, length));
}

} // namespace

#define KX_BASE_HOOK(Name, category, subCategory, command, Form, ...)                                                  \
    bool KXMessageHandler::on##Name KX_HOOK_PARAMS(Form) { return baseHook(M::Name KX_HOOK_MORE_ARGS(Form)); }
KX_MESSAGE_LIST(KX_BASE_HOOK)
#undef KX_BASE_HOOK

// ---- builders ----

namespace {

// One builder per form: each takes the message and the builder's
// arguments, checks them and hands the frame to transmit.

// The frame of a key without payload.
bool sendEmpty(KXMessageHandler& handler, size_t keyIndex) {
    uint8_t* frame = beginFrame(keyIndex);
    return handler.transmit(frame, endFrame(frame, 0));
}

bool buildNone(KXMessageHandler& handler, Message message) { return sendEmpty(handler, keyIndexOf(message)); }

bool buildControl(KXMessageHandler& handler, Message message, ControlIndex control) {
    if (!isValidControl(control))
        return false;
    return sendEmpty(handler, keyIndexOf(message, control));
}

bool buildSevenBitValue(KXMessageHandler& handler, Message message, int32_t value) {
    if (!fitsSevenBits(value))
        return false;
    uint8_t* frame = beginFrame(keyIndexOf(message));
    frame[kHeaderLength] = static_cast<uint8_t>(value & 0x7F);
    return handler.transmit(frame, endFrame(frame, 1));
}

bool buildNumber(KXMessageHandler& handler, Message message, int32_t value) {
    if (!fitsNumber(value))
        return false;
    uint8_t* frame = beginFrame(keyIndexOf(message));
    writeNumber(frame + kHeaderLength, value);
    return handler.transmit(frame, endFrame(frame, 2));
}

bool buildText(KXMessageHandler& handler, Message message, const char* text, int32_t length) {
    if (!isSendableText(text, length))
        return false;
    uint8_t* frame = beginFrame(keyIndexOf(message));
    const uint32_t payload = writeCountedText(frame + kHeaderLength, std::span(text, static_cast<size_t>(length)));
    return handler.transmit(frame, endFrame(frame, payload));
}

bool buildTextAndNumber(KXMessageHandler& handler, Message message, const char* text, int32_t length, int32_t value) {
    if (!isSendableText(text, length) || !fitsNumber(value))
        return false;
    uint8_t* frame = beginFrame(keyIndexOf(message));
    uint8_t* payload = frame + kHeaderLength;
    const uint32_t textBytes = writeCountedText(payload, std::span(text, static_cast<size_t>(length)));
    writeNumber(payload + textBytes, value);
    return handler.transmit(frame, endFrame(frame, textBytes + 2));
}

bool buildPeerValues(KXMessageHandler& handler, Message message, int32_t first, int32_t second, int32_t third,
                     int32_t fourth) {
    const int32_t values[] = {first, second, third, fourth};
    for (int32_t value : values) {
        if (!fitsSevenBits(value))
            return false;
    }
    uint8_t* frame = beginFrame(keyIndexOf(message));
    for (size_t i = 0; i < std::size(values); ++i)
        frame[kHeaderLength + i] = static_cast<uint8_t>(values[i] & 0x7F);
    return handler.transmit(frame, endFrame(frame, 4));
}

bool buildNumberedTitle(KXMessageHandler& handler, Message message, int32_t number, const char* text, int32_t length) {
    if (!fitsSevenBits(number) || !isSendableText(text, length))
        return false;
    uint8_t* frame = beginFrame(keyIndexOf(message));
    uint8_t* payload = frame + kHeaderLength;
    payload[0] = 0;
    payload[1] = static_cast<uint8_t>(number & 0x7F);
    const uint32_t textBytes = writeCountedText(payload + 2, std::span(text, static_cast<size_t>(length)));
    return handler.transmit(frame, endFrame(frame, 2 + textBytes));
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

bool buildTrackList(KXMessageHandler& handler, Message message, TrackRequestQueue* queue) {
    return sendList(handler, message, queue, &TrackListWriter);
}

bool buildColourTable(KXMessageHandler& handler, Message message, ColourEntryQueue* list) {
    return sendList(handler, message, list, &ColourTableWriter);
}

bool buildMarkerList(KXMessageHandler& handler, Message message, MarkerRecordQueue* queue) {
    return sendList(handler, message, queue, &MarkerListWriter);
}

bool buildMarkerListWide(KXMessageHandler& handler, Message message, MarkerRecordQueue* queue) {
    return sendList(handler, message, queue, &MarkerListWideWriter);
}

bool buildMeterLevels(KXMessageHandler& handler, Message message, const int32_t* levels, const int32_t* levels2,
                      int32_t count, const int32_t* stereo, const int32_t* stereo2, int32_t stereoCount) {
    uint8_t* frame = beginFrame(keyIndexOf(message));
    uint32_t payload = 0;
    if (!MeterLevelsWriter(levels, levels2, count, stereo, stereo2, stereoCount, frame + kHeaderLength,
                           kPayloadCapacity, &payload))
        return false;
    return handler.transmit(frame, endFrame(frame, payload));
}

} // namespace

#define KX_BUILDER(Name, category, subCategory, command, Form, Check, Builder, ...)                                    \
    KX_IF_BUILDER(                                                                                                     \
        Builder, bool KXMessageHandler::send##Name KX_SEND_PARAMS(Form) {                                              \
            return KX_LIST_CAT(build, Form)(*this, M::Name KX_SEND_MORE_ARGS(Form));                                   \
        })
KX_MESSAGE_LIST(KX_BUILDER)
#undef KX_BUILDER

bool KXMessageHandler::sendOwnPeerInfo() { return sendPeerInfo(0, 30, 0, 0); }

// On a plain KXMessageHandler every builder therefore returns false, even for good arguments, and
// the list builders still remove the records they took.
bool KXMessageHandler::transmit(const uint8_t*, uint32_t) { return false; }

} // namespace Quillet
