// ScriptRunner: sends each action step and pumps the link until an expectation
// holds or times out, showing the last frames on a failure.
#include "console/script_runner.h"

#include "protocol/frame_text.h"

namespace Quillet::Console {

namespace {

constexpr size_t kFramesShownOnFailure = 6;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace

ScriptRunner::ScriptRunner(ConsoleLink& link, Output output) : link_(link), output_(std::move(output)) {
    // Each frame is turned into text as it arrives, so findFrame and fail work on trace lines and
    // the frame's bytes need not outlast the callback. The lambda holds this, which is why the
    // destructor has to remove the observer.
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

// Searches from the oldest frame and, with consume, marks just the one it finds. Two "expect
// frame" steps with the same text therefore need two such frames. Taken frames stay in the list so
// that a failure can still show them.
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
    return stepRow(step.kind).holds(*this, step, seen);
}

void ScriptRunner::print(const std::string& line) {
    if (output_)
        output_(line);
}

bool ScriptRunner::wait(uint32_t ms, std::string* why) {
    // The condition is cancellation alone, so without it the link is pumped for the whole ms.
    link_.pumpUntil([this] { return cancelled(); }, ms);
    if (cancelled()) {
        *why = "interrupted";
        return false;
    }
    return true;
}

// The action's call on the link has already returned when this runs, as its result is the argument
// ok. Frames delivered during that call are dropped too, and a refused action fails with no frames
// listed.
bool ScriptRunner::sent(bool ok, std::string* why) {
    // Every action starts a new window for "expect frame".
    received_.clear();
    if (!ok) {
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
    // For ExpectNoFrame the time is how long to watch, and it fails as soon as a matching frame is
    // there, so "waited" would be untrue.
    if (step.isExpectation() && step.kind != StepKind::ExpectNoFrame)
        result.message += " (waited " + std::to_string(step.timeoutMs) + " ms)";
    result.message += ": " + why;
    // The link expectations give the status text itself as the reason; it is not printed twice
    // then.
    if (why != link_.statusText())
        result.message += "\n  link: " + link_.statusText();
    if (!received_.empty()) {
        result.message += "\n  last frames received:";
        // With 9 frames received, from is 3 and frames 3 to 8 are shown; with 6 or fewer it is 0.
        // The test also keeps the unsigned subtraction from wrapping.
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
        if (!stepRow(step.kind).act(*this, step, &why))
            return fail(step, why);
        return ScriptResult{};
    }
    const uint64_t began = link_.now();
    std::string seen;
    bool ok = false;
    // The sense is turned round here: pumpUntil stops early on a matching frame, so success means
    // that the full time passed without one.
    if (step.kind == StepKind::ExpectNoFrame) {
        ok = !link_.pumpUntil([&] { return cancelled() || !holds(step, &seen); }, step.timeoutMs);
        if (ok)
            holds(step, &seen);
    } else {
        ok = link_.pumpUntil([&] { return holds(step, &seen) || cancelled(); }, step.timeoutMs);
    }
    // Must come before the test of ok: cancelling also ends pumpUntil with true, which would
    // otherwise count as an expectation that held.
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
