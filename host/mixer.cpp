// Mixer: builds the channel tree, moves the meters while the transport plays
// and pins levels that tests set.
#include "host/mixer.h"
#include <algorithm>
#include "host/host_text.h"

namespace Quillet {
namespace {

// A level from -60 to -3 dB that changes with every step, the same for the
// same channel and step.
double movingLevel(uint32_t channel, int64_t step) {
    // Unsigned arithmetic wraps by definition, so large steps are harmless and the result depends
    // on nothing but the two arguments.
    uint32_t h = channel * 2654435761u ^ static_cast<uint32_t>(step) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // The remainder runs from 0 to 999: 0 gives -60, 500 gives -31.5 and 999 gives -3.057, just
    // short of -3.
    return -60.0 + 57.0 * static_cast<double>(h % 1000) / 1000.0;
}

constexpr double kAverageBelowPeak = 6.0;

} // namespace

// allRecordEnable_ must exist before build runs, which hangs it below the inputs. A count out of
// range is clamped here, whereas setChannelCount refuses it.
Mixer::Mixer(HostCore& core, int32_t audioChannels)
    : core_(&core),
      root_(new HostNode(core, "QMX Mixer", u"QMX Mixer")),
      allRecordEnable_(new HostParameter(core, "allRecordEnable", 0, 0.0, u"Off")) {
    build(std::clamp(audioChannels, 0, kMaxChannels));
}

// The mixer gives up its own references with drop, not delete, since the objects are counted and
// may have other holders.
Mixer::~Mixer() {
    root_->clearChildren();
    root_->drop();
    allRecordEnable_->drop();
}

// The local references end with this method. The channel and its meter live on because the parent
// and the channel hold them, so the returned pointer and *meter are borrowed from the tree.
HostNode* Mixer::addChannel(HostNode* parent, const char* kind, const std::string& title, int32_t sides,
                            HostMeter** meter) {
    auto channel = makeHostObject<HostNode>(*core_, kind, utf8ToUtf16(title));
    auto channelMeter = makeHostObject<HostMeter>(*core_, title, sides);
    auto volume = makeHostObject<HostParameter>(*core_, "volume", 0, 0.0, u"0.0");
    channel->setMember("meter", channelMeter.get());
    channel->setMember("volume", volume.get());
    parent->addChild(channel.get());
    *meter = channelMeter.get();
    return channel.get();
}

// Expects a root without children; setChannelCount clears it first. Both vectors get their full
// size before the loop, which hands out addresses of elements of channelMeters_. Old channel pins
// are lost here.
void Mixer::build(int32_t count) {
    channelMeters_.assign(static_cast<size_t>(count), nullptr);
    channelPins_.assign(static_cast<size_t>(count), std::nullopt);

    auto inputs = makeHostObject<HostNode>(*core_, "ChannelGroup", u"Inputs");
    // The same parameter object goes into each new tree, so its value outlives a change of the
    // channel count.
    inputs->setMember(allRecordEnable_->name(), allRecordEnable_);
    root_->addChild(inputs.get());
    HostNode* bank = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        // A bank opens at each multiple of 16: with 20 channels, i = 0 opens Bank 1 and i = 16
        // opens Bank 2, which gets Ch 17 to Ch 20. With no channels there is no bank.
        if (i % kChannelsPerBank == 0) {
            const int32_t number = i / kChannelsPerBank + 1;
            auto newBank =
                makeHostObject<HostNode>(*core_, "ChannelGroup", utf8ToUtf16("Bank " + std::to_string(number)));
            inputs->addChild(newBank.get());
            bank = newBank.get();
        }
        addChannel(bank, "AudioChannel", "Ch " + std::to_string(i + 1), 1, &channelMeters_[static_cast<size_t>(i)]);
    }

    auto effects = makeHostObject<HostNode>(*core_, "ChannelGroup", u"Effects");
    root_->addChild(effects.get());
    addChannel(effects.get(), "FXChannel", "Reverb", 2, &effectMeter_);

    auto outputs = makeHostObject<HostNode>(*core_, "ChannelGroup", u"Outputs");
    root_->addChild(outputs.get());
    addChannel(outputs.get(), "OutputChannel", "Stereo Out", 2, &stereo_);
    addChannel(outputs.get(), "OutputChannel", "Monitor Out", 2, &monitor_);
    stereoPin_.reset();
    // No step of a clock from 0 up equals -1, so the next animate sets the new meters.
    lastStep_ = -1;
}

std::vector<HostMeter*> Mixer::allMeters() const {
    std::vector<HostMeter*> meters = channelMeters_;
    meters.push_back(effectMeter_);
    meters.push_back(stereo_);
    meters.push_back(monitor_);
    return meters;
}

