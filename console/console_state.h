// What the console knows about the host: everything the module has reported
// on the current connection.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/message_key.h"

namespace Quillet::Console {

inline constexpr int kMeterChannels = 64;
inline constexpr int kStereoSides = 2;
inline constexpr int32_t kNoMarker = -1;
// People see marker numbers as the host counts them, from 1; on the wire a
// marker carries its host number minus 1.
inline constexpr int32_t kMarkerNumberBase = 1;

// One entry of the marker list as the module sent it.
struct ConsoleMarker {
    int32_t number = 0;       // as on the wire: what LocateMarker takes (host number - 1)
    std::string positionText; // as the host formats positions
    std::string name;         // UTF-8
};

struct ConsoleState {
    // Lamps by control; lampKnown tells whether the module has reported it.
    std::array<bool, kControlCount> lamps{};
    std::array<bool, kControlCount> lampKnown{};

    std::string timeText; // TimeDisplay
    int32_t timeValue = 0;
    bool timeKnown = false;
    std::string remainingRecordTime;
    std::string recordingTime;
    std::string recordingTimeTotal;

    int32_t channelCount = -1; // ChannelCount; -1 until reported
    std::array<int32_t, kMeterChannels> levels{};
    std::array<int32_t, kMeterChannels> secondLevels{};
    std::array<int32_t, kStereoSides> stereoLevels{};
    std::array<int32_t, kStereoSides> stereoSecondLevels{};
    int32_t meterChannelsReported = 0; // channels in the last MeterLevels
    uint64_t meterFrames = 0;

    // The marker list: cleared by MarkerListStart, filled page by page, and
    // complete once the module reports the current marker after its last
    // page (see ConsoleLink).
    std::vector<ConsoleMarker> markers;
    bool markerListComplete = false;
    uint32_t markerPages = 0; // pages of the list being (or last) received
    uint64_t markerLists = 0; // MarkerListStart frames seen
    int32_t currentMarker = kNoMarker;
    bool currentMarkerKnown = false;

    std::array<int32_t, 4> peerInfo{};
    bool peerInfoKnown = false;

    uint64_t helloReplies = 0;
    uint64_t framesReceived = 0;
    uint64_t framesSent = 0;
    uint64_t framesRefused = 0; // received frames whose hook refused them
    uint64_t bytesDropped = 0;  // received bytes that belonged to no frame

    // The marker carrying that number, or null.
    const ConsoleMarker* findMarker(int32_t number) const {
        for (const ConsoleMarker& m : markers) {
            if (m.number == number)
                return &m;
        }
        return nullptr;
    }
};

} // namespace Quillet::Console
