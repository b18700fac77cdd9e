// The host's transport: the song position, play, record, cycle and the
// winds, shown as the ten parameters of the object "Transport".
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "host/host_node.h"
#include "host/host_parameter.h"
#include "host/recording.h"

namespace Quillet {

// The members of "Transport", in this order.
constexpr std::array<const char*, 10> kTransportParameterNames{
    "record", "start", "stop", "cycle", "fastForward", "fastRewind", "forward", "rewind", "displayTime", "timeFormat"};

// What the transport tells the rest of the host.
struct TransportListener {
    std::function<void(int32_t state)> stateChanged; // kTransportStopped / Playing / Recording
    std::function<void(double seconds)> located;     // after every locate
    std::function<void(bool on)> cycleChanged;
    std::function<void(double seconds)> lengthChanged; // recording went past the end
};

class Transport {
public:
    // Speeds of the winds, in seconds per second.
    static constexpr double kFastWindSpeed = 10.0;
    static constexpr double kWindSpeed = 3.0;

    Transport(HostCore& core, Recording& recording, double lengthSeconds);
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    HostNode* object() const { return object_; }
    // A member by name, or null.
    HostParameter* parameter(const std::string& name) const;
    void setListener(TransportListener listener) { listener_ = std::move(listener); }

    // The commands; each returns false when it could not run (Stop while
    // the record lock is on, a locate without a marker to go to).
    bool record();
    bool start();
    bool stop();
    bool cycle();
    bool fastForward();
    bool fastRewind();
    bool forward();
    bool rewind();
    bool lockRecord();
    bool returnToZero() { return locate(0.0); }
    bool locateEnd() { return locate(length_); }
    bool locatePreviousMarker(const std::vector<double>& markerPositions);
    bool locateNextMarker(const std::vector<double>& markerPositions);
    // Any position, negative (pre-roll) included.
    bool locate(double seconds);

    // Unknown formats are refused.
    bool setTimeFormat(int32_t format);
    int32_t timeFormat() const { return format_; }
    void setLength(double seconds);
    void setCycleRange(double from, double to);

    // Moves the position by the time that passed; true when it moved.
    bool advance(int64_t milliseconds);

    double position() const { return position_; }
    double length() const { return length_; }
    bool playing() const { return playing_; }
    bool recording() const { return recording_->recording(); }
    bool cycleOn() const { return cycle_->isOn(); }
    // Seconds per second at which the position moves now (negative: back).
    double speed() const;
    // The text of displayTime: the position in the current format.
    std::string positionText() const;

private:
    enum class Wind { None, FastForward, FastRewind, Forward, Rewind };
    bool toggleWind(Wind wind);
    void setPlaying(bool on);
    void showState();
    void showPosition();
    void reportState();

    Recording* recording_;
    HostNode* object_;
    HostParameter* record_;
    HostParameter* start_;
    HostParameter* stop_;
    HostParameter* cycle_;
    HostParameter* fastForward_;
    HostParameter* fastRewind_;
    HostParameter* forward_;
    HostParameter* rewind_;
    HostParameter* displayTime_;
    HostParameter* timeFormat_;
    TransportListener listener_;
    double position_ = 0.0;
    double length_;
    double cycleFrom_ = 0.0;
    double cycleTo_ = 30.0;
    bool playing_ = false;
    Wind wind_ = Wind::None;
    int32_t format_;
    int32_t reportedState_ = 0;
};

} // namespace Quillet
