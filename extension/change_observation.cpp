// update: what the host's change notifications become. A bound parameter's
// change is reported to the console, its going away empties its entry; a
// change of the mixer rebinds the channel meters.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/host_lookup.h"
#include "base/keep_alive.h"
#include "extension/kx_qel.h"

namespace Quillet {

namespace {

constexpr const char* kAudioChannelName = "AudioChannel";
constexpr const char* kOutputChannelName = "OutputChannel";
constexpr const char* kMeterMemberName = "meter";
constexpr const char16_t kStereoOutTitle[] = u"Stereo Out";
// The root has depth 0, so objects more than 64 levels below it are not visited; this bounds the
// recursion.
constexpr int kMaxTreeDepth = 64;

// Visits object and, depth first, everything below it (children in index
// order, each object before its children); collects the objects named name.
void collectObjects(IHostObject* object, const char* name, std::vector<IHostObject*>& found, int depth) {
    if (object == nullptr || depth > kMaxTreeDepth)
        return;
    const char* objectName = object->objectName();
    if (objectName != nullptr && std::strcmp(objectName, name) == 0)
        found.push_back(object);
    const int32_t count = object->childCount();
    for (int32_t i = 0; i < count; ++i)
        collectObjects(object->childAt(i), name, found, depth + 1);
}

// The channel's meter when it has at least one side.
FInterfacePtr<IHostMeter> channelMeter(IHostObject* channel) {
    FInterfacePtr<IHostMeter> meter = queryHostInterface<IHostMeter>(channel->findMember(kMeterMemberName));
    if (meter && meter->meterCount() <= 0)
        meter.reset();
    return meter;
}

bool isStereoOut(IHostObject* channel) {
    const char16_t* title = channel->objectTitle();
    if (title == nullptr)
        return false;
    for (size_t i = 0;; ++i) {
        if (title[i] != kStereoOutTitle[i])
            return false;
        if (title[i] == u'\0')
            return true;
    }
}

} // namespace

void KX_Qel::update(FUnknown* changed, int32_t message) {
    keptAliveCall(this, [&] {
        if (message != IDependent::kChanged && message != IDependent::kGoingAway)
            return;
        FInterfacePtr<IHostParameter> parameter = queryHostInterface<IHostParameter>(changed);
        FInterfacePtr<IHostObject> object = queryHostInterface<IHostObject>(changed);
        if (parameter) {
            boundParameterChanged(parameter.get(), message);
            return;
        }
        if (!object || mixer == nullptr || object.get() != mixer)
            return;
        mixerChanged(message);
    });
}

void KX_Qel::boundParameterChanged(IHostParameter* parameter, int32_t message) {
    int32_t index = 0;
    while (index < ParameterIndex::kCount && parameters[index] != parameter)
        ++index;
    if (index == ParameterIndex::kCount)
        return;
    if (message == IDependent::kGoingAway) {
        if (FInterfacePtr<IUpdateHandler> updates = lookupHostService<IUpdateHandler>(locator))
            unbindParameters(index, index, updates.get());
        return;
    }
    reportParameter(index, parameter);
}

void KX_Qel::mixerChanged(int32_t message) {
    FInterfacePtr<IUpdateHandler> updates = lookupHostService<IUpdateHandler>(locator);
    if (!updates)
        return;
    unbindMeters(updates.get());
    if (message == IDependent::kChanged)
        bindMeters(updates.get());
}

void KX_Qel::unbindMeters(IUpdateHandler* updates) {
    unbindParameters(ParameterIndex::kPrimaryMeters, ParameterIndex::kCount - 1, updates);
}

void KX_Qel::bindMeters(IUpdateHandler* updates) {
    std::vector<IHostObject*> channels;
    collectObjects(mixer, kAudioChannelName, channels, 0);
    const auto count = static_cast<int32_t>(std::min<size_t>(channels.size(), kMeterChannels));
    sendChannelCount(count);
    // The channels are borrowed from the mixer: a host call below that
    // terminates the extension ends the binding (bindParameter then binds
    // nothing) and the walk.
    const uint32_t binding = bindingGeneration_;
    int32_t bound = 0;
    for (int32_t i = 0; i < count && bindingGeneration_ == binding; ++i) {
        FInterfacePtr<IHostMeter> meter = channelMeter(channels[static_cast<size_t>(i)]);
        if (!meter)
            continue;
        bindParameter(ParameterIndex::kPrimaryMeters + bound, meter->primaryMeter(0), updates);
        bindParameter(ParameterIndex::kSecondaryMeters + bound, meter->secondaryMeter(0), updates);
        ++bound;
    }

    std::vector<IHostObject*> outputs;
    if (bindingGeneration_ != binding)
        return;
    collectObjects(mixer, kOutputChannelName, outputs, 0);
    // Only the first output channel can carry the stereo meters.
    if (!outputs.empty() && isStereoOut(outputs.front())) {
        if (FInterfacePtr<IHostMeter> meter = channelMeter(outputs.front())) {
            for (int32_t side = 0; side < kStereoSides; ++side) {
                bindParameter(ParameterIndex::kStereoPrimaryMeters + side, meter->primaryMeter(side), updates);
                bindParameter(ParameterIndex::kStereoSecondaryMeters + side, meter->secondaryMeter(side), updates);
            }
        }
    }
    meters_.requestReset();
}

} // namespace Quillet