bool Mixer::setChannelCount(int32_t count) {
    if (count < 0 || count > kMaxChannels)
        return false;
    // The old tree stays alive until its dependents have heard of it.
    std::vector<HostRef<HostMeter>> old;
    // The references must be taken before clearChildren and build, which let go of the old tree
    // and overwrite the borrowed pointers.
    for (HostMeter* meter : allMeters())
        old.push_back(HostRef<HostMeter>::share(meter));
    std::vector<HostRef<HostNode>> oldChildren;
    for (HostNode* child : root_->children())
        oldChildren.push_back(HostRef<HostNode>::share(child));
    root_->clearChildren();
    build(count);
    // The new tree is already in place, so a dependent that looks at the mixer on losing its meter
    // finds the new channels.
    for (auto& meter : old)
        meter->goAway();
    core_->dependents.notify(*root_, IDependent::kChanged);
    applyLevels(lastPlaying_, lastStep_);
    return true;
}

void Mixer::announce() { core_->dependents.notify(*root_, IDependent::kChanged); }

bool Mixer::pinChannel(int32_t channel, double db) {
    HostMeter* meter = channelMeter(channel);
    if (!meter)
        return false;
    // The stored pin makes applyLevels pass over this channel; setLevels shows the level at once
    // instead of at the next step.
    channelPins_[static_cast<size_t>(channel - 1)] = db;
    meter->setLevels(0, db, db);
    return true;
}

void Mixer::pinStereo(double leftDb, double rightDb) {
    stereoPin_ = std::make_pair(leftDb, rightDb);
    stereo_->setLevels(0, leftDb, leftDb);
    stereo_->setLevels(1, rightDb, rightDb);
}

// lastStep_ stays as it is, so during play the silence holds until animate reaches another step or
// playing changes.
void Mixer::resetMeters() {
    channelPins_.assign(channelPins_.size(), std::nullopt);
    stereoPin_.reset();
    for (HostMeter* meter : allMeters())
        for (int32_t side = 0; side < meter->meterCount(); ++side)
            meter->setLevels(side, kSilenceDb, kSilenceDb);
}

void Mixer::applyLevels(bool playing, int64_t step) {
    for (size_t i = 0; i < channelMeters_.size(); ++i) {
        if (channelPins_[i])
            continue;
        const double peak = playing ? movingLevel(static_cast<uint32_t>(i + 1), step) : kSilenceDb;
        channelMeters_[i]->setLevels(0, peak, peak - kAverageBelowPeak);
    }
    for (HostMeter* meter : {effectMeter_, stereo_, monitor_}) {
        if (meter == stereo_ && stereoPin_)
            continue;
        for (int32_t side = 0; side < 2; ++side) {
            // The seeds start at 1000, above the highest channel number of 256, and differ by
            // side, so no output shares its seed with a channel or with its own other side.
            const uint32_t seed = (meter == effectMeter_ ? 1000u
                                   : meter == stereo_    ? 2000u
                                                         : 3000u) +
                                  static_cast<uint32_t>(side);
            const double peak = playing ? movingLevel(seed, step) : kSilenceDb;
            meter->setLevels(side, peak, peak - kAverageBelowPeak);
        }
    }
}

// Times 100 to 149 all fall in step 2, so calls within a step cost nothing. Starting or stopping
// is applied at once, even in the middle of a step.
void Mixer::animate(int64_t nowMs, bool playing) {
    const int64_t step = nowMs / kMeterStepMs;
    if (step == lastStep_ && playing == lastPlaying_)
        return;
    lastStep_ = step;
    lastPlaying_ = playing;
    applyLevels(playing, step);
}

// Channel numbers start at 1 and the vector at 0.
HostMeter* Mixer::channelMeter(int32_t channel) const {
    if (channel < 1 || channel > channelCount())
        return nullptr;
    return channelMeters_[static_cast<size_t>(channel - 1)];
}

// Shows the texts the meters hold now, pinned or moving. Channels have one side and outputs two;
// the effect return is left out.
std::vector<std::string> Mixer::describe() const {
    std::vector<std::string> lines;
    const auto side = [](HostMeter* meter, int32_t s) {
        auto* peak = static_cast<HostParameter*>(meter->primaryMeter(s));
        auto* average = static_cast<HostParameter*>(meter->secondaryMeter(s));
        return utf16ToUtf8(peak->text()) + " " + utf16ToUtf8(average->text());
    };
    for (int32_t c = 1; c <= channelCount(); ++c)
        lines.push_back("channel " + std::to_string(c) + " \"Ch " + std::to_string(c) + "\" " +
                        side(channelMeter(c), 0));
    lines.push_back("output \"Stereo Out\" " + side(stereo_, 0) + " " + side(stereo_, 1));
    lines.push_back("output \"Monitor Out\" " + side(monitor_, 0) + " " + side(monitor_, 1));
    lines.push_back("allRecordEnable " + std::to_string(allRecordEnable_->intValue()));
    return lines;
}

} // namespace Quillet
