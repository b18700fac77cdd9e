// Recording: the take and total times, the disk time left and the record lock
// as parameters of the service object, advanced while the transport records.
#include "host/recording.h"
#include <algorithm>
#include <cstdio>
#include "host/host_text.h"

namespace Quillet {

// Counts recording time in milliseconds and shows it in whole seconds through parameters set as
// members of a service object. begin starts a take at zero, advance lengthens it up to the
// capacity, and end adds it to the total; each of them then calls showTimes to rewrite the three
// time parameters. A running take is added to the shown total but joins totalMs_ only at the end.
RecordingServiceObject::RecordingServiceObject(HostCore& core) : HostNode(core, "Recording", u"Recording") {}

void* RecordingServiceObject::interfacePart(const uint8_t* interfaceId) {
    if (tuidEqual(interfaceId, IRecordingService::iid.data()))
        return static_cast<IRecordingService*>(this);
    return HostNode::interfacePart(interfaceId);
}

std::u16string recordTimeText(int64_t seconds) {
    char text[32];
    // Hours are neither padded nor wrapped at a day: 3725 seconds gives "1:02:05".
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return utf8ToUtf16(text);
}

Recording::Recording(HostCore& core, int64_t capacitySeconds)
    : object_(new RecordingServiceObject(core)),
      remaining_(new HostParameter(core, "remainingRecordTime")),
      take_(new HostParameter(core, "recordingTime")),
      total_(new HostParameter(core, "recordingTimeTotal")),
      locked_(new HostParameter(core, "recordLocked", 0, 0.0, u"Off")),
      capacityMs_(capacitySeconds * 1000) {
    object_->setMember(remaining_->name(), remaining_);
    object_->setMember(take_->name(), take_);
    object_->setMember(total_->name(), total_);
    object_->setMember(locked_->name(), locked_);
    showTimes();
}

Recording::~Recording() {
    for (HostUnknown* object :
         {static_cast<HostUnknown*>(object_), static_cast<HostUnknown*>(remaining_), static_cast<HostUnknown*>(take_),
          static_cast<HostUnknown*>(total_), static_cast<HostUnknown*>(locked_)})
        object->drop();
}

void Recording::showTimes() {
    // Recorded times count whole seconds done, the time left whole seconds begun.
    const auto show = [](HostParameter* p, int64_t ms, bool roundUp = false) {
        // With 1500 ms recorded out of 10000, the take shows 1 second and the remaining 8500 ms
        // show 9, so the two still add up to 10.
        const int64_t seconds = std::max<int64_t>(0, roundUp ? (ms + 999) / 1000 : ms / 1000);
        p->set(static_cast<int32_t>(seconds), static_cast<double>(seconds), recordTimeText(seconds));
    };
    // The last take stays shown after recording ends.
    const int64_t recorded = totalMs_ + (recording_ ? takeMs_ : 0);
    show(take_, takeMs_);
    show(total_, recorded);
    show(remaining_, capacityMs_ - recorded, true);
}

void Recording::begin() {
    if (recording_)
        return;
    recording_ = true;
    object_->setRecording(true);
    takeMs_ = 0;
    showTimes();
}

void Recording::end() {
    if (!recording_)
        return;
    // Must be cleared before showTimes, which would otherwise count the take twice, once in
    // totalMs_ and once as running.
    recording_ = false;
    object_->setRecording(false);
    totalMs_ += takeMs_;
    showTimes();
    setLocked(false);
}

void Recording::advance(int64_t milliseconds) {
    if (!recording_ || milliseconds <= 0)
        return;
    // Growth stops at the capacity: with 10000 ms in all, 6000 in earlier takes and 3500 in this
    // one, advancing by 800 adds only 500. Recording stays on until end is called.
    takeMs_ += std::min(milliseconds, std::max<int64_t>(0, capacityMs_ - totalMs_ - takeMs_));
    showTimes();
}

} // namespace Quillet
