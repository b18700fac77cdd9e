// SessionRecorder: turns the user's actions and the frames that follow them
// into script lines, with wait steps for the pauses between actions.
#include "console/session_recorder.h"

#include <algorithm>
#include <functional>

#include "protocol/byte_span.h"
#include "protocol/frame_format.h"
#include "protocol/frame_text.h"
#include "protocol/message_catalogue.h"

namespace Quillet::Console {

namespace {

// How long a replayed expectation may wait: the module answers within
// milliseconds, the marker list within a few seconds.
constexpr uint32_t kExpectWithinMs = 5000;
constexpr uint32_t kLinkWithinMs = 10000;
// A wait step takes at most this; longer pauses take several.
constexpr uint64_t kLongestWaitMs = 16000;

// How the recorder writes a message that arrived.
enum class Arrival { Expect, Comment, Meters, MarkerList, CurrentMarker, Skip };

// Sorts messages by how well they replay. Those not named here fall to Expect, so a message added
// to the catalogue is recorded as an exact "expect frame" line until it gets a case of its own.
// That suits answers to an action, but not frames that repeat or carry changing values.
Arrival arrivalOf(Message message) {
    // clang-format off
    switch (message) {
    case Message::Hello:
    case Message::HelloReply:
    case Message::TimeDisplay:
    case Message::MeterRequest: return Arrival::Skip;
    case Message::MeterLevels: return Arrival::Meters;
    case Message::MarkerList:
    case Message::MarkerListWide: return Arrival::MarkerList;
    case Message::CurrentMarker:
    case Message::NoCurrentMarker: return Arrival::CurrentMarker;
    case Message::RemainingRecordTime:
    case Message::RecordingTime:
    case Message::RecordingTimeTotal: return Arrival::Comment;
    default: return Arrival::Expect;
    }
    // clang-format on
}

// An expectation's line as the script language writes it, waiting at most
// withinMs; fill sets its arguments.
std::string expectation(StepKind kind, uint32_t withinMs, const std::function<void(ScriptStep&)>& fill = {}) {
    ScriptStep step;
    step.kind = kind;
    step.timeoutMs = withinMs;
    // Runs after the kind and time-out are set, so fill needs to supply just the arguments. An
    // empty function means a step without any, such as "expect linked".
    if (fill)
        fill(step);
    return formatStepLine(step);
}

} // namespace

// Both callbacks hold this, so they must be gone before the recorder is. After stop() link_ is
// null and nothing is left to do; otherwise the link must still exist here.
SessionRecorder::~SessionRecorder() {
    if (link_ != nullptr) {
        link_->setActionTap({});
        link_->removeObserver(observerId_);
    }
}

void SessionRecorder::attach(ConsoleLink& link) {
    link_ = &link;
    stretchStart_ = link.now();
    lastExpected_ = stretchStart_;
    add("# A console session recorded by kx-console --record; replay it with");
    add("# kx-console --script FILE against a host in the same state.");
    add("# The expect lines are what arrived after each action: keep or delete them.");
    // Put in before the callbacks are set, so a replay first waits for the link and then goes on
    // to the recorded frames and actions.
    add(expectation(StepKind::ExpectLinked, kLinkWithinMs));
    link.setActionTap([this](const ScriptStep& step) { onAction(step); });
    observerId_ = link.addObserver([this](const LinkEvent& event) {
        if (event.kind == LinkEventKind::FrameReceived)
            onFrame(event.frame, event.length);
    });
}

void SessionRecorder::add(const std::string& line) { lines_.push_back(line); }

void SessionRecorder::onFrame(const uint8_t* frame, uint32_t length) {
    // Frames that fail the format check, or whose key the catalogue lacks, leave no trace in the
    // script.
    if (checkFrame(byteSpan(frame, length)) != FrameFault::None)
        return;
    const KeyEntry* entry = findKey(frameKey(frame));
    if (entry == nullptr)
        return;
    switch (arrivalOf(entry->message)) {
    case Arrival::Expect: {
        const std::string line = expectation(StepKind::ExpectFrame, kExpectWithinMs,
                                             [&](ScriptStep& e) { e.text = describeFrame(frame, length); });
        // Repeats within a stretch give one line, so the replay asks for at least one such frame,
        // not for the same number.
        if (std::find(expected_.begin(), expected_.end(), line) == expected_.end())
            expected_.push_back(line);
        // Moved on for a repeat as well, so the next wait is measured from the latest such frame.
        // Meters, marker pages and comments leave it alone.
        lastExpected_ = link_->now();
        break;
    }
    case Arrival::Comment:
        comments_.push_back("# arrived: " + describeFrame(frame, length));
        break;
    case Arrival::Meters:
        meters_ = true;
        break;
    case Arrival::MarkerList:
        markerList_ = true;
        break;
    case Arrival::CurrentMarker:
        currentMarker_ = true;
        break;
    case Arrival::Skip:
        break;
    }
}

// The flags say merely that such frames came in; the values are read from the link's state now, at
// the end of the stretch. Several marker pages or marker changes thus become one line with the
// final result. Needs link_ to be set.
void SessionRecorder::closeStretch() {
    for (const std::string& line : expected_)
        add(line);
    const ConsoleState& s = link_->state();
    // What the frames that come all the time left behind.
    if (markerList_ && s.markerListComplete)
        add(expectation(StepKind::ExpectMarkers, kExpectWithinMs,
                        [&](ScriptStep& e) { e.number = static_cast<int32_t>(s.markers.size()); }));
    if (currentMarker_ && s.currentMarkerKnown) {
        add(expectation(StepKind::ExpectCurrentMarker, kExpectWithinMs, [&](ScriptStep& e) {
            // The flag makes the line say "none"; the number counts only when it is clear.
            e.flag = s.currentMarker == kNoMarker;
            e.number = s.currentMarker + kMarkerNumberBase;
        }));
    }
    if (meters_)
        add(expectation(StepKind::ExpectMeters, kExpectWithinMs));
    for (const std::string& line : comments_)
        add(line);
    expected_.clear();
    comments_.clear();
    meters_ = markerList_ = currentMarker_ = false;
}

void SessionRecorder::onAction(const ScriptStep& step) {
    const std::string line = formatScriptStep(step);
    // A step with no script form leaves the stretch open, so its frames and time go to the next
    // action that has one.
    if (line.empty())
        return;
    const uint64_t t = link_->now();
    // The expectations go before the waits because a replay spends the time up to the last
    // expected frame in them. Just the rest becomes a wait: with the last action at 1000, its last
    // expected frame at 1300 and this action at 2500, the line is "wait 1200".
    closeStretch();
    // The time left after the last expected frame came.
    const uint64_t from = std::max(stretchStart_, lastExpected_);
    // A rest of 40000 ms is written as waits of 16000, 16000 and 8000, as the <MS> slot takes at
    // most 16383. A rest of 0 writes no wait.
    for (uint64_t left = t > from ? t - from : 0; left > 0;) {
        const uint64_t part = std::min<uint64_t>(left, kLongestWaitMs);
        add("wait " + std::to_string(part));
        left -= part;
    }
    add(line);
    // Both marks move to this action, so frames from the stretch just closed cannot shorten the
    // next wait.
    stretchStart_ = t;
    lastExpected_ = t;
}

bool SessionRecorder::open(const std::string& path, std::string* error) { return file_.open(path, error); }

std::string SessionRecorder::stop() {
    if (link_ != nullptr) {
        // Writes what followed the last action, which no later onAction would do, and has to run
        // while link_ is still set. A second stop() skips this block and returns the same script.
        closeStretch();
        link_->setActionTap({});
        link_->removeObserver(observerId_);
        link_ = nullptr;
    }
    std::string script;
    for (const std::string& line : lines_)
        script += line + "\n";
    return script;
}

bool SessionRecorder::finish(std::string* error) {
    // Stopping first brings the last stretch into the text before it is written; commit then
    // decides the result and gives the reason for a failure.
    const std::string script = stop();
    file_.write(script.data(), script.size());
    return file_.commit(error);
}

} // namespace Quillet::Console
