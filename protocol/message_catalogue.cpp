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

// A payload of exactly the wanted length; the wanted lengths are above 0.
bool hasLength(std::span<const uint8_t> payload, size_t wanted) { return payload.size() == wanted; }

// A counted text at payload[at] that ends exactly trailing bytes before the
// end of the payload.
bool textEndsBefore(std::span<const uint8_t> payload, size_t at, size_t trailing) {
    if (payload.size() <= at)
        return false;
    return payload.size() == at + 1 + payload[at] + trailing;
}

bool isMeterLevels(std::span<const uint8_t> payload) {
    if (payload.empty())
        return false;
    const size_t count = payload[0];
    const size_t stereoAt = 1 + 2 * count;
    if (stereoAt >= payload.size())
        return false;
    const size_t stereoCount = payload[stereoAt];
    return payload.size() == stereoAt + 1 + 2 * stereoCount;
}

} // namespace

const char* messageName(Message message) {
    // The first key of a category-2 message is that of control 0.
    if (static_cast<size_t>(message) >= kMessageCount)
        return nullptr;
    return kKeyTable[keyIndexOf(message)].name;
}

bool payloadHasShape(PayloadShape shape, std::span<const uint8_t> payload) {
    // clang-format off
    switch (shape) {
    case PayloadShape::None: return true;
    case PayloadShape::SevenBitValue: return hasLength(payload, 1);
    case PayloadShape::Number: return hasLength(payload, 2);
    case PayloadShape::Text: return textEndsBefore(payload, 0, 0);
    case PayloadShape::TextAndNumber: return textEndsBefore(payload, 0, 2);
    case PayloadShape::PeerValues: return hasLength(payload, 4);
    case PayloadShape::NumberedTitle: return textEndsBefore(payload, 2, 0);
    case PayloadShape::TrackList: return isWellFormedTrackList(payload);
    case PayloadShape::ColourTable: return isWellFormedColourTable(payload);
    case PayloadShape::MeterLevels: return isMeterLevels(payload);
    case PayloadShape::MarkerList: return isWellFormedMarkerList(payload);
    case PayloadShape::MarkerListWide: return isWellFormedMarkerListWide(payload);
    }
    // clang-format on
    return false;
}

bool baseCheckResult(Message message, std::span<const uint8_t> payload) {
    if (static_cast<size_t>(message) >= kMessageCount)
        return false;
    const KeyEntry& entry = kKeyTable[keyIndexOf(message)];
    switch (entry.check) {
    case BaseCheck::Accept:
        return true;
    case BaseCheck::Refuse:
        return false;
    case BaseCheck::Shape:
        return payloadHasShape(entry.shape, payload);
    }
    return false;
}

} // namespace Quillet
