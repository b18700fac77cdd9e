// ScriptRunner: sends each action step and pumps the link until an expectation
// holds or times out, showing the last frames on a failure.
#include "console/script_runner.h"

#include "console/console_controls.h"
#include "protocol/frame_text.h"

namespace Quillet::Console {

namespace {

constexpr size_t kFramesShownOnFailure = 6;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

} // namespace

ScriptRunner::ScriptRunner(ConsoleLink& link, Output output) : link_(link), output_(std::move(output)) {
    observerId_ = link_.addObserver([this](const LinkEvent& event) {
        if (event.kind == LinkEventKind::FrameReceived)
            received_.push_back(Received{describeFrame(event.frame, event.length), false});
    });
}

ScriptRunner::~ScriptRunner() { link_.removeObserver(observerId_); }

ScriptResult ScriptRunner::run(const std::vector<ScriptStep>& steps) {
    for (const ScriptStep& step : steps) {
        ScriptResult result = runStep(step);
        if (!result.passed)
            return result;
    }
    return ScriptResult{};
}

bool ScriptRunner::findFrame(const std::string& text, bool consume) {
    for (size_t i = 0; i < received_.size(); ++i) {
        Received& r = received_[i];
        if (!r.consumed && contains(r.line, text)) {
            r.consumed = r.consumed || consume;
            return true;
        }
    }
    return false;
}

bool ScriptRunner::holds(const ScriptStep& step, std::string* seen) {
    const ConsoleState& s = link_.state();
    const LinkState linkState = link_.linkState();
    switch (step.kind) {
    case StepKind::ExpectLinked:
        *seen = link_.statusText();
        return linkState == LinkState::Linked;
    case StepKind::ExpectConnected:
        *seen = link_.statusText();
        return link_.isConnected();
    case StepKind::ExpectDisconnected:
        *seen = link_.statusText();
        return !link_.isConnected();
    case StepKind::ExpectLamp: {
        const auto j = static_cast<size_t>(step.control);
        *seen = std::string("the lamp is ") + (!s.lampKnown[j] ? "not reported" : s.lamps[j] ? "on" : "off");
        return s.lampKnown[j] && s.lamps[j] == step.flag;
    }
    case StepKind::ExpectFrame:
        *seen = "no such frame since the last action";
        return findFrame(step.text, true);
    case StepKind::ExpectNoFrame:
        *seen = "such a frame came in";
        return !findFrame(step.text, false);
    case StepKind::ExpectTime:
        *seen = s.timeKnown ? "the time display shows " + quoted(s.timeText) : "no time display yet";
        return s.timeKnown && contains(s.timeText, step.text);
    case StepKind::ExpectRecordingTime:
        *seen = "recording time " + quoted(s.recordingTime);
        return contains(s.recordingTime, step.text) && !s.recordingTime.empty();
    case StepKind::ExpectRemainingTime:
        *seen = "remaining time " + quoted(s.remainingRecordTime);
        return contains(s.remainingRecordTime, step.text) && !s.remainingRecordTime.empty();
    case StepKind::ExpectTotalTime:
        *seen = "total recording time " + quoted(s.recordingTimeTotal);
        return contains(s.recordingTimeTotal, step.text) && !s.recordingTimeTotal.empty();
    case StepKind::ExpectMarkers:
        *seen = std::to_string(s.markers.size()) + " markers, list " +
                (s.markerListComplete ? "complete"
                 : s.markerLists == 0 ? "not sent"
                                      : "incomplete");
        return s.markerListComplete && s.markers.size() == static_cast<size_t>(step.number);
    case StepKind::ExpectMarker: {
        const ConsoleMarker* m = s.findMarker(step.number - kMarkerNumberBase);
        *seen = m == nullptr ? "no marker with that number" : "it is named " + quoted(m->name);
        return m != nullptr && m->name == step.text;
    }
    case StepKind::ExpectCurrentMarker:
        *seen = !s.currentMarkerKnown ? "no current marker reported"
                : s.currentMarker == kNoMarker
                    ? "the current marker is none"
                    : "the current marker is " + std::to_string(s.currentMarker + kMarkerNumberBase);
        return s.currentMarkerKnown && s.currentMarker == (step.flag ? kNoMarker : step.number - kMarkerNumberBase);
    case StepKind::ExpectMeters:
        *seen = "no meter frame since the last action";
        return findFrame("MeterLevels", true);
    case StepKind::ExpectChannels:
        *seen = s.channelCount < 0 ? "no channel count reported" : std::to_string(s.channelCount) + " channels";
        return s.channelCount == step.number;
    default:
        return true;
    }
}

bool ScriptRunner::act(const ScriptStep& step, std::string* why) {
    bool sent = true;
    // clang-format off
    switch (step.kind) {
    case StepKind::Press: sent = link_.pressKey(step.control); break;
    case StepKind::Release: sent = link_.releaseKey(step.control); break;
    case StepKind::Tap: sent = link_.tapKey(step.control, static_cast<uint32_t>(step.number)); break;
    case StepKind::LocateMarker: sent = link_.locateToMarker(step.number - kMarkerNumberBase); break;
    case StepKind::LocateTime: sent = link_.locateToTime(step.text); break;
    case StepKind::AddMarker: sent = link_.addMarker(step.text); break;
    case StepKind::Track: sent = link_.setTrack(step.number - 1, step.text, step.number2); break;
    case StepKind::MetersOn: sent = link_.showMeters(step.number); break;
    case StepKind::MetersOff: link_.hideMeters(); break;
    case StepKind::MeterReset: sent = link_.resetMeters(); break;
    case StepKind::Hellos: link_.setSendHellos(step.flag); break;
    case StepKind::Acks: link_.setAcknowledgeMarkers(step.flag); break;
    case StepKind::Send: sent = link_.sendRaw(step.bytes); break;
    case StepKind::Drop: link_.dropConnection("dropped by the script"); break;
    case StepKind::Print:
        if (output_)
            output_(step.text);
        return true;
    case StepKind::Wait:
        link_.pumpUntil([this] { return cancelled(); }, static_cast<uint32_t>(step.number));
        if (cancelled()) {
            *why = "interrupted";
            return false;
        }
        return true;
    case StepKind::Mark: break;
    default: return true;
    }
    // clang-format on
    // Every action starts a new window for "expect frame".
    received_.clear();
    if (!sent) {
        *why = link_.isConnected() ? "the message refused its arguments" : "not connected (" + link_.statusText() + ")";
        return false;
    }
    return true;
}

ScriptResult ScriptRunner::fail(const ScriptStep& step, const std::string& why) {
    ScriptResult result;
    result.passed = false;
    result.failedLine = step.line;
    result.message = "line " + std::to_string(step.line) + ": FAILED: " + step.source;
    if (step.isExpectation() && step.kind != StepKind::ExpectNoFrame)
        result.message += " (waited " + std::to_string(step.timeoutMs) + " ms)";
    result.message += ": " + why;
    if (why != link_.statusText())
        result.message += "\n  link: " + link_.statusText();
    if (!received_.empty()) {
        result.message += "\n  last frames received:";
        const size_t from = received_.size() > kFramesShownOnFailure ? received_.size() - kFramesShownOnFailure : 0;
        for (size_t i = from; i < received_.size(); ++i)
            result.message += "\n    " + received_[i].line.substr(0, 160);
    }
    if (output_)
        output_(result.message);
    return result;
}

ScriptResult ScriptRunner::runStep(const ScriptStep& step) {
    if (!step.isExpectation()) {
        if (output_ && step.kind != StepKind::Print)
            output_("line " + std::to_string(step.line) + ": " + step.source);
        std::string why;
        if (!act(step, &why))
            return fail(step, why);
        return ScriptResult{};
    }
    const uint64_t began = link_.now();
    std::string seen;
    bool ok = false;
    if (step.kind == StepKind::ExpectNoFrame) {
        ok = !link_.pumpUntil([&] { return cancelled() || !holds(step, &seen); }, step.timeoutMs);
        if (ok)
            holds(step, &seen);
    } else {
        ok = link_.pumpUntil([&] { return holds(step, &seen) || cancelled(); }, step.timeoutMs);
    }
    if (cancelled())
        return fail(step, "interrupted");
    if (!ok)
        return fail(step, seen);
    if (output_)
        output_("line " + std::to_string(step.line) + ": " + step.source + ": ok after " +
                std::to_string(link_.now() - began) + " ms");
    return ScriptResult{};
}

} // namespace Quillet::Console
