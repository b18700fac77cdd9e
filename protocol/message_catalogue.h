// The catalogue of console messages: every message key with its name,
// payload shape and the check its base hook makes.
//
// kKeyTable lists the 83 keys in class order; the 52 keys of category 2 are
// generated from their rule. handleMessage looks keys up here, the builders
// take their keys from here and the frame text names frames from here.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include "protocol/message_key.h"

namespace Quillet {

// One value per message name; the four category-2 messages stand for 13
// keys each. In class order.
// clang-format off
enum class Message : uint8_t {
    Hello, HelloReply, TrackList, ColourTable, ChannelCount, NumberedTitle,
    TrackListRequest, ColourTableRequest, ChannelCountRequest, NumberedTitleRequest,
    LampOff, LampOn, KeyRelease, KeyPress,
    MeterLevels, MeterRequest, MeterReset,
    MarkerList, MarkerAck, MarkerListWide, MarkerListStart,
    CurrentMarker, NoCurrentMarker, CurrentMarkerRequest, LocateMarkerRelease, LocateMarker,
    AddMarker,
    TimeDisplay, RemainingRecordTime, RecordingTime, RecordingTimeTotal, LocateTime,
    TimeDisplayInterval,
    PeerInfo, PeerInfoRequest,
};
// clang-format on
inline constexpr size_t kMessageCount = 35;

// The layout of a message's payload.
enum class PayloadShape : uint8_t {
    None,          // no payload; bytes after the key are ignored
    SevenBitValue, // exactly one byte
    Number,        // exactly one fourteen-bit number (2 bytes)
    Text,          // one counted text that fills the payload
    TextAndNumber, // a counted text followed by exactly 2 bytes
    PeerValues,    // exactly four 7-bit values
    NumberedTitle, // two bytes, then a counted text that fills the rest
    TrackList,
    ColourTable,
    MeterLevels,
    MarkerList,
    MarkerListWide,
};

// What the base hook of a message answers.
enum class BaseCheck : uint8_t {
    Accept, // true
    Refuse, // false
    Shape,  // whether the payload has the message's shape
};

struct KeyEntry {
    MessageKey key;
    Message message;
    ControlIndex control; // category 2 only; Record elsewhere
    const char* name;
    PayloadShape shape;
    BaseCheck check;
};

inline constexpr size_t kKeyCount = 83;

namespace detail {

struct MessageRow {
    MessageKey key;
    Message message;
    const char* name;
    PayloadShape shape;
    BaseCheck check;
};

// The keys outside category 2, in class order.
inline constexpr MessageRow kMessageRows[] = {
    {{0x00, 0x00, 0x00}, Message::Hello, "Hello", PayloadShape::None, BaseCheck::Accept},
    {{0x00, 0x40, 0x00}, Message::HelloReply, "HelloReply", PayloadShape::None, BaseCheck::Accept},
    {{0x01, 0x00, 0x00}, Message::TrackList, "TrackList", PayloadShape::TrackList, BaseCheck::Shape},
    {{0x01, 0x01, 0x00}, Message::ColourTable, "ColourTable", PayloadShape::ColourTable, BaseCheck::Shape},
    {{0x01, 0x02, 0x00}, Message::ChannelCount, "ChannelCount", PayloadShape::SevenBitValue, BaseCheck::Shape},
    {{0x01, 0x03, 0x00}, Message::NumberedTitle, "NumberedTitle", PayloadShape::NumberedTitle, BaseCheck::Shape},
    {{0x01, 0x40, 0x00}, Message::TrackListRequest, "TrackListRequest", PayloadShape::None, BaseCheck::Accept},
    {{0x01, 0x41, 0x00}, Message::ColourTableRequest, "ColourTableRequest", PayloadShape::None, BaseCheck::Accept},
    {{0x01, 0x42, 0x00}, Message::ChannelCountRequest, "ChannelCountRequest", PayloadShape::None, BaseCheck::Accept},
    {{0x01, 0x43, 0x00}, Message::NumberedTitleRequest, "NumberedTitleRequest", PayloadShape::None, BaseCheck::Accept},
    // category 2 comes here
    {{0x03, 0x00, 0x00}, Message::MeterLevels, "MeterLevels", PayloadShape::MeterLevels, BaseCheck::Refuse},
    {{0x03, 0x40, 0x00}, Message::MeterRequest, "MeterRequest", PayloadShape::Number, BaseCheck::Shape},
    {{0x03, 0x40, 0x10}, Message::MeterReset, "MeterReset", PayloadShape::None, BaseCheck::Accept},
    {{0x04, 0x00, 0x00}, Message::MarkerList, "MarkerList", PayloadShape::MarkerList, BaseCheck::Shape},
    {{0x04, 0x00, 0x01}, Message::MarkerAck, "MarkerAck", PayloadShape::None, BaseCheck::Accept},
    {{0x04, 0x00, 0x0F}, Message::MarkerListWide, "MarkerListWide", PayloadShape::MarkerListWide, BaseCheck::Shape},
    {{0x04, 0x00, 0x10}, Message::MarkerListStart, "MarkerListStart", PayloadShape::None, BaseCheck::Accept},
    {{0x04, 0x01, 0x00}, Message::CurrentMarker, "CurrentMarker", PayloadShape::Number, BaseCheck::Shape},
    {{0x04, 0x01, 0x10}, Message::NoCurrentMarker, "NoCurrentMarker", PayloadShape::None, BaseCheck::Accept},
    {{0x04, 0x41, 0x00}, Message::CurrentMarkerRequest, "CurrentMarkerRequest", PayloadShape::None, BaseCheck::Accept},
    {{0x04, 0x41, 0x10}, Message::LocateMarkerRelease, "LocateMarkerRelease", PayloadShape::None, BaseCheck::Accept},
    {{0x04, 0x41, 0x11}, Message::LocateMarker, "LocateMarker", PayloadShape::Number, BaseCheck::Shape},
    {{0x04, 0x42, 0x21}, Message::AddMarker, "AddMarker", PayloadShape::Text, BaseCheck::Shape},
    {{0x05, 0x00, 0x00}, Message::TimeDisplay, "TimeDisplay", PayloadShape::TextAndNumber, BaseCheck::Shape},
    {{0x05, 0x01, 0x00}, Message::RemainingRecordTime, "RemainingRecordTime", PayloadShape::Text, BaseCheck::Shape},
    {{0x05, 0x02, 0x00}, Message::RecordingTime, "RecordingTime", PayloadShape::Text, BaseCheck::Shape},
    {{0x05, 0x03, 0x00}, Message::RecordingTimeTotal, "RecordingTimeTotal", PayloadShape::Text, BaseCheck::Shape},
    {{0x05, 0x40, 0x11}, Message::LocateTime, "LocateTime", PayloadShape::Text, BaseCheck::Shape},
    {{0x05, 0x44, 0x11}, Message::TimeDisplayInterval, "TimeDisplayInterval", PayloadShape::Number, BaseCheck::Shape},
    {{0x06, 0x00, 0x00}, Message::PeerInfo, "PeerInfo", PayloadShape::PeerValues, BaseCheck::Shape},
    {{0x06, 0x40, 0x00}, Message::PeerInfoRequest, "PeerInfoRequest", PayloadShape::None, BaseCheck::Accept},
};

// Category 2: for each block, control j = 0..12 in turn, the key
// 02 (subCategoryBase + j) 10 and then 02 (subCategoryBase + j) 11.
struct ControlBlock {
    uint8_t subCategoryBase;
    Message offMessage; // command 0x10
    const char* offName;
    Message onMessage; // command 0x11
    const char* onName;
};

inline constexpr uint8_t kControlCategory = 0x02;
inline constexpr uint8_t kControlOffCommand = 0x10;
inline constexpr uint8_t kControlOnCommand = 0x11;

inline constexpr ControlBlock kControlBlocks[] = {
    {0x00, Message::LampOff, "LampOff", Message::LampOn, "LampOn"},
    {0x40, Message::KeyRelease, "KeyRelease", Message::KeyPress, "KeyPress"},
};

constexpr std::array<KeyEntry, kKeyCount> makeKeyTable() {
    std::array<KeyEntry, kKeyCount> table{};
    size_t at = 0;
    auto addRow = [&](const MessageRow& row) {
        table[at++] = KeyEntry{row.key, row.message, ControlIndex::Record, row.name, row.shape, row.check};
    };
    for (const MessageRow& row : kMessageRows) {
        if (row.key.category < kControlCategory)
            addRow(row);
    }
    for (const ControlBlock& block : kControlBlocks) {
        for (int j = 0; j < kControlCount; ++j) {
            const auto sub = static_cast<uint8_t>(block.subCategoryBase + j);
            const auto control = static_cast<ControlIndex>(j);
            table[at++] = KeyEntry{{kControlCategory, sub, kControlOffCommand},
                                   block.offMessage,
                                   control,
                                   block.offName,
                                   PayloadShape::None,
                                   BaseCheck::Accept};
            table[at++] = KeyEntry{{kControlCategory, sub, kControlOnCommand},
                                   block.onMessage,
                                   control,
                                   block.onName,
                                   PayloadShape::None,
                                   BaseCheck::Accept};
        }
    }
    for (const MessageRow& row : kMessageRows) {
        if (row.key.category > kControlCategory)
            addRow(row);
    }
    return table;
}

} // namespace detail

inline constexpr std::array<KeyEntry, kKeyCount> kKeyTable = detail::makeKeyTable();

// The entry of a key; null when the key is not in the table.
constexpr const KeyEntry* findKey(MessageKey key) {
    for (const KeyEntry& entry : kKeyTable) {
        if (entry.key == key)
            return &entry;
    }
    return nullptr;
}

// The position in kKeyTable of a message's key (for category 2, of the key
// for the given control), found by search; kKeyCount when there is none.
constexpr size_t findKeyIndex(Message message, ControlIndex control = ControlIndex::Record) {
    for (size_t i = 0; i < kKeyCount; ++i) {
        if (kKeyTable[i].message == message && kKeyTable[i].control == control)
            return i;
    }
    return kKeyCount;
}

namespace detail {
constexpr std::array<size_t, kMessageCount> makeFirstKeyIndex() {
    std::array<size_t, kMessageCount> first{};
    for (size_t m = 0; m < kMessageCount; ++m)
        first[m] = findKeyIndex(static_cast<Message>(m));
    return first;
}
inline constexpr std::array<size_t, kMessageCount> kFirstKeyIndex = makeFirstKeyIndex();
} // namespace detail

// Whether a message stands for the 13 keys of a category-2 block.
constexpr bool isControlMessage(Message message) {
    return message == Message::LampOff || message == Message::LampOn || message == Message::KeyRelease ||
           message == Message::KeyPress;
}

// The same position without a search: the keys of a category-2 message lie
// two apart, the off and on keys of each control side by side. The control
// must be valid; it is ignored outside category 2.
constexpr size_t keyIndexOf(Message message, ControlIndex control = ControlIndex::Record) {
    const size_t first = detail::kFirstKeyIndex[static_cast<size_t>(message)];
    return isControlMessage(message) ? first + 2 * static_cast<size_t>(control) : first;
}

// The name of a message ("KeyPress"); null for a value outside the enum.
const char* messageName(Message message);

// Whether a payload has the given shape. None accepts any payload.
bool payloadHasShape(PayloadShape shape, const uint8_t* payload, uint32_t length);

// What the base hook of a message answers for a payload.
bool baseCheckResult(Message message, const uint8_t* payload, uint32_t length);

} // namespace Quillet
