// Indices of the extension's table of bound host parameters. The command
// table names the parameters that its rules read by these indices.
#pragma once
#include <cstdint>

namespace Quillet {

namespace ParameterIndex {
inline constexpr int32_t kRecord = 0;
inline constexpr int32_t kFastForward = 4;
inline constexpr int32_t kFastRewind = 5;
inline constexpr int32_t kForward = 6;
inline constexpr int32_t kRewind = 7;
inline constexpr int32_t kDisplayTime = 8;
inline constexpr int32_t kTimeFormat = 9;
inline constexpr int32_t kAllRecordEnable = 10;
inline constexpr int32_t kRemainingRecordTime = 11;
inline constexpr int32_t kRecordingTime = 12;
inline constexpr int32_t kRecordingTimeTotal = 13;
inline constexpr int32_t kRecordLocked = 14;
inline constexpr int32_t kPrimaryMeters = 15;        // audio channels 1..64
inline constexpr int32_t kSecondaryMeters = 79;      // audio channels 1..64
inline constexpr int32_t kStereoPrimaryMeters = 143; // sides 0 and 1
inline constexpr int32_t kStereoSecondaryMeters = 145;
inline constexpr int32_t kCount = 147;
} // namespace ParameterIndex

} // namespace Quillet
