// onIdle: everything the entry points noted down and everything due by time,
// in a fixed order. Each step tests its own trigger, so a step that sets the
// trigger of a later one lets that one run in the same call.
#include <cmath>
#include <cstring>
#include <limits>

#include "base/host_lookup.h"
#include "base/keep_alive.h"
#include "extension/console_text.h"
#include "extension/fixed_string_object.h"
#include "extension/kx_qel.h"
#include "protocol/host_command_table.h"

namespace Quillet {

namespace {

// The host clock's reading at the last idle call of any instance.
int64_t gLastIdleTime = 0;
bool gLastIdleTimeSet = false;

constexpr const char* kMultiTrackModeSetting = "MultiTrackMode";
constexpr const char* kStereoMode = "StereoMode";
constexpr const char* kDisconnectCommand = "disconnect";
constexpr uint8_t kConsoleConnection = 1;
constexpr int32_t kDisplayTextCapacity = 127;

// floatValue × 1000 cut toward zero, kept within 32 bits (NaN: 0).
int32_t thousandths(double value) {
    const double scaled = std::trunc(value * 1000.0);
    if (!(scaled == scaled))
        return 0;
    if (scaled >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (scaled <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(scaled);
}

} // namespace

void KX_Qel::onIdle() {
    keptAliveCall(this, [this] { runIdle(); });
}

void KX_Qel::runIdle() {
    FInterfacePtr<IIdleManager> idle = lookupHostService<IIdleManager>(locator);
    const int32_t elapsed = measureElapsed(idle.get());
    // The steps in their fixed order. A host call of one step may terminate
    // the extension: the steps after it do not run.
    using Step = void (*)(KX_Qel&, int32_t elapsed);
    static constexpr Step kSteps[] = {
        [](KX_Qel& x, int32_t) { x.attachStep(); },
        [](KX_Qel& x, int32_t) { x.helloReplyStep(); },
        [](KX_Qel& x, int32_t) { x.fullReportStep(); },
        [](KX_Qel& x, int32_t) { x.projectNoticeStep(); },
        [](KX_Qel& x, int32_t) { x.trackRequestStep(); },
        [](KX_Qel& x, int32_t) { x.markerRequestStep(); },
        [](KX_Qel& x, int32_t) { x.markerRebuildStep(); },
        [](KX_Qel& x, int32_t) { x.markerTextRefreshStep(); },
        [](KX_Qel& x, int32_t) { x.markerSendStep(); },
        [](KX_Qel& x, int32_t e) { x.markerAckTimeoutStep(e); },
        [](KX_Qel& x, int32_t) { x.currentMarkerStep(); },
        [](KX_Qel& x, int32_t) { x.timeTextStep(); },
        [](KX_Qel& x, int32_t) { x.meterResetStep(); },
        [](KX_Qel& x, int32_t e) { x.meterStep(e); },
        [](KX_Qel& x, int32_t e) { x.locateRepeatStep(x.locatePrevious_, kLocatePreviousCommand, e); },
        [](KX_Qel& x, int32_t e) { x.locateRepeatStep(x.locateNext_, kLocateNextCommand, e); },
        [](KX_Qel& x, int32_t e) { x.watchdogStep(e); },
    };
    const uint32_t binding = bindingGeneration_;
    for (Step step : kSteps) {
        if (bindingGeneration_ != binding)
            return;
        step(*this, elapsed);
    }
}

int32_t KX_Qel::measureElapsed(IIdleManager* idle) {
    if (idle == nullptr)
        return kElapsedWithoutClockMs;
    const int64_t now = idle->currentTime();
    int64_t elapsed = gLastIdleTimeSet ? now - gLastIdleTime : 0;
    gLastIdleTime = now;
    gLastIdleTimeSet = true;
    // A clock that went back (another host in the same process) counts as
    // no time at all.
    if (elapsed < 0)
        elapsed = 0;
    if (elapsed > kMaxElapsedMs)
        elapsed = kMaxElapsedMs;
    return static_cast<int32_t>(elapsed);
}

void KX_Qel::attachStep() {
    if (!attachPending)
        return;
    attachToConnectionService(this);
    attachPending = false;
}

void KX_Qel::helloReplyStep() {
    if (!helloPending)
        return;
    sendHelloReply();
    helloPending = false;
}

void KX_Qel::fullReportStep() {
    if (!reportAllPending || !watchdog_.connected())
        return;
    sendOwnPeerInfo();
    for (int32_t index = 0; index <= ParameterIndex::kDisplayTime; ++index)
        reportParameter(index, parameters[index]);
    for (int32_t index = ParameterIndex::kRemainingRecordTime; index <= ParameterIndex::kRecordingTimeTotal; ++index)
        reportParameter(index, parameters[index]);
    // The two lamps that have no transport parameter of their own: without
    // them a new console would show record-all and record-lock wrongly
    // until they next change.
    reportParameter(ParameterIndex::kAllRecordEnable, parameters[ParameterIndex::kAllRecordEnable]);
    reportParameter(ParameterIndex::kRecordLocked, parameters[ParameterIndex::kRecordLocked]);
    markerState_.requestRescan();
    reportAllPending = false;
}

void KX_Qel::projectNoticeStep() {
    if (!projectNoticePending || !watchdog_.connected())
        return;
    sendColourTableRequest();
    sendTrackListRequest();
    projectNoticePending = false;
}

void KX_Qel::timeTextStep() {
    if (!timeTextPending && gLastIdleTimeSet && heldBackTimeTextDue(gLastIdleTime))
        timeTextPending = true;
    if (!timeTextPending)
        return;
    timeTextPending = false;
    timeTextHeldBack_ = false;
    IHostParameter* displayTime = parameters[ParameterIndex::kDisplayTime];
    if (displayTime == nullptr)
        return;
    // Read twice; a terminate within the first read gives back the table's
    // reference, not this one.
    const KeepAlive<IHostParameter> held(displayTime);
    char16_t text[kTextCapacity] = {};
    displayTime->displayText(text, kDisplayTextCapacity);
    char narrow[kTextCapacity];
    const int32_t length = hostTextToConsole(std::span(text).first(kDisplayTextCapacity), narrow);
    sendTimeDisplay(narrow, length, thousandths(displayTime->floatValue()));
}

void KX_Qel::meterResetStep() {
    if (!meters_.takeReset())
        return;
    for (int32_t index = ParameterIndex::kPrimaryMeters; index < ParameterIndex::kCount; ++index)
        reportParameter(index, parameters[index]);
}

void KX_Qel::meterStep(int32_t elapsed) {
    if (!meters_.advance(elapsed))
        return;
    if (FInterfacePtr<IHostSettings> settings = lookupHostService<IHostSettings>(locator)) {
        // The object lives on the stack for this one call; the host's
        // references to it come and go within readSetting. Its text stays in
        // its own buffer, so a frame makes no heap calls.
        FixedStringObject keyAndValue(kMultiTrackModeSetting);
        if (settings->readSetting(static_cast<IStringResult*>(&keyAndValue)) == kResultOk &&
            std::strcmp(keyAndValue.getNarrowText(), kStereoMode) != 0)
            meters_.clearStereoLevels();
    }
    const MeterState::Fields& levels = meters_.fields();
    sendMeterLevels(levels.primaryLevels.data(), levels.secondaryLevels.data(), kMeterChannels,
                    levels.stereoPrimaryLevels.data(), levels.stereoSecondaryLevels.data(), kStereoSides);
    meters_.frameSent();
}

void KX_Qel::locateRepeatStep(LocateHold& hold, const CommandName& command, int32_t elapsed) {
    // The hold counts the next repeat from here before the command runs:
    // the command may make the host run its idle loop again (a modal
    // dialog), and that nested call must not run this repeat once more.
    if (hold.advance(elapsed))
        runHostCommand(command.category, command.command);
}

void KX_Qel::watchdogStep(int32_t elapsed) {
    if (!watchdog_.advance(elapsed))
        return;
    // The console has gone: what it held goes with it.
    releaseConsoleHolds();
    command(kDisconnectCommand, kConsoleConnection);
}

} // namespace Quillet
