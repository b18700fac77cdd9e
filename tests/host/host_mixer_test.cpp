// The mixer tree, its meters and the rebuild when the channel count changes.
#include <gtest/gtest.h>
#include "tests/host/host_test_support.h"

namespace Quillet::testing_support::host_tests {
namespace {

// Every object below root whose objectName is name, depth first, each
// object before its children.
void collect(IHostObject* object, const std::string& name, std::vector<IHostObject*>* found) {
    // The object passed in is tested too, not just its children.
    if (name == object->objectName())
        found->push_back(object);
    for (int32_t i = 0; i < object->childCount(); ++i)
        collect(object->childAt(i), name, found);
}

// Looks for a member depth first: an object's own member wins over those of its children, and an
// earlier child over a later one. Gives null when no object in the tree has it.
FUnknown* findBelow(IHostObject* object, const char* member) {
    if (FUnknown* found = object->findMember(member))
        return found;
    for (int32_t i = 0; i < object->childCount(); ++i)
        if (FUnknown* found = findBelow(object->childAt(i), member))
            return found;
    return nullptr;
}

// Leaves the host unstarted, so that a test can attach to the mixer before start() announces it.
// If the mixer is not found, the assertion in SetUp keeps the test body from running.
struct MixerFixture : ::testing::Test {
    SimulatedHost host{manualOptions()};
    IHostObject* mixer = nullptr;
    void SetUp() override {
        auto root = lookup<IHostObjectRoot>(host);
        mixer = root->findObject("QMX Mixer", 0);
        ASSERT_NE(mixer, nullptr);
    }
    FInterfacePtr<IHostMeter> meterOf(IHostObject* channel) {
        return queryAs<IHostMeter>(channel->findMember("meter"));
    }
};

TEST_F(MixerFixture, TheTreeHasChannelsOutputsAndAllRecordEnableBelowIt) {
    std::vector<IHostObject*> channels;
    collect(mixer, "AudioChannel", &channels);
    // Asserted, because index 63 is read below.
    ASSERT_EQ(channels.size(), 64u);
    EXPECT_EQ(std::u16string(channels[0]->objectTitle()), u"Ch 1");
    EXPECT_EQ(std::u16string(channels[63]->objectTitle()), u"Ch 64");
    EXPECT_EQ(meterOf(channels[5])->meterCount(), 1);

    std::vector<IHostObject*> outputs;
    collect(mixer, "OutputChannel", &outputs);
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(std::u16string(outputs[0]->objectTitle()), u"Stereo Out");
    auto stereo = meterOf(outputs[0]);
    ASSERT_TRUE(stereo);
    EXPECT_EQ(stereo->meterCount(), 2);
    EXPECT_NE(stereo->primaryMeter(1), nullptr);
    // With two meters the valid indexes are 0 and 1; an index past the end or below zero gives
    // null.
    EXPECT_EQ(stereo->primaryMeter(2), nullptr);
    EXPECT_EQ(stereo->secondaryMeter(-1), nullptr);

    EXPECT_EQ(mixer->findMember("allRecordEnable"), nullptr) << "it lives in a sub-tree";
    auto all = queryAs<IHostParameter>(findBelow(mixer, "allRecordEnable"));
    ASSERT_TRUE(all);
    // The cast brings both sides to the same interface type, so the comparison shows that the tree
    // hands out the mixer's own parameter and not a copy.
    EXPECT_EQ(all.get(), static_cast<IHostParameter*>(host.mixer().allRecordEnable()));
    EXPECT_EQ(mixer->childAt(mixer->childCount()), nullptr);
    EXPECT_EQ(mixer->findMember(nullptr), nullptr);
}

TEST_F(MixerFixture, MetersShowSilenceStoppedAndMoveWhilePlaying) {
    IHostParameter* peak = host.mixer().channelMeter(3)->primaryMeter(0);
    IHostParameter* average = host.mixer().channelMeter(3)->secondaryMeter(0);
    host.advance(100);
    EXPECT_EQ(displayText(peak), "-oo");
    // Attached after the first look at the silent meter, so the count covers playback alone.
    CountingDependent dependent;
    host.dependents().attach(peak, &dependent);
    host.runCommand("Transport", "Start");
    host.advance(500);
    const int changes = dependent.count(peak);
    EXPECT_GE(changes, 5);
    EXPECT_LE(changes, 11); // the switch from silence, then one a step of 50 ms
    const double db = std::stod(displayText(peak));
    EXPECT_GE(db, -60.0);
    EXPECT_LE(db, -3.0);
    // The average runs 6 dB below the peak. Both texts are rounded to one decimal, up to 0.05 off
    // each, so their difference can be off by 0.1.
    EXPECT_NEAR(std::stod(displayText(average)), db - 6.0, 0.11);
    host.runCommand("Transport", "Stop");
    host.advance(100);
    EXPECT_EQ(displayText(peak), "-oo");
    host.dependents().detach(peak, &dependent);
}

TEST_F(MixerFixture, PinnedLevelsShowAsAMixerWrites) {
    // A level that rounds to zero loses its minus sign, levels above zero get a plus, and -200
    // already shows as silence while -95 is still a number.
    const std::vector<std::pair<double, std::string>> cases{{-12.5, "-12.5"}, {-0.04, "0.0"},      {3.5, "+3.5"},
                                                            {-95.0, "-95.0"}, {kSilenceDb, "-oo"}, {-200.0, "-oo"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(host.mixer().pinChannel(7, c.first));
        EXPECT_EQ(displayText(host.mixer().channelMeter(7)->primaryMeter(0)), c.second) << c.first;
    }
    // Channels count from 1 to 64, so the numbers just outside are refused.
    EXPECT_FALSE(host.mixer().pinChannel(0, -1));
    EXPECT_FALSE(host.mixer().pinChannel(65, -1));
    host.mixer().pinStereo(-3, -6);
    host.runCommand("Transport", "Start");
    host.advance(200);
    EXPECT_EQ(displayText(host.mixer().stereoMeter()->primaryMeter(1)), "-6.0") << "pinned levels stay";
    // The reset also clears pinned levels. Playback is still on, but no time has passed since, so
    // both meters read silence.
    host.runCommand("Mixer", "Meters: Reset");
    EXPECT_EQ(displayText(host.mixer().stereoMeter()->primaryMeter(1)), "-oo");
    EXPECT_EQ(displayText(host.mixer().channelMeter(7)->primaryMeter(0)), "-oo");
}

TEST_F(MixerFixture, ChangingTheChannelCountRebuildsAndNotifiesOnce) {
    CountingDependent dependent;
    IHostParameter* oldMeter = host.mixer().channelMeter(1)->primaryMeter(0);
    // Holds the old meter across the rebuild. As it stays alive, its address cannot be reused,
    // which makes the later comparison with the new meter meaningful.
    FInterfacePtr<IHostParameter> kept(oldMeter);
    oldMeter->addRef();
    ASSERT_EQ(host.dependents().attach(mixer, &dependent), kResultOk);
    ASSERT_EQ(host.dependents().attach(oldMeter, &dependent), kResultOk);

    ASSERT_TRUE(host.mixer().setChannelCount(8));
    EXPECT_EQ(dependent.count(mixer, IDependent::kChanged), 1);
    // Whoever watches an old meter is told that it is going away, since the rebuild replaces it
    // with a new object.
    EXPECT_EQ(dependent.count(oldMeter, IDependent::kGoingAway), 1);
    // The old meters go first, then the mixer reports its new tree.
    EXPECT_EQ(dependent.order.back(), static_cast<FUnknown*>(mixer));
    std::vector<IHostObject*> channels;
    collect(mixer, "AudioChannel", &channels);
    EXPECT_EQ(channels.size(), 8u);
    EXPECT_NE(meterOf(channels[0])->primaryMeter(0), oldMeter);
    EXPECT_EQ(displayText(kept.get()), "-oo") << "the old meter stays usable while referenced";

    EXPECT_FALSE(host.mixer().setChannelCount(-1));
    EXPECT_FALSE(host.mixer().setChannelCount(Mixer::kMaxChannels + 1));
    // Still one: a refused count neither rebuilds the tree nor notifies.
    EXPECT_EQ(dependent.count(mixer, IDependent::kChanged), 1);
    host.dependents().detach(oldMeter, &dependent);
    host.dependents().detach(mixer, &dependent);
}

} // namespace

TEST_F(MixerFixture, StartAnnouncesTheMixerOnceUnlessToldNotTo) {
    // The dependent has to be attached before start(), or it would miss the one announcement.
    CountingDependent dependent;
    ASSERT_EQ(host.dependents().attach(mixer, &dependent), kResultOk);
    host.start();
    host.start(); // a second start does nothing
    EXPECT_EQ(dependent.count(mixer, IDependent::kChanged), 1);
    host.dependents().detach(mixer, &dependent);

    // The same steps on a second host with the announcement switched off, where the count must
    // stay at zero.
    HostOptions quiet = manualOptions();
    quiet.announceMixer = false;
    SimulatedHost other(quiet);
    auto root = lookup<IHostObjectRoot>(other);
    IHostObject* otherMixer = root->findObject("QMX Mixer", 0);
    ASSERT_NE(otherMixer, nullptr);
    CountingDependent silent;
    ASSERT_EQ(other.dependents().attach(otherMixer, &silent), kResultOk);
    other.start();
    EXPECT_EQ(silent.count(otherMixer, IDependent::kChanged), 0);
    other.dependents().detach(otherMixer, &silent);
}

} // namespace Quillet::testing_support::host_tests
