// The meters on their own: a request's 10 s, the frame schedule, where each
// meter's level is stored, and the reset that clears the levels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extension/meter_state.h"
#include "protocol/parameter_index.h"

namespace Quillet {
namespace {

// A schedule case: a request of interval ms, then idle calls; a due frame
// is sent at once.
struct ScheduleCase {
    std::string name;
    int32_t interval;
    std::vector<int32_t> idleCalls;
    std::vector<size_t> framesAt; // indices of the idle calls that sent a frame
    bool activeAfter;
    int32_t requestTimeAfter;
    int32_t countdownAfter;
};

void PrintTo(const ScheduleCase& c, std::ostream* out) { *out << c.name; }

class MeterSchedule : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(MeterSchedule, FramesComeEveryIntervalWhileTheRequestLasts) {
    const ScheduleCase& c = GetParam();
    MeterState meters;
    meters.request(c.interval);
    EXPECT_TRUE(meters.fields().metersActive);
    EXPECT_EQ(meters.fields().meterInterval, c.interval);
    EXPECT_EQ(meters.fields().meterCountdown, c.interval);
    EXPECT_EQ(meters.fields().meterRequestTime, MeterState::kMeterRequestMs);
    std::vector<size_t> frames;
    for (size_t i = 0; i < c.idleCalls.size(); ++i) {
        if (meters.advance(c.idleCalls[i])) {
            frames.push_back(i);
            meters.frameSent();
        }
    }
    EXPECT_EQ(frames, c.framesAt);
    EXPECT_EQ(meters.fields().metersActive, c.activeAfter);
    EXPECT_EQ(meters.fields().meterRequestTime, c.requestTimeAfter);
    EXPECT_EQ(meters.fields().meterCountdown, c.countdownAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, MeterSchedule,
    ::testing::Values(ScheduleCase{"FirstFrameAfterOneInterval", 100, {60, 40}, {1}, true, 9900, 100},
                      ScheduleCase{"LateCallSendsOneFrame", 100, {250}, {0}, true, 9750, 100},
                      ScheduleCase{"EveryInterval", 20, {20, 20, 10, 10}, {0, 1, 3}, true, 9940, 20},
                      ScheduleCase{"TheCallThatEndsTheRequestSendsNoFrame",
                                   100,
                                   {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000},
                                   {0, 1, 2, 3, 4, 5, 6, 7, 8},
                                   false,
                                   0,
                                   100},
                      ScheduleCase{"StaysOffOnceRunOut", 100, {1000, 9000, 1000}, {0}, false, 0, 100},
                      ScheduleCase{"NoTimeNoFrame", 100, {0, 0}, {}, true, 10000, 100}),
    [](const ::testing::TestParamInfo<ScheduleCase>& param) { return param.param.name; });

TEST(MeterState, WithoutARequestNothingIsDue) {
    MeterState meters;
    EXPECT_FALSE(meters.advance(1000));
    EXPECT_FALSE(meters.fields().metersActive);
    EXPECT_EQ(meters.fields().meterInterval, kDefaultIntervalMs);
    EXPECT_EQ(meters.fields().meterRequestTime, 0);
}

TEST(MeterState, ANewRequestRenewsTheTimeAndTheInterval) {
    MeterState meters;
    meters.request(100);
    EXPECT_TRUE(meters.advance(9000));
    EXPECT_EQ(meters.fields().meterRequestTime, 1000);
    meters.request(128);
    EXPECT_EQ(meters.fields().meterRequestTime, MeterState::kMeterRequestMs);
    EXPECT_EQ(meters.fields().meterCountdown, 128);
    EXPECT_FALSE(meters.advance(127));
    EXPECT_TRUE(meters.advance(1));
}

// Where the level of each meter index lands.
struct SlotCase {
    int32_t index;
    const std::array<int32_t, kMeterChannels>* channels; // null: a stereo array
    const std::array<int32_t, kStereoSides>* sides;      // null: a channel array
    size_t slot;
};

TEST(MeterState, EachMeterIndexStoresIntoItsOwnSlot) {
    MeterState meters;
    const MeterState::Fields& f = meters.fields();
    const SlotCase cases[] = {
        {ParameterIndex::kPrimaryMeters, &f.primaryLevels, nullptr, 0},
        {ParameterIndex::kPrimaryMeters + 63, &f.primaryLevels, nullptr, 63},
        {ParameterIndex::kSecondaryMeters, &f.secondaryLevels, nullptr, 0},
        {ParameterIndex::kSecondaryMeters + 63, &f.secondaryLevels, nullptr, 63},
        {ParameterIndex::kStereoPrimaryMeters, nullptr, &f.stereoPrimaryLevels, 0},
        {ParameterIndex::kStereoPrimaryMeters + 1, nullptr, &f.stereoPrimaryLevels, 1},
        {ParameterIndex::kStereoSecondaryMeters, nullptr, &f.stereoSecondaryLevels, 0},
        {ParameterIndex::kStereoSecondaryMeters + 1, nullptr, &f.stereoSecondaryLevels, 1},
    };
    int32_t level = 1;
    for (const SlotCase& c : cases) {
        meters.storeLevel(c.index, level);
        const int32_t stored = c.channels != nullptr ? (*c.channels)[c.slot] : (*c.sides)[c.slot];
        EXPECT_EQ(stored, level) << "index " << c.index;
        ++level;
    }
    // Every other slot kept 0: the sum is that of the levels stored.
    const auto sumOfLevels = [&f] {
        int32_t total = 0;
        for (const auto* levels : {&f.primaryLevels, &f.secondaryLevels})
            for (int32_t v : *levels)
                total += v;
        for (const auto* sides : {&f.stereoPrimaryLevels, &f.stereoSecondaryLevels})
            for (int32_t v : *sides)
                total += v;
        return total;
    };
    const int32_t sum = sumOfLevels();
    EXPECT_EQ(sum, 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8);

    // Indices that are no meters store nothing.
    for (int32_t index : {0, ParameterIndex::kPrimaryMeters - 1, ParameterIndex::kCount, 1000})
        meters.storeLevel(index, 99);
    EXPECT_EQ(sumOfLevels(), sum);
}

TEST(MeterState, AResetClearsEveryLevelOnceAndTheStereoClearOnlyTheStereoSides) {
    MeterState meters;
    EXPECT_FALSE(meters.takeReset());
    for (int32_t index = ParameterIndex::kPrimaryMeters; index < ParameterIndex::kCount; ++index)
        meters.storeLevel(index, 7);
    meters.clearStereoLevels();
    EXPECT_EQ(meters.fields().primaryLevels[5], 7);
    EXPECT_EQ(meters.fields().secondaryLevels[63], 7);
    EXPECT_EQ(meters.fields().stereoPrimaryLevels, (std::array<int32_t, kStereoSides>{}));
    EXPECT_EQ(meters.fields().stereoSecondaryLevels, (std::array<int32_t, kStereoSides>{}));

    meters.storeLevel(ParameterIndex::kStereoPrimaryMeters, 3);
    meters.requestReset();
    EXPECT_TRUE(meters.fields().meterResetPending);
    EXPECT_TRUE(meters.takeReset());
    EXPECT_FALSE(meters.fields().meterResetPending);
    EXPECT_EQ(meters.fields().primaryLevels, (std::array<int32_t, kMeterChannels>{}));
    EXPECT_EQ(meters.fields().secondaryLevels, (std::array<int32_t, kMeterChannels>{}));
    EXPECT_EQ(meters.fields().stereoPrimaryLevels, (std::array<int32_t, kStereoSides>{}));
    EXPECT_FALSE(meters.takeReset());
}

} // namespace
} // namespace Quillet
