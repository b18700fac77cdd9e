// reportParameter: how the change of one bound parameter reaches the
// console - a lamp, a text, a pending time or marker report - or, for a
// meter, a stored level.
#include "base/host_lookup.h"
#include "base/keep_alive.h"
#include "extension/console_text.h"
#include "extension/kx_qel.h"
#include "extension/meter_scale.h"

namespace Quillet {

namespace {

// The host clock's reading at the last time-text request of any instance.
int64_t gLastTimeTextRequest = 0;
bool gLastTimeTextRequestSet = false;

constexpr int32_t kRecordTimeCapacity = 127;

// The parameters shown as a lamp of the console: on while the parameter's
// integer value is 1. The winds also ask for the time text when they stop.
struct LampParameter {
    int32_t index;
    ControlIndex control;
    bool timeTextWhenOff;
};

constexpr LampParameter kLampParameters[] = {
    {ParameterIndex::kRecord, ControlIndex::Record, false},
    {1, ControlIndex::Start, false},
    {2, ControlIndex::Stop, false},
    {3, ControlIndex::Cycle, false},
    {ParameterIndex::kFastForward, ControlIndex::FastForward, true},
    {ParameterIndex::kFastRewind, ControlIndex::FastRewind, true},
    {ParameterIndex::kAllRecordEnable, ControlIndex::RecordEnableAll, false},
    {ParameterIndex::kRecordLocked, ControlIndex::RecordLock, false},
};

const LampParameter* lampOf(int32_t index) {
    for (const LampParameter& lamp : kLampParameters) {
        if (lamp.index == index)
            return &lamp;
    }
    return nullptr;
}

bool isOn(IHostParameter* parameter) { return parameter->intValue() == 1; }

} // namespace

void KX_Qel::sendLamp(ControlIndex control, bool on) {
    if (on)
        sendLampOn(control);
    else
        sendLampOff(control);
}

void KX_Qel::reportParameter(int32_t index, IHostParameter* parameter) {
    if (parameter == nullptr || index < 0 || index >= ParameterIndex::kCount)
        return;
    // A host call below may terminate the extension, which gives back the
    // table's reference: the report holds one of its own to its end.
    const KeepAlive<IHostParameter> held(parameter);
    if (const LampParameter* lamp = lampOf(index)) {
        const bool on = isOn(parameter);
        sendLamp(lamp->control, on);
        if (!on && lamp->timeTextWhenOff)
            timeTextPending = true;
        return;
    }
    switch (index) {
    case ParameterIndex::kForward:
    case ParameterIndex::kRewind:
        if (!isOn(parameter))
            timeTextPending = true;
        return;
    case ParameterIndex::kDisplayTime:
        requestTimeText(parameter);
        return;
    case ParameterIndex::kTimeFormat:
        markerState_.requestTextRefresh();
        return;
    case ParameterIndex::kRemainingRecordTime:
    case ParameterIndex::kRecordingTime:
    case ParameterIndex::kRecordingTimeTotal:
        sendRecordTimeText(index, parameter);
        return;
    default:
        break;
    }
    if (index >= ParameterIndex::kPrimaryMeters) {
        const int32_t level = meterLevel(parameter);
        if (level != -1)
            meters_.storeLevel(index, level);
    }
}

void KX_Qel::sendRecordTimeText(int32_t index, IHostParameter* parameter) {
    char16_t text[kTextCapacity] = {};
    parameter->displayText(text, kRecordTimeCapacity);
    char narrow[kTextCapacity];
    const int32_t length = hostTextToConsole(std::span(text).first(kRecordTimeCapacity), narrow);
    if (index == ParameterIndex::kRemainingRecordTime)
        sendRemainingRecordTime(narrow, length);
    else if (index == ParameterIndex::kRecordingTime)
        sendRecordingTime(narrow, length);
    else
        sendRecordingTimeTotal(narrow, length);
}

void KX_Qel::requestTimeText(IHostParameter* displayTime) {
    FInterfacePtr<IIdleManager> idle = lookupHostService<IIdleManager>(locator);
    if (!idle)
        return;
    const int64_t now = idle->currentTime();
    // The first request of the module, or one after the clock went back
    // (another host in the same process), starts the count afresh.
    if (!gLastTimeTextRequestSet || now < gLastTimeTextRequest) {
        gLastTimeTextRequest = now;
        gLastTimeTextRequestSet = true;
    }
    const double value = displayTime->floatValue();
    if (now - gLastTimeTextRequest >= timeTextInterval || value <= 0.0 || value >= 1.0) {
        timeTextPending = true;
        gLastTimeTextRequest = now;
    } else {
        timeTextHeldBack_ = true;
    }
}

bool KX_Qel::heldBackTimeTextDue(int64_t now) const {
    return timeTextHeldBack_ && (now - gLastTimeTextRequest >= timeTextInterval || now < gLastTimeTextRequest);
}

int32_t KX_Qel::meterLevel(IHostParameter* parameter) {
    if (parameter == nullptr)
        return -1;
    char16_t text[kMeterTextUnits] = {};
    parameter->displayText(text, kMeterTextCapacity);
    text[kMeterTextUnits - 1] = u'\0';
    return meterLevelOfText(text);
}

} // namespace Quillet
