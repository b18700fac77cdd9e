// The meter levels the console asked for and the timing of their frames:
// the console's request starts them for 10 s, a frame is due every interval,
// and the levels are stored as the meters report them.
#pragma once
#include <array>
#include <cstdint>

namespace Quillet {

inline constexpr int32_t kMeterChannels = 64;
inline constexpr int32_t kStereoSides = 2;
inline constexpr int32_t kDefaultIntervalMs = 20; // time-text and meter interval until the console sets one

class MeterState {
public:
    static constexpr int32_t kMeterRequestMs = 10000; // how long one request of the console lasts

    // The meters' state, read through fields().
    struct Fields {
        bool metersActive = false;                  // the console wants meter levels
        bool meterResetPending = false;             // clear and re-read all levels
        int32_t meterRequestTime = 0;               // time left of the console's request
        int32_t meterCountdown = 0;                 // time left until the next meter frame
        int32_t meterInterval = kDefaultIntervalMs; // time between two meter frames
        // Levels 0..127 of audio channels 1..64 and of the stereo output's sides.
        std::array<int32_t, kMeterChannels> primaryLevels{};
        std::array<int32_t, kMeterChannels> secondaryLevels{};
        std::array<int32_t, kStereoSides> stereoPrimaryLevels{};
        std::array<int32_t, kStereoSides> stereoSecondaryLevels{};
    };

    // The console's request: a frame every interval from now, for 10 s.
    void request(int32_t interval);
    // The meters were bound again: the levels are to be cleared and read anew.
    void requestReset() { fields_.meterResetPending = true; }
    // When a reset is pending: clears it and every level, and returns true
    // (the caller then reads each meter again). Otherwise false.
    bool takeReset();
    // Stores level at the parameter-table index of its meter (15..146);
    // nothing for another index.
    void storeLevel(int32_t index, int32_t level);
    // Counts elapsed milliseconds down while active; true when a frame is
    // due now. When the request has run out the meters stop instead.
    bool advance(int32_t elapsed);
    // The host does not record the stereo output: both its sides read 0.
    void clearStereoLevels();
    // A frame went out: the next is due one interval from now.
    void frameSent() { fields_.meterCountdown = fields_.meterInterval; }

    const Fields& fields() const { return fields_; }

private:
    Fields fields_;
};

} // namespace Quillet
