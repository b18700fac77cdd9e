// The catalogue of console messages: every message key with its name,
// payload shape and the check its base hook makes, written from the message
// list (message_list.h).
//
// kKeyTable lists the keys in class order; the keys of category 2 are
// generated from their rule. handleMessage looks keys up here, the builders
// take their keys from here and the frame text names frames from here.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/message_key.h"
#include "protocol/message_list.h"

namespace Quillet {

// One value per message name; a category-2 message stands for the 13 keys
// of its block. In class order.
enum class Message : uint8_t {
#define KX_MESSAGE_ENUM(Name, ...) Name,
    KX_MESSAGE_LIST(KX_MESSAGE_ENUM)
#undef KX_MESSAGE_ENUM
};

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

// How a message's hook is called (see message_list.h).
enum class HookKind : uint8_t { Plain, Payload, Control };

struct KeyEntry {
    MessageKey key;
    Message message;
    ControlIndex control; // category 2 only; Record elsewhere
    const char* name;
    PayloadShape shape;
    BaseCheck check;
};

namespace detail {

// The Builder and Module columns of the list as flags.
inline constexpr bool kIsHasBuilder = true;
inline constexpr bool kIsNoBuilder = false;
inline constexpr bool kIsActs = true;
inline constexpr bool kIsBase = false;

// One row of the message list.
struct MessageRow {
    MessageKey key; // for category 2, the key of control 0
    Message message;
    const char* name;
    HookKind hook;
    PayloadShape shape;
    BaseCheck check;
    bool hasBuilder;
    bool moduleActs; // the module replaces the base hook
};

// The shape named by a form; Control names none (kept apart by its hook kind).
namespace form_shape {
inline constexpr PayloadShape Control = PayloadShape::None;
using enum PayloadShape;
} // namespace form_shape

inline constexpr MessageRow kMessageRows[] = {
#define KX_MESSAGE_ROW(Name, category, subCategory, command, Form, Check, Builder, Module)                             \
    {{category, subCategory, command}, Message::Name,           #Name,                                                 \
     HookKind::KX_HOOK_KIND(Form),     form_shape::Form,        BaseCheck::Check,                                      \
     KX_LIST_CAT(kIs, Builder),        KX_LIST_CAT(kIs, Module)},
    KX_MESSAGE_LIST(KX_MESSAGE_ROW)
#undef KX_MESSAGE_ROW
};

} // namespace detail

// The number of messages, and of keys: 13 for a message of category 2, one
// for any other.
inline constexpr size_t kMessageCount = std::size(detail::kMessageRows);

namespace detail {

constexpr size_t countKeys() {
    size_t keys = 0;
    for (const MessageRow& row : kMessageRows)
        keys += row.hook == HookKind::Control ? kControlCount : 1;
    return keys;
}

} // namespace detail

inline constexpr size_t kKeyCount = detail::countKeys();

namespace detail {

// The rows of the control block that starts at row first: the rows of form
// Control that follow it with the same sub-category.
constexpr size_t blockLength(size_t first) {
    size_t end = first;
    while (end < kMessageCount && kMessageRows[end].hook == HookKind::Control &&
           kMessageRows[end].key.subCategory == kMessageRows[first].key.subCategory)
        ++end;
    return end - first;
}

// The key table in list order; a control block gives, for each control j in
// turn, one key per row of the block.
constexpr std::array<KeyEntry, kKeyCount> makeKeyTable() {
    std::array<KeyEntry, kKeyCount> table{};
    size_t at = 0;
    for (size_t r = 0; r < kMessageCount;) {
        const MessageRow& first = kMessageRows[r];
        if (first.hook != HookKind::Control) {
            table[at++] =
                KeyEntry{first.key, first.message, ControlIndex::Record, first.name, first.shape, first.check};
            ++r;
            continue;
        }
        const size_t rows = blockLength(r);
        for (int j = 0; j < kControlCount; ++j) {
            for (size_t b = r; b < r + rows; ++b) {
                const MessageRow& row = kMessageRows[b];
                const MessageKey key{row.key.category, static_cast<uint8_t>(row.key.subCategory + j), row.key.command};
                table[at++] = KeyEntry{key, row.message, static_cast<ControlIndex>(j), row.name, row.shape, row.check};
            }
        }
        r += rows;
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

// The list's row of a message; the message must be valid.
constexpr const detail::MessageRow& messageRow(Message message) {
    return detail::kMessageRows[static_cast<size_t>(message)];
}

// Whether a message stands for the 13 keys of a category-2 block.
constexpr bool isControlMessage(Message message) { return messageRow(message).hook == HookKind::Control; }

namespace detail {
// How far apart the keys of a message lie: the length of its control block
// (the keys of one control side by side), 1 outside category 2.
constexpr size_t keyStride(Message message) {
    if (!isControlMessage(message))
        return 1;
    size_t first = static_cast<size_t>(message);
    while (first > 0 && kMessageRows[first - 1].hook == HookKind::Control &&
           kMessageRows[first - 1].key.subCategory == kMessageRows[first].key.subCategory)
        --first;
    return blockLength(first);
}
} // namespace detail

// The same position without a search: the keys of a category-2 message lie
// one block length apart. The control must be valid; it is ignored outside
// category 2.
constexpr size_t keyIndexOf(Message message, ControlIndex control = ControlIndex::Record) {
    const size_t first = detail::kFirstKeyIndex[static_cast<size_t>(message)];
    return isControlMessage(message) ? first + detail::keyStride(message) * static_cast<size_t>(control) : first;
}

// The name of a message ("KeyPress"); null for a value outside the enum.
const char* messageName(Message message);

// Whether a payload has the given shape. None accepts any payload.
bool payloadHasShape(PayloadShape shape, std::span<const uint8_t> payload);

// What the base hook of a message answers for a payload.
bool baseCheckResult(Message message, std::span<const uint8_t> payload);

} // namespace Quillet
