// The host's mixer "QMX Mixer": audio channels in banks below an input
// group (which carries "allRecordEnable"), an effect return, and the output
// channels "Stereo Out" and "Monitor Out". Meters move while the transport
// plays, unless a level was pinned.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "host/host_meter.h"
#include "host/host_node.h"

namespace Quillet {

class Mixer {
public:
    static constexpr int32_t kChannelsPerBank = 16;
    static constexpr int32_t kMaxChannels = 256;
    // Meters move in steps of this many milliseconds.
    static constexpr int64_t kMeterStepMs = 50;

    Mixer(HostCore& core, int32_t audioChannels);
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    HostNode* object() const { return root_; }
    HostParameter* allRecordEnable() const { return allRecordEnable_; }
    int32_t channelCount() const { return static_cast<int32_t>(channelMeters_.size()); }

    // Rebuilds the tree with count audio channels (0 .. kMaxChannels): the
    // old meters' dependents hear kGoingAway, then the mixer's dependents
    // hear kChanged once. False (nothing changes) outside the range.
    bool setChannelCount(int32_t count);
    // Tells the mixer's dependents that it is set up, as a host does once
    // its mixer is ready, so that they can look at its channels.
    void announce();

    // channel: 1 .. channelCount(). Pins the channel's peak and average at
    // db (kSilenceDb or below: "-oo"). False for a channel that does not exist.
    bool pinChannel(int32_t channel, double db);
    void pinStereo(double leftDb, double rightDb);
    // Unpins everything and shows silence.
    void resetMeters();
    // Moves the meters that are not pinned: levels while playing, silence
    // while stopped.
    void animate(int64_t nowMs, bool playing);

    // channel: 1 .. channelCount(); null otherwise.
    HostMeter* channelMeter(int32_t channel) const;
    HostMeter* stereoMeter() const { return stereo_; }
    // One line per channel and output: name, peak and average texts.
    std::vector<std::string> describe() const;

private:
    void build(int32_t count);
    HostNode* addChannel(HostNode* parent, const char* kind, const std::string& title, int32_t sides,
                         HostMeter** meter);
    std::vector<HostMeter*> allMeters() const;
    void applyLevels(bool playing, int64_t step);

    HostCore* core_;
    HostNode* root_;
    HostParameter* allRecordEnable_;
    // Borrowed from the tree, which holds them.
    std::vector<HostMeter*> channelMeters_;
    HostMeter* effectMeter_ = nullptr;
    HostMeter* stereo_ = nullptr;
    HostMeter* monitor_ = nullptr;
    std::vector<std::optional<double>> channelPins_;
    std::optional<std::pair<double, double>> stereoPin_;
    int64_t lastStep_ = -1;
    bool lastPlaying_ = false;
};

} // namespace Quillet
