// MessageKey and ControlIndex: how a console frame names its message.
#pragma once
#include <cstdint>

namespace Quillet {

// The three key bytes of a frame (offsets 5, 6 and 7): category,
// sub-category and command.
struct MessageKey {
    uint8_t category = 0;
    uint8_t subCategory = 0;
    uint8_t command = 0;

    friend constexpr bool operator==(const MessageKey&, const MessageKey&) = default;
};

// The console control that a category-2 message (lamp or key) addresses.
enum class ControlIndex : uint8_t {
    Record = 0,
    Start = 1,
    Stop = 2,
    Cycle = 3,
    FastForward = 4,
    FastRewind = 5,
    RecordEnableAll = 6,
    LocatePreviousMarker = 7,
    LocateNextMarker = 8,
    ReturnToZero = 9,
    LocateEnd = 10,
    RecordLock = 11,
    RecordLockOn = 12,
};

inline constexpr int kControlCount = 13;

constexpr bool isValidControl(ControlIndex control) { return static_cast<uint8_t>(control) < kControlCount; }

// The control's name ("Record", "FastForward", ...); null for a value
// outside 0..12.
const char* controlName(ControlIndex control);

} // namespace Quillet
