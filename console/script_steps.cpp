// The rows of the console script steps: each step's form, help line and what
// running it does on the link.
#include "console/script_steps.h"

#include "console/console_link.h"

namespace Quillet::Console {

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// ---- Expectations ---------------------------------------------------------------

bool linked(StepContext& c, const ScriptStep&, std::string* seen) {
    *seen = c.link().statusText();
    // The status text goes out unchanged as what was seen; ScriptRunner::fail compares it with the
    // link's own status to avoid repeating it.
    return c.link().linkState() == LinkState::Linked;
}

bool connected(StepContext& c, const ScriptStep&, std::string* seen) {
    *seen = c.link().statusText();
    return c.link().isConnected();
}

bool disconnected(StepContext& c, const ScriptStep&, std::string* seen) {
    *seen = c.link().statusText();
    return !c.link().isConnected();
}

// A lamp the module has not reported matches neither on nor off, so "expect lamp ... off" waits
// for a report instead of passing on the initial state. The control indexes the state's arrays
// directly and must lie within them.
bool lamp(StepContext& c, const ScriptStep& step, std::string* seen) {
    const ConsoleState& s = c.link().state();
    const auto j = static_cast<size_t>(step.control);
    *seen = std::string("the lamp is ") + (!s.lampKnown[j] ? "not reported" : s.lamps[j] ? "on" : "off");
    return s.lampKnown[j] && s.lamps[j] == step.flag;
}

bool frame(StepContext& c, const ScriptStep& step, std::string* seen) {
    *seen = "no such frame since the last action";
    // Taking the frame makes a second "expect frame" with the same text wait for another one.
    return c.findFrame(step.text, true);
}

bool noFrame(StepContext& c, const ScriptStep& step, std::string* seen) {
    *seen = "such a frame came in";
    // Looks without taking, since this check is repeated while the link is pumped. Frames an
    // earlier "expect frame" took do not count: after one matching frame, "expect frame X"
    // followed by "expect no frame X" can still hold.
    return !c.findFrame(step.text, false);
}

bool timeDisplay(StepContext& c, const ScriptStep& step, std::string* seen) {
    const ConsoleState& s = c.link().state();
    *seen = s.timeKnown ? "the time display shows " + quoted(s.timeText) : "no time display yet";
    // Until a time display has been reported this fails whatever the text, even an empty one,
    // which contains() would find in any string.
    return s.timeKnown && contains(s.timeText, step.text);
}

// A reported time that is not empty and holds the step's text.
bool reportedTime(const std::string& what, const std::string& time, const ScriptStep& step, std::string* seen) {
    *seen = what + " " + quoted(time);
    // An empty step text is found in any string, so the second test makes such a step wait until
    // some time has been reported.
    return contains(time, step.text) && !time.empty();
}

bool recordingTime(StepContext& c, const ScriptStep& step, std::string* seen) {
    return reportedTime("recording time", c.link().state().recordingTime, step, seen);
}

bool remainingTime(StepContext& c, const ScriptStep& step, std::string* seen) {
    return reportedTime("remaining time", c.link().state().remainingRecordTime, step, seen);
}

bool totalTime(StepContext& c, const ScriptStep& step, std::string* seen) {
    return reportedTime("total recording time", c.link().state().recordingTimeTotal, step, seen);
}

bool markers(StepContext& c, const ScriptStep& step, std::string* seen) {
    const ConsoleState& s = c.link().state();
    *seen = std::to_string(s.markers.size()) + " markers, list " +
            (s.markerListComplete ? "complete"
             : s.markerLists == 0 ? "not sent"
                                  : "incomplete");
    // The count alone is not enough: while a list is still incomplete it can pass through N on its
    // way to a larger number. Asking for completeness also makes "expect markers 0" wait for a
    // list that is really empty, not one that has not been sent.
    return s.markerListComplete && s.markers.size() == static_cast<size_t>(step.number);
}

bool marker(StepContext& c, const ScriptStep& step, std::string* seen) {
    // Scripts number markers as the host shows them, while the state uses numbers lower by
    // kMarkerNumberBase. Each step that takes a marker number makes this shift, and
    // SessionRecorder adds the base back when it writes one.
    const ConsoleMarker* m = c.link().state().findMarker(step.number - kMarkerNumberBase);
    *seen = m == nullptr ? "no marker with that number" : "it is named " + quoted(m->name);
    // The name must match in full, unlike the time expectations, which accept a part of the text.
    return m != nullptr && m->name == step.text;
}

bool currentMarker(StepContext& c, const ScriptStep& step, std::string* seen) {
    const ConsoleState& s = c.link().state();
    *seen = !s.currentMarkerKnown ? "no current marker reported"
            : s.currentMarker == kNoMarker
                ? "the current marker is none"
                : "the current marker is " + std::to_string(s.currentMarker + kMarkerNumberBase);
    // "None" is a reported value of its own, kNoMarker, and differs from nothing reported yet,
    // which fails either way. With the flag set the step's number is not looked at.
    return s.currentMarkerKnown && s.currentMarker == (step.flag ? kNoMarker : step.number - kMarkerNumberBase);
}

bool meters(StepContext& c, const ScriptStep&, std::string* seen) {
    *seen = "no meter frame since the last action";
    // Finds meter frames by their name in the trace line, so this string has to agree with what
    // describeFrame writes. The frame is taken, as with "expect frame", so a second "expect
    // meters" needs a fresh one.
    return c.findFrame("MeterLevels", true);
}

bool channels(StepContext& c, const ScriptStep& step, std::string* seen) {
    const ConsoleState& s = c.link().state();
    *seen = s.channelCount < 0 ? "no channel count reported" : std::to_string(s.channelCount) + " channels";
    // A negative count stands for not reported. The <N> slot takes 0 to 16383, so a step's number
    // cannot match it by accident.
    return s.channelCount == step.number;
}

// ---- The table ------------------------------------------------------------------

using Ctx = StepContext;
using Step = ScriptStep;
using Why = std::string;

// clang-format off
constexpr StepRow kSteps[] = {
    {StepKind::Press, "press <control>", StepTail::None, 0, "press and hold a control's key",
     [](Ctx& c, const Step& s, Why* why) { return c.sent(c.link().pressKey(s.control), why); }, nullptr},
    {StepKind::Release, "release <control>", StepTail::None, 0, "release a control's key",
     [](Ctx& c, const Step& s, Why* why) { return c.sent(c.link().releaseKey(s.control), why); }, nullptr},
    {StepKind::Tap, "tap <control> [MS]", StepTail::None, kDefaultTapMs, "press, release after MS (100)",
     [](Ctx& c, const Step& s, Why* why) {
         // Without MS in the script, the number is the row's defaultNumber, kDefaultTapMs. The
         // slot's range starts at 0, so the cast to unsigned keeps the value.
         return c.sent(c.link().tapKey(s.control, static_cast<uint32_t>(s.number)), why);
     }, nullptr},
    {StepKind::LocateMarker, "locate-marker <MARKER>", StepTail::None, 0,
     "locate to marker MARKER (1: the host's first)",
     [](Ctx& c, const Step& s, Why* why) {
         // The same shift as in the marker expectations, so "locate-marker 3" and "expect marker 3
         // ..." speak of the same marker.
         return c.sent(c.link().locateToMarker(s.number - kMarkerNumberBase), why);
     }, nullptr},
    {StepKind::LocateTime, "locate-time <TIME>", StepTail::None, 0, "locate to a time as the host writes it",
     [](Ctx& c, const Step& s, Why* why) { return c.sent(c.link().locateToTime(s.text), why); }, nullptr},
    {StepKind::AddMarker, "add-marker <NAME>", StepTail::None, 0, "add a marker of that name at the position",
     [](Ctx& c, const Step& s, Why* why) { return c.sent(c.link().addMarker(s.text), why); }, nullptr},
    {StepKind::Track, "track <N> <NAME> <COLOUR>", StepTail::None, 0,
     "name track N (1: the first audio track), colour 0..7",
     [](Ctx& c, const Step& s, Why* why) { return c.sent(c.link().setTrack(s.number - 1, s.text, s.number2), why); },
     nullptr},
    {StepKind::MetersOn, "meters on [MS]", StepTail::None, kDefaultMeterIntervalMs,
     "ask for meter levels every MS (100), renewed while on",
     [](Ctx& c, const Step& s, Why* why) { return c.sent(c.link().showMeters(s.number), why); }, nullptr},
    {StepKind::MetersOff, "meters off", StepTail::None, 0, "stop renewing the meter request",
     [](Ctx& c, const Step&, Why* why) {
         c.link().hideMeters();
         // hideMeters gives no result to pass on, so the step reports success; the call to sent is
         // still needed to open a new window. An "expect meters" after this counts just the frames
         // that come in later.
         return c.sent(true, why);
     }, nullptr},
    {StepKind::MeterReset, "meter-reset", StepTail::None, 0, "ask the host to reset its meters",
     [](Ctx& c, const Step&, Why* why) { return c.sent(c.link().resetMeters(), why); }, nullptr},
    {StepKind::Hellos, "hellos <on|off>", StepTail::None, 0, "send or stop the hello every second",
     [](Ctx& c, const Step& s, Why* why) {
         // A setting on the link, not a message: the step passes even while the connection is
         // down, and like other actions it clears the received frames.
         c.link().setSendHellos(s.flag);
         return c.sent(true, why);
     }, nullptr},
    {StepKind::Acks, "acks <on|off>", StepTail::None, 0, "confirm marker pages or not",
     [](Ctx& c, const Step& s, Why* why) {
         c.link().setAcknowledgeMarkers(s.flag);
         return c.sent(true, why);
     }, nullptr},
    {StepKind::Send, "send <byte>...", StepTail::None, 0, "send bytes as they are (hexadecimal)",
     [](Ctx& c, const Step& s, Why* why) { return c.sent(c.link().sendRaw(s.bytes), why); }, nullptr},
    {StepKind::Wait, "wait <MS>", StepTail::None, 0, "keep the link going for MS",
     [](Ctx& c, const Step& s, Why* why) { return c.wait(static_cast<uint32_t>(s.number), why); }, nullptr},
    {StepKind::Print, "print <TEXT>", StepTail::None, 0, "print the text",
     [](Ctx& c, const Step& s, Why*) {
         // Does not go through sent, so the window for "expect frame" stays open. In "tap Start",
         // "print done", "expect frame LampOn" the last step still sees frames that followed the
         // tap. The wait step keeps the window in the same way.
         c.print(s.text);
         return true;
     }, nullptr},
    {StepKind::Drop, "drop", StepTail::None, 0, "close the connection (it is made again a second later)",
     [](Ctx& c, const Step&, Why* why) {
         c.link().dropConnection("dropped by the script");
         // Passes true because being disconnected is the aim here; the link's state afterwards
         // must not turn the step into a "not connected" failure. Frames from before the drop are
         // forgotten.
         return c.sent(true, why);
     }, nullptr},
    {StepKind::Mark, "mark", StepTail::None, 0, "forget the frames received so far (as every action does)",
     [](Ctx& c, const Step&, Why* why) { return c.sent(true, why); }, nullptr},
    {StepKind::ExpectLinked, "expect linked", StepTail::Within, 0, "the module answers hellos", nullptr, linked},
    {StepKind::ExpectConnected, "expect connected", StepTail::Within, 0, "the TCP connection is up", nullptr,
     connected},
    {StepKind::ExpectDisconnected, "expect disconnected", StepTail::Within, 0, "the connection is down", nullptr,
     disconnected},
    {StepKind::ExpectLamp, "expect lamp <control> <on|off>", StepTail::Within, 0, "a control's lamp is on or off",
     nullptr, lamp},
    {StepKind::ExpectFrame, "expect frame <TEXT>", StepTail::Within, 0,
     "a frame whose trace line holds TEXT came in since the last action", nullptr, frame},
    {StepKind::ExpectNoFrame, "expect no frame <TEXT>", StepTail::For, 0,
     "no such frame since the last action, waiting MS", nullptr, noFrame},
    {StepKind::ExpectTime, "expect time <TEXT>", StepTail::Within, 0, "the time display contains TEXT", nullptr,
     timeDisplay},
    {StepKind::ExpectRecordingTime, "expect recording-time <TEXT>", StepTail::Within, 0,
     "recording time contains TEXT", nullptr, recordingTime},
    {StepKind::ExpectRemainingTime, "expect remaining-time <TEXT>", StepTail::Within, 0,
     "remaining time contains TEXT", nullptr, remainingTime},
    {StepKind::ExpectTotalTime, "expect total-time <TEXT>", StepTail::Within, 0,
     "total recording time contains TEXT", nullptr, totalTime},
    {StepKind::ExpectMarkers, "expect markers <N>", StepTail::Within, 0, "a complete marker list of N markers",
     nullptr, markers},
    {StepKind::ExpectMarker, "expect marker <MARKER> <NAME>", StepTail::Within, 0, "marker MARKER is named NAME",
     nullptr, marker},
    {StepKind::ExpectCurrentMarker, "expect current-marker <MARKER|none>", StepTail::Within, 0,
     "the current marker is MARKER, or none", nullptr, currentMarker},
    {StepKind::ExpectMeters, "expect meters", StepTail::Within, 0, "a meter frame came in since the last action",
     nullptr, meters},
    {StepKind::ExpectChannels, "expect channels <N>", StepTail::Within, 0, "the module reported N channels", nullptr,
     channels},
};
// clang-format on

// Every kind has its row, at its own index; actions act and expectations
// hold.
constexpr bool rowsInOrder() {
    for (size_t i = 0; i < std::size(kSteps); ++i) {
        const StepRow& row = kSteps[i];
        // Relies on StepKind listing the actions first and the expectations from ExpectLinked on.
        // A new action has to go before ExpectLinked, or its row is held to the rules for
        // expectations.
        const bool expectation = row.kind >= StepKind::ExpectLinked;
        // A row fails if its kind is not its index, or if it does not have exactly the one
        // function its group needs. For ExpectLamp, act must be null and holds set; for Tap it is
        // the other way round.
        if (static_cast<size_t>(row.kind) != i || (row.act == nullptr) != expectation ||
            (row.holds == nullptr) == expectation)
            return false;
    }
    return true;
}
// Needed beside rowsInOrder, which looks just at the rows present: a table lacking its last row
// would still be in order, and stepRow would then read past the end for that kind.
static_assert(std::size(kSteps) == kStepKindCount, "every StepKind needs its row in kSteps");
static_assert(rowsInOrder(), "kSteps rows go in StepKind order, with act for actions and holds for expectations");

} // namespace

// The span refers to the constant table, which lives as long as the program, so callers may keep
// it.
std::span<const StepRow> stepRows() { return kSteps; }

// A plain index with no search, correct because the asserts above tie each row's place to its
// kind. The kind must be a real step kind, not a count or a cast from an unchecked number.
const StepRow& stepRow(StepKind kind) { return kSteps[static_cast<size_t>(kind)]; }

} // namespace Quillet::Console
