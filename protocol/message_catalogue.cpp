// The catalogue's checks, proven at compile time (every key once, positions that
// agree), and the payload checks of the base hooks.
#include "protocol/message_catalogue.h"

#include "protocol/list_readers.h"

namespace Quillet {

namespace {

constexpr bool keysAreUnique() {
    for (size_t i = 0; i < kKeyCount; ++i) {
        for (size_t j = i + 1; j < kKeyCount; ++j) {
            if (kKeyTable[i].key == kKeyTable[j].key)
                return false;
        }
    }
    return true;
}

// Every message has a key, and the direct positions agree with a search.
constexpr bool keyIndicesAgree() {
    for (size_t m = 0; m < kMessageCount; ++m) {
        const auto message = static_cast<Message>(m);
        const int controls = isControlMessage(message) ? kControlCount : 1;
        for (int j = 0; j < controls; ++j) {
            const auto control = static_cast<ControlIndex>(j);
            const size_t index = findKeyIndex(message, control);
            if (index == kKeyCount || keyIndexOf(message, control) != index)
                return false;
        }
    }
    return true;
}

constexpr uint8_t kControlCategory = 0x02;

// Lamps and keys (form Control) are the messages of category 2, and only
// they; a message without a payload has no payload shape to check.
constexpr bool formsFitTheirKeys() {
    for (const detail::MessageRow& row : detail::kMessageRows) {
        if ((row.hook == HookKind::Control) != (row.key.category == kControlCategory))
            return false;
        if (row.hook == HookKind::Control && row.key.subCategory + kControlCount > 0x80)
            return false;
        if ((row.hook == HookKind::Payload) != (row.shape != PayloadShape::None))
            return false;
        if (row.check == BaseCheck::Shape && row.shape == PayloadShape::None)
            return false;
    }
    return true;
}

static_assert(formsFitTheirKeys());
static_assert(keysAreUnique());
static_assert(keyIndicesAgree());

// A payload of exactly the wanted length.
bool hasLength(const uint8_t* payload, uint32_t length, uint32_t wanted) {
    return payload != nullptr && length == wanted;
}

// A counted text at payload[at] that ends exactly trailing bytes before the
// end of the payload.
bool textEndsBefore(const uint8_t* payload, uint32_t length, uint32_t at, uint32_t trailing) {
    if (payload == nullptr || length <= at)
        return false;
    return static_cast<uint64_t>(length) == static_cast<uint64_t>(at) + 1 + payload[at] + trailing;
}

bool isMeterLevels(const uint8_t* payload, uint32_t length) {
    if (payload == nullptr || length == 0)
        return false;
    const uint64_t count = payload[0];
    const uint64_t stereoAt = 1 + 2 * count;
    if (stereoAt >= length)
        return false;
    const uint64_t stereoCount = payload[stereoAt];
    return length == stereoAt + 1 + 2 * stereoCount;
}

} // namespace

const char* messageName(Message message) {
    // The first key of a category-2 message is that of control 0.
    if (static_cast<size_t>(message) >= kMessageCount)
        return nullptr;
    return kKeyTable[keyIndexOf(message)].name;
}

bool payloadHasShape(PayloadShape shape, const uint8_t* payload, uint32_t length) {
    // clang-format off
    switch (shape) {
    case PayloadShape::None: return true;
    case PayloadShape::SevenBitValue: return hasLength(payload, length, 1);
    case PayloadShape::Number: return hasLength(payload, length, 2);
    case PayloadShape::Text: return textEndsBefore(payload, length, 0, 0);
    case PayloadShape::TextAndNumber: return textEndsBefore(payload, length, 0, 2);
    case PayloadShape::PeerValues: return hasLength(payload, length, 4);
    case PayloadShape::NumberedTitle: return textEndsBefore(payload, length, 2, 0);
    case PayloadShape::TrackList: return isWellFormedTrackList(payload, length);
    case PayloadShape::ColourTable: return isWellFormedColourTable(payload, length);
    case PayloadShape::MeterLevels: return isMeterLevels(payload, length);
    case PayloadShape::MarkerList: return isWellFormedMarkerList(payload, length);
    case PayloadShape::MarkerListWide: return isWellFormedMarkerListWide(payload, length);
    }
    // clang-format on
    return false;
}

bool baseCheckResult(Message message, const uint8_t* payload, uint32_t length) {
    if (static_cast<size_t>(message) >= kMessageCount)
        return false;
    const KeyEntry& entry = kKeyTable[keyIndexOf(message)];
    switch (entry.check) {
    case BaseCheck::Accept:
        return true;
    case BaseCheck::Refuse:
        return false;
    case BaseCheck::Shape:
        return payloadHasShape(entry.shape, payload, length);
    }
    return false;
}

} // namespace Quillet
