// Meter levels: the scale of meter texts, binding the mixer's channel and
// stereo meters, and the meter frames of a console's request.
#include <gtest/gtest.h>

#include <string>

#include "extension/meter_scale.h"
#include "host/host_meter.h"
#include "host/host_node.h"
#include "tests/extension/extension_fixture.h"

namespace Quillet::testing_support::extension_tests {
namespace {

struct MeterTextCase {
    const char16_t* text;
    int32_t level;
};

class MeterTexts : public ::testing::TestWithParam<MeterTextCase> {};

TEST_P(MeterTexts, TextGivesLevel) { EXPECT_EQ(meterLevelOfText(GetParam().text), GetParam().level); }

INSTANTIATE_TEST_SUITE_P(Scale, MeterTexts,
                         ::testing::Values(MeterTextCase{u"-oo", 0}, MeterTextCase{u"-95.5", 0},
                                           MeterTextCase{u"-95", 1}, MeterTextCase{u"-94", 2}, MeterTextCase{u"-93", 3},
                                           MeterTextCase{u"-92", 5}, MeterTextCase{u"-91", 7}, MeterTextCase{u"-90", 8},
                                           MeterTextCase{u"-12.5", 111}, MeterTextCase{u"-0.5", 126},
                                           MeterTextCase{u"0", 127}, MeterTextCase{u"+3.5", 127},
                                           MeterTextCase{u"200", -1}, MeterTextCase{u"dB -6", 120},
                                           MeterTextCase{u"none", 127}, MeterTextCase{u"", 127},
                                           MeterTextCase{u"oo", 127}));

TEST(MeterScale, ThresholdsRunAsTheConsoleDrawsThem) {
    EXPECT_EQ(kMeterThresholds[0], -95.0);
    EXPECT_EQ(kMeterThresholds[4], -92.0);
    EXPECT_EQ(kMeterThresholds[8], -89.0);
    EXPECT_EQ(kMeterThresholds[125], -1.0);
    EXPECT_EQ(kMeterThresholds[126], 0.0);
    EXPECT_EQ(kMeterThresholds[127], 128.0);
    for (size_t i = 1; i < kMeterThresholds.size(); ++i)
        EXPECT_LE(kMeterThresholds[i - 1], kMeterThresholds[i]);
}

class Meters : public ExtensionTest {
protected:
    // Binds the meters (the mixer's change) and asks for meter frames.
    void requestMeters(uint8_t high, uint8_t low) {
        host->mixer().setChannelCount(host->mixer().channelCount());
        sendAndSettle(rawFrame(0x03, 0x40, 0x00, {high, low}));
    }
    std::vector<uint8_t> lastMeterFrame() {
        const std::vector<ReceivedFrame> meters = framesOf("MeterLevels");
        return meters.empty() ? std::vector<uint8_t>{} : meters.back().payload;
    }
};

TEST_F(Meters, FramesEveryIntervalForTenSecondsAfterARequest) {
    startHost();
    linkConsole();
    requestMeters(0x00, 0x64); // 100 ms
    EXPECT_EQ(extension->meters().meterInterval, 100);
    // One frame at 100, 200 ... 9900 ms; at 10000 ms the request has run
    // out. The console keeps saying hello, as it does, so the link stays.
    for (size_t step = 1; step <= 105; ++step) {
        advance(100);
        if (step % 30 == 0)
            send(helloFrame());
        const size_t expected = std::min<size_t>(step, 99);
        ASSERT_TRUE(waitFor([&] { return countOf("MeterLevels") >= expected; })) << "at " << step * 100 << " ms";
        ASSERT_EQ(countOf("MeterLevels"), expected) << "at " << step * 100 << " ms";
    }
    settle();
    EXPECT_EQ(countOf("MeterLevels"), 99u);
    EXPECT_FALSE(extension->meters().metersActive);
    advance(1000);
    settle();
    EXPECT_EQ(countOf("MeterLevels"), 99u);
}

TEST_F(Meters, LevelsFollowTheMeterTextsOfTheChannelsAndTheStereoOutput) {
    startHost();
    linkConsole();
    requestMeters(0x01, 0x00); // 128 ms, first byte taken whole
    EXPECT_EQ(extension->meters().meterInterval, 128);
    host->mixer().pinChannel(1, -95.0);
    host->mixer().pinChannel(2, -12.5);
    host->mixer().pinChannel(64, 0.0);
    host->mixer().pinStereo(-0.5, 3.5);
    advance(130);
    ASSERT_TRUE(waitFor([&] { return countOf("MeterLevels") > 0; }));
    const std::vector<uint8_t> p = lastMeterFrame();
    ASSERT_EQ(p.size(), 1u + 64 + 64 + 1 + 2 + 2);
    EXPECT_EQ(p[0], 64);
    EXPECT_EQ(p[1], 1);    // channel 1 peak
    EXPECT_EQ(p[2], 111);  // channel 2
    EXPECT_EQ(p[64], 127); // channel 64
    EXPECT_EQ(p[65], 1);   // channel 1 average
    EXPECT_EQ(p[129], 2);
    EXPECT_EQ(p[130], 126); // stereo side 0 peak
    EXPECT_EQ(p[131], 127); // side 1

    // A level above the scale leaves the stored level as it was.
    host->mixer().pinChannel(1, 200.0);
    EXPECT_EQ(extension->meters().primaryLevels[0], 1);
}

TEST_F(Meters, StereoLevelsAreZeroOutsideStereoMode) {
    startHost();
    linkConsole();
    requestMeters(0x00, 0x14);
    host->mixer().pinStereo(-0.5, -0.5);
    host->settings()["MultiTrackMode"] = "MultiMode";
    advance(40);
    ASSERT_TRUE(waitFor([&] { return countOf("MeterLevels") > 0; }));
    const std::vector<uint8_t> p = lastMeterFrame();
    ASSERT_EQ(p.size(), 134u);
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 130, p.end()), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(Meters, SeventyChannelsReportSixtyFourAndBindTheFirstSixtyFour) {
    startHost();
    linkConsole();
    ASSERT_TRUE(host->mixer().setChannelCount(70));
    settle();
    ASSERT_EQ(countOf("ChannelCount"), 1u);
    EXPECT_EQ(framesOf("ChannelCount")[0].payload, std::vector<uint8_t>{0x40});
    for (int32_t channel = 1; channel <= 64; ++channel) {
        EXPECT_EQ(extension->view().parameters[static_cast<size_t>(ParameterIndex::kPrimaryMeters + channel - 1)],
                  host->mixer().channelMeter(channel)->primaryMeter(0));
        EXPECT_EQ(extension->view().parameters[static_cast<size_t>(ParameterIndex::kSecondaryMeters + channel - 1)],
                  host->mixer().channelMeter(channel)->secondaryMeter(0));
    }
    EXPECT_EQ(host->dependents().dependentsOf(*hostObjectOf(host->mixer().channelMeter(65)->primaryMeter(0))), 0u);
    EXPECT_EQ(extension->view().parameters[143], host->mixer().stereoMeter()->primaryMeter(0));
    EXPECT_EQ(extension->view().parameters[146], host->mixer().stereoMeter()->secondaryMeter(1));

    // Fewer channels: the old meters go, the rest of the table stays empty.
    ASSERT_TRUE(host->mixer().setChannelCount(3));
    EXPECT_NE(extension->view().parameters[ParameterIndex::kPrimaryMeters + 2], nullptr);
    EXPECT_EQ(extension->view().parameters[ParameterIndex::kPrimaryMeters + 3], nullptr);
}

// Only the first output channel found can carry the stereo meters: an
// output channel titled otherwise that comes first (here in the input
// group) leaves them unbound although "Stereo Out" follows.
TEST_F(Meters, StereoMetersOnlyForAFirstOutputChannelTitledStereoOut) {
    startHost();
    HostNode* root = host->mixer().object();
    HostRef<HostNode> main = makeHostObject<HostNode>(host->core(), "OutputChannel", u"Main Out");
    HostRef<HostMeter> meter = makeHostObject<HostMeter>(host->core(), "Main Out", 2);
    main->setMember("meter", meter.get());
    root->children().front()->addChild(main.get());
    host->dependents().notify(*root, IDependent::kChanged);
    for (int32_t index = 143; index <= 146; ++index)
        EXPECT_EQ(extension->view().parameters[static_cast<size_t>(index)], nullptr) << index;
    EXPECT_NE(extension->view().parameters[ParameterIndex::kPrimaryMeters], nullptr);

    // The mixer going away unbinds every meter.
    host->dependents().notify(*root, IDependent::kGoingAway);
    for (int32_t index = ParameterIndex::kPrimaryMeters; index < ParameterIndex::kCount; ++index)
        ASSERT_EQ(extension->view().parameters[static_cast<size_t>(index)], nullptr) << index;
    EXPECT_NE(extension->view().parameters[0], nullptr);
}

} // namespace
} // namespace Quillet::testing_support::extension_tests
