// Transport: play, record, cycle, winds and the song position, each shown as a
// parameter and reported to dependents when it changes.
#include "host/transport.h"
#include <algorithm>
#include <cmath>
#include "host/host_text.h"
#include "host/time_formats.h"
#include "module/interfaces/host_callbacks.h"
#include "module/interfaces/host_time.h"

namespace Quillet {
namespace {
// Markers closer than this to the position count as "at" it.
constexpr double kMarkerTolerance = 0.001;
} // namespace

Transport::Transport(HostCore& core, Recording& recording, double lengthSeconds)
    : recording_(&recording),
      object_(new HostNode(core, "Transport", u"Transport")),
      length_(lengthSeconds),
      format_(kTimeFormatClock) {
    std::array<HostParameter**, 10> slots{&record_,     &start_,   &stop_,   &cycle_,       &fastForward_,
                                          &fastRewind_, &forward_, &rewind_, &displayTime_, &timeFormat_};
    for (size_t i = 0; i < slots.size(); ++i) {
        *slots[i] = new HostParameter(core, kTransportParameterNames[i], 0, 0.0, u"Off");
        object_->setMember(kTransportParameterNames[i], *slots[i]);
    }
    stop_->setSwitch(true);
    timeFormat_->set(format_, format_, utf8ToUtf16(timeFormatName(format_)));
    showPosition();
}

Transport::~Transport() {
    for (HostParameter* p :
         {record_, start_, stop_, cycle_, fastForward_, fastRewind_, forward_, rewind_, displayTime_, timeFormat_})
        p->drop();
    object_->drop();
}

HostParameter* Transport::parameter(const std::string& name) const {
    return dynamic_cast<HostParameter*>(object_->member(name));
}

// A wind overrides playing, so playing_ can stay set underneath and playback goes on at 1.0 when
// the wind is cancelled.
double Transport::speed() const {
    // clang-format off
    switch (wind_) {
    case Wind::FastForward: return kFastWindSpeed;
    case Wind::FastRewind: return -kFastWindSpeed;
    case Wind::Forward: return kWindSpeed;
    case Wind::Rewind: return -kWindSpeed;
    case Wind::None: break;
    }
    // clang-format on
    return playing_ ? 1.0 : 0.0;
}

std::string Transport::positionText() const { return formatTime(position_, format_); }

void Transport::showState() {
    record_->setSwitch(recording_->recording());
    start_->setSwitch(playing_);
    stop_->setSwitch(!playing_);
    fastForward_->setSwitch(wind_ == Wind::FastForward);
    fastRewind_->setSwitch(wind_ == Wind::FastRewind);
    forward_->setSwitch(wind_ == Wind::Forward);
    rewind_->setSwitch(wind_ == Wind::Rewind);
    reportState();
}

void Transport::reportState() {
    const int32_t state = recording_->recording() ? kTransportRecording
                          : playing_              ? kTransportPlaying
                                                  : kTransportStopped;
    if (state != reportedState_) {
        reportedState_ = state;
        if (listener_.stateChanged)
            listener_.stateChanged(state);
    }
}

void Transport::showPosition() {
    const double fraction = length_ > 0 ? std::clamp(position_ / length_, 0.0, 1.0) : 0.0;
    displayTime_->set(static_cast<int32_t>(std::lround(position_ * 1000)), fraction, utf8ToUtf16(positionText()));
}

void Transport::setPlaying(bool on) {
    playing_ = on;
    if (!on)
        recording_->end();
}

// Works as a toggle. Ending a recording leaves playing_ set, so playback runs on; while a locked
// recording runs, nothing changes and the result is false.
bool Transport::record() {
    if (!recording_->recording()) {
        wind_ = Wind::None;
        playing_ = true;
        recording_->begin();
    } else if (!recording_->isLocked()) {
        recording_->end();
    } else {
        return false;
    }
    showState();
    return true;
}

bool Transport::start() {
    wind_ = Wind::None;
    playing_ = true;
    showState();
    return true;
}

bool Transport::stop() {
    if (recording_->isLocked())
        return false;
    wind_ = Wind::None;
    // Ends the recording too, and has to come before showState, which reads the recording state
    // for the switch and the report.
    setPlaying(false);
    showState();
    return true;
}

bool Transport::cycle() {
    cycle_->setSwitch(!cycle_->isOn());
    if (listener_.cycleChanged)
        listener_.cycleChanged(cycle_->isOn());
    return true;
}

bool Transport::toggleWind(Wind wind) {
    wind_ = wind_ == wind ? Wind::None : wind;
    showState();
    return true;
}

bool Transport::fastForward() { return toggleWind(Wind::FastForward); }
bool Transport::fastRewind() { return toggleWind(Wind::FastRewind); }
bool Transport::forward() { return toggleWind(Wind::Forward); }
bool Transport::rewind() { return toggleWind(Wind::Rewind); }

bool Transport::lockRecord() {
    recording_->setLocked(!recording_->isLocked());
    return true;
}

bool Transport::locatePreviousMarker(const std::vector<double>& markerPositions) {
    const double* best = nullptr;
    // The markers need no order. The tolerance lets repeated calls step on: at 10.0 with markers
    // 2, 5 and 10 the limit is 9.999, so 5 is taken.
    for (const double& p : markerPositions)
        if (p < position_ - kMarkerTolerance && (!best || p > *best))
            best = &p;
    return best && locate(*best);
}

bool Transport::locateNextMarker(const std::vector<double>& markerPositions) {
    const double* best = nullptr;
    for (const double& p : markerPositions)
        if (p > position_ + kMarkerTolerance && (!best || p < *best))
            best = &p;
    return best && locate(*best);
}

// Takes positions outside the project as they are, negative ones too.
bool Transport::locate(double seconds) {
    position_ = seconds;
    showPosition();
    if (listener_.located)
        listener_.located(seconds);
    return true;
}

bool Transport::setTimeFormat(int32_t format) {
    if (!isTimeFormat(format))
        return false;
    format_ = format;
    timeFormat_->set(format, format, utf8ToUtf16(timeFormatName(format)));
    showPosition();
    return true;
}

void Transport::setLength(double seconds) {
    length_ = std::max(0.0, seconds);
    showPosition();
}

void Transport::setCycleRange(double from, double to) {
    cycleFrom_ = from;
    cycleTo_ = to;
}

bool Transport::advance(int64_t milliseconds) {
    // Comes before the early return, so the recording gets the time even when the transport stands
    // still.
    recording_->advance(milliseconds);
    const double v = speed();
    if (v == 0.0 || milliseconds <= 0)
        return false;
    const double before = position_;
    double next = position_ + v * static_cast<double>(milliseconds) / 1000.0;
    // The inner min and max keep a position already outside the project where it is: a rewind from
    // 3 ends at 0, one from -2 stays at -2. wind_ stays set at the end.
    if (wind_ != Wind::None) {
        // Winds stop at the ends of the project.
        if (v < 0)
            next = std::max(next, std::min(position_, 0.0));
        else
            next = std::min(next, std::max(position_, length_));
    } else if (cycle_->isOn() && !recording_->recording() && cycleTo_ > cycleFrom_ && position_ < cycleTo_ &&
               next >= cycleTo_) {
        // fmod handles a pass longer than the cycle: with a cycle from 4 to 8, next = 16.9 gives 4
        // + 0.9 = 4.9. A position already at or past the cycle's end plays on.
        next = cycleFrom_ + std::fmod(next - cycleTo_, cycleTo_ - cycleFrom_);
    }
    position_ = next;
    if (recording_->recording() && position_ > length_) {
        // Growth is reported only when a whole second is passed: from 120.0 to 120.01 ceil goes
        // from 120 to 121 and the listener is told, then not again until 121 is exceeded.
        const bool grewBySecond = std::ceil(position_) > std::ceil(length_);
        length_ = position_;
        if (grewBySecond && listener_.lengthChanged)
            listener_.lengthChanged(length_);
    }
    showPosition();
    return position_ != before;
}

} // namespace Quillet
