// ConsoleUi: what each key does (tap, hold, prompt, trace scrolling) and what a
// finished prompt sends to the module.
#include "console/console_ui.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <span>

#include "console/console_controls.h"
#include "console/screen_layout.h"
#include "console/text_utf8.h"
#include "console/time_text_check.h"

namespace Quillet::Console {

namespace {

// Ctrl-C as it arrives from the keyboard. handleKey tests it before anything else, so it ends the
// program even while a prompt is open or the screen is too small.
constexpr int kCtrlC = 3;
// The page of the marker list only; the trace view pages by ui_.traceRows, the rows it really
// shows.
constexpr size_t kPageRows = 8;
// The highest number a person may type: 0x3FFF + 1 = 16384. With the base taken off again it is
// 16383, the largest value that fits in 14 bits.
constexpr int32_t kHighestMarker = 0x3FFF + kMarkerNumberBase;
// A track index travels in 7 bits: tracks 1 to 128.
constexpr int32_t kHighestTrack = 128;
constexpr int32_t kHighestColour = 7;

// Gives "" for a text of blanks only. The casts to unsigned char are needed because std::isspace
// is undefined for a negative char, which a UTF-8 byte can be.
std::string trimmed(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

// A whole number low..high, blanks around it allowed.
bool parseWhole(const std::string& typed, int32_t low, int32_t high, int32_t* value) {
    const std::string text = trimmed(typed);
    // Six digits are at most 999999, so strtol's result always fits an int32_t. Leading zeros
    // count too: "0000001" has seven characters and is refused.
    if (text.empty() || text.size() > 6)
        return false;
    for (char c : text) {
        // A sign is no digit, so "-5" and "+5" are refused here, before the range is looked at.
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    *value = static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
    // *value is written even when it lies outside the range, so a caller may use it only after
    // true.
    return *value >= low && *value <= high;
}

std::string range(int32_t low, int32_t high) { return std::to_string(low) + ".." + std::to_string(high); }

// Adds the quotes and nothing more: a quote inside the text is not escaped, which is enough for a
// message but not for a script line.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

} // namespace

ConsoleUi::ConsoleUi(ConsoleLink& link, int32_t meterIntervalMs) : link_(link), meterIntervalMs_(meterIntervalMs) {}

// Each line goes into the full list, and into a second list when it is not periodic. Each list has
// its own limit of kTraceLinesKept, so a flood of periodic frames cannot push the events out of
// the second one.
void ConsoleUi::addTraceLine(const std::string& line, bool periodic) {
    auto keep = [](std::deque<std::string>& lines, const std::string& text) {
        lines.push_back(text);
        if (lines.size() > kTraceLinesKept)
            lines.pop_front();
    };
    keep(ui_.traceLines, line);
    if (!periodic)
        keep(ui_.eventTraceLines, line);
    // Counts only what the view would have shown: with the periodic frames hidden, a periodic line
    // that comes in during a pause adds nothing.
    if (ui_.tracePaused && (!periodic || !ui_.hidePeriodic))
        ++ui_.linesSincePause;
}

void ConsoleUi::setScreenSize(int columns, int rows) {
    // While the screen is too small, traceRows and screenColumns keep their last usable values, so
    // scrolling never calculates with a size the layout cannot draw.
    ui_.screenTooSmall = columns < kMinScreenWidth || rows < kMinScreenHeight;
    if (!ui_.screenTooSmall) {
        ui_.traceRows = static_cast<size_t>(listRowsFor(rows));
        ui_.screenColumns = static_cast<size_t>(columns);
    }
}

void ConsoleUi::setTracePaused(bool paused) {
    // The copy is made only on the way into a pause. scrollTrace calls this for every scroll key,
    // and a fresh copy each time would throw away the scroll position and the count of new lines.
    if (paused && !ui_.tracePaused) {
        // A copy, because the live lists drop their oldest line when full, which would shift the
        // text under a fixed traceTop.
        ui_.pausedTrace = ui_.hidePeriodic ? ui_.eventTraceLines : ui_.traceLines;
        ui_.linesSincePause = 0;
        const size_t count = ui_.pausedTrace.size();
        ui_.traceTop = count > ui_.traceRows ? count - ui_.traceRows : 0;
    } else if (!paused) {
        ui_.pausedTrace.clear();
        ui_.linesSincePause = 0;
    }
    ui_.tracePaused = paused;
    // Written even when the state did not change, so a caller with a message of its own must set
    // it after this call, as togglePeriodic does.
    ui_.message =
        paused ? "trace paused: the view holds its lines (space or End: go on)" : "trace follows the newest lines";
}

// Pauses first, because traceTop is a position in the paused copy; when already paused, this
// changes nothing but the message.
void ConsoleUi::scrollTrace(long lines) {
    setTracePaused(true);
    const size_t count = ui_.pausedTrace.size();
    const size_t last = count > ui_.traceRows ? count - ui_.traceRows : 0;
    // Calculated as a signed number so that a step above the first line shows as negative and
    // becomes 0. With 50 lines, 20 rows and a top of 25, a page down gives 45, which is cut to the
    // last top, 30.
    const long top = static_cast<long>(ui_.traceTop) + lines;
    ui_.traceTop = top < 0 ? 0 : std::min(static_cast<size_t>(top), last);
}

void ConsoleUi::scrollTraceSideways(long characters) {
    size_t longest = 0;
    for (const std::string& line : ui_.visibleTrace())
        longest = std::max(longest, displayWidth(line));
    // The last column is kept for the mark of a cut line.
    const size_t room = ui_.screenColumns > 1 ? ui_.screenColumns - 1 : 1;
    // Together with the remainder taken off below, this rounds the overhang up to a whole step, so
    // the end of the longest line can be reached. If the step were 8, an overhang of 10 would give
    // 17 here and 16 as the furthest column.
    const size_t furthest = longest > room ? longest - room + kTraceSideStep - 1 : 0;
    const long column = static_cast<long>(ui_.traceColumn) + characters;
    ui_.traceColumn = column < 0 ? 0 : std::min(static_cast<size_t>(column), furthest - furthest % kTraceSideStep);
    ui_.message = ui_.traceColumn == 0 ? "trace from its first column"
                                       : "trace from column " + std::to_string(ui_.traceColumn + 1) + " (Left: back)";
}

// The link replaces the marker list as the module sends it, so a selection that was valid may now
// lie past the end. Call this before using selectedMarker as an index, and still check for an
// empty list, where it gives 0.
void ConsoleUi::clampSelection() {
    const size_t count = link_.state().markers.size();
    if (count == 0)
        ui_.selectedMarker = 0;
    else if (ui_.selectedMarker >= count)
        ui_.selectedMarker = count - 1;
}

std::string ConsoleUi::notSent(const std::string& what) const {
    std::string text = "not sent (";
    text += link_.statusText();
    text += "): ";
    text += what;
    return text;
}

// For messages that read the same whether sent or not; reportKey is for those that need one
// wording for success and another for the attempt.
void ConsoleUi::reportSend(bool sent, const std::string& what) {
    if (sent) {
        ui_.message = "sent ";
        ui_.message += what;
    } else {
        ui_.message = notSent(what);
    }
}

void ConsoleUi::reportKey(bool sent, const std::string& done, const std::string& attempt) {
    ui_.message = sent ? done : notSent(attempt);
}

// The text, cursor and selection live in line_, and ui_ holds copies for drawing. Whoever changes
// line_ must copy all three again, since finishPrompt takes the answer from ui_.input, not from
// line_.
void ConsoleUi::startPrompt(Ask ask, const std::string& prompt, const std::string& preset) {
    ask_ = ask;
    ui_.prompting = true;
    ui_.prompt = prompt;
    line_.reset(preset);
    ui_.input = line_.text();
    ui_.inputCursor = line_.cursor();
    ui_.inputSelected = line_.presetSelected();
}

// The caller must set ask_ first: finishPrompt has already cleared it, and with Ask::None the next
// Enter would do nothing. The prompt's wording and ui_.input are still those of the refused
// answer, so they need no setting.
void ConsoleUi::refuse(const std::string& why) {
    // The answer comes back selected: typing replaces it, a cursor key
    // keeps it for mending.
    ui_.prompting = true;
    line_.reset(ui_.input);
    ui_.inputCursor = line_.cursor();
    ui_.inputSelected = line_.presetSelected();
    ui_.message = why + "; Esc cancels";
}

void ConsoleUi::cancelPrompt(const std::string& why) {
    ui_.prompting = false;
    ask_ = Ask::None;
    ui_.message = why;
}

// ---- Keys -------------------------------------------------------------------

// The screen's keys and the trace view's: each row is one entry of the key
// help, the key codes it names and what they do. A nested class of ConsoleUi,
// so that what a key does reaches the screen's state.
struct ConsoleUi::Keys {
    // One table serves both the key handling and the help, so a key and its description are
    // changed in one place.
    struct Row {
        KeyHelp help;
        int codes[6];                        // a 0 ends them before the sixth
        bool (*run)(ConsoleUi& ui, int key); // false: the user asked to quit
    };
    // The screen's keys, and those of the trace view, which come first while
    // it is shown.
    static const Row kScreen[];
    static const Row kTrace[];
    // The row whose codes hold key; null when none does.
    static const Row* find(std::span<const Row> rows, int key);
    static std::vector<KeyHelp> help(std::span<const Row> rows);

    // A control's tap or hold key: taps, holds or releases it. False when
    // key is no control's.
    static bool control(ConsoleUi& ui, int key);
    // The screen's keys.
    static bool moveSelection(ConsoleUi& ui, int key);
    static bool locateSelected(ConsoleUi& ui, int key);
    static bool askMarkerNumber(ConsoleUi& ui, int key);
    static bool askTime(ConsoleUi& ui, int key);
    static bool askMarkerName(ConsoleUi& ui, int key);
    static bool askTrack(ConsoleUi& ui, int key);
    static bool toggleMeters(ConsoleUi& ui, int key);
    static bool resetMeters(ConsoleUi& ui, int key);
    static bool toggleHellos(ConsoleUi& ui, int key);
    static bool toggleAcks(ConsoleUi& ui, int key);
    static bool toggleTrace(ConsoleUi& ui, int key);
    static bool quit(ConsoleUi& ui, int key);
    // The trace view's keys.
    static bool toggleTracePause(ConsoleUi& ui, int key);
    static bool scrollTraceKey(ConsoleUi& ui, int key);
    static bool followTrace(ConsoleUi& ui, int key);
    static bool scrollTraceSidewaysKey(ConsoleUi& ui, int key);
    static bool togglePeriodic(ConsoleUi& ui, int key);
};

bool ConsoleUi::Keys::control(ConsoleUi& ui, int key) {
    ControlIndex control = ControlIndex::Record;
    bool hold = false;
    // False lets handleKey go on to the screen's table. Controls are asked first, so a key that
    // belongs to a control never reaches a row of kScreen.
    if (!controlForKey(key, &control, &hold))
        return false;
    const std::string name = controlName(control);
    if (!hold) {
        const bool sent = ui.link_.tapKey(control);
        ui.reportKey(sent, "tapped " + name + ": KeyPress, KeyRelease 100 ms later", "tap " + name);
    } else if (ui.link_.isHeld(control)) {
        const bool sent = ui.link_.releaseKey(control);
        ui.reportKey(sent, "released " + name + ": KeyRelease", "release " + name);
    } else {
        const bool sent = ui.link_.pressKey(control);
        ui.reportKey(sent, "holding " + name + ": KeyPress (the same key again releases)", "hold " + name);
    }
    return true;
}

bool ConsoleUi::Keys::moveSelection(ConsoleUi& ui, int key) {
    const size_t count = ui.link_.state().markers.size();
    switch (key) {
    case kKeyUp:
        if (ui.ui_.selectedMarker > 0)
            --ui.ui_.selectedMarker;
        break;
    case kKeyDown:
        ++ui.ui_.selectedMarker;
        break;
    case kKeyPageUp:
        // The comparison comes before the subtraction because kPageRows is a size_t: from row 5, 5
        // - 8 would wrap round to a huge number instead of stopping at 0.
        ui.ui_.selectedMarker = ui.ui_.selectedMarker > kPageRows ? ui.ui_.selectedMarker - kPageRows : 0;
        break;
    case kKeyPageDown:
        // May pass the end for a moment; clampSelection below brings it back. With 10 markers, a
        // page down from row 5 gives 13 and then 9.
        ui.ui_.selectedMarker += kPageRows;
        break;
    case kKeyHome:
        ui.ui_.selectedMarker = 0;
        break;
    default: // End
        ui.ui_.selectedMarker = count == 0 ? 0 : count - 1;
        break;
    }
    if (key == kKeyDown || key == kKeyPageDown)
        ui.clampSelection();
    return true;
}

// The list may have become shorter since the last key, so the selection is clamped before it is
// used as an index.
bool ConsoleUi::Keys::locateSelected(ConsoleUi& ui, int) {
    ui.clampSelection();
    const auto& markers = ui.link_.state().markers;
    if (markers.empty()) {
        ui.ui_.message = "no markers to locate to";
        return true;
    }
    const ConsoleMarker& m = markers[ui.ui_.selectedMarker];
    // The link gets the number as on the wire and the message shows the host's: wire number 4 is
    // reported as marker 5.
    ui.reportSend(ui.link_.locateToMarker(m.number),
                  "LocateMarker for marker " + std::to_string(m.number + kMarkerNumberBase) + " " + quoted(m.name));
    return true;
}

bool ConsoleUi::Keys::askMarkerNumber(ConsoleUi& ui, int) {
    // The selected row's number, as Enter would take it.
    ui.clampSelection();
    const auto& markers = ui.link_.state().markers;
    const std::string preset =
        markers.empty() ? "" : std::to_string(markers[ui.ui_.selectedMarker].number + kMarkerNumberBase);
    ui.startPrompt(Ask::MarkerNumber, "Locate to marker number: ", preset);
    return true;
}

// The format hint and the offered answer both come from the last reported time. Before the first
// report the style is Unknown and the hint is left out.
bool ConsoleUi::Keys::askTime(ConsoleUi& ui, int) {
    const TimeStyle style = ui.link_.state().timeKnown ? timeStyleOf(ui.link_.state().timeText) : TimeStyle::Unknown;
    const std::string hint = style == TimeStyle::Unknown ? "" : std::string(" (") + timeStylePattern(style) + ")";
    ui.startPrompt(Ask::Time, "Locate to time" + hint + ": ", ui.link_.state().timeText);
    return true;
}

bool ConsoleUi::Keys::askMarkerName(ConsoleUi& ui, int) {
    ui.startPrompt(Ask::MarkerName, "Name of the new marker: ");
    return true;
}

// The first of three prompts: number, name, colour. Each answer opens the next prompt, and nothing
// is sent until the colour is accepted.
bool ConsoleUi::Keys::askTrack(ConsoleUi& ui, int) {
    ui.startPrompt(Ask::TrackNumber, "Track number (" + range(1, kHighestTrack) + "): ");
    return true;
}

bool ConsoleUi::Keys::toggleMeters(ConsoleUi& ui, int) {
    if (ui.link_.metersShown()) {
        ui.link_.hideMeters();
        ui.ui_.message = "meters off (the module stops within 10 s)";
    } else {
        ui.reportSend(ui.link_.showMeters(ui.meterIntervalMs_),
                      "MeterRequest: meters every " + std::to_string(ui.meterIntervalMs_) + " ms");
    }
    return true;
}

bool ConsoleUi::Keys::resetMeters(ConsoleUi& ui, int) {
    ui.reportSend(ui.link_.resetMeters(), "MeterReset");
    return true;
}

bool ConsoleUi::Keys::toggleHellos(ConsoleUi& ui, int) {
    ui.link_.setSendHellos(!ui.link_.sendsHellos());
    ui.ui_.message = ui.link_.sendsHellos() ? "hellos on" : "hellos off: the module drops this console after 10 s";
    return true;
}

bool ConsoleUi::Keys::toggleAcks(ConsoleUi& ui, int) {
    ui.link_.setAcknowledgeMarkers(!ui.link_.acknowledgesMarkers());
    ui.ui_.message = ui.link_.acknowledgesMarkers() ? "marker pages confirmed"
                                                    : "marker pages not confirmed: the module waits 5 s per page";
    return true;
}

bool ConsoleUi::Keys::toggleTrace(ConsoleUi& ui, int) {
    ui.ui_.showTrace = !ui.ui_.showTrace;
    return true;
}

bool ConsoleUi::Keys::quit(ConsoleUi&, int) { return false; }

bool ConsoleUi::Keys::toggleTracePause(ConsoleUi& ui, int) {
    ui.setTracePaused(!ui.ui_.tracePaused);
    return true;
}

bool ConsoleUi::Keys::scrollTraceKey(ConsoleUi& ui, int key) {
    // A line, a page, or (Home) back to the oldest line kept.
    const long page = static_cast<long>(ui.ui_.traceRows);
    const long lines = key == kKeyUp         ? -1
                       : key == kKeyDown     ? 1
                       : key == kKeyPageUp   ? -page
                       : key == kKeyPageDown ? page
                                             : -static_cast<long>(kTraceLinesKept);
    ui.scrollTrace(lines);
    return true;
}

bool ConsoleUi::Keys::followTrace(ConsoleUi& ui, int) {
    ui.setTracePaused(false);
    return true;
}

bool ConsoleUi::Keys::scrollTraceSidewaysKey(ConsoleUi& ui, int key) {
    const long step = static_cast<long>(kTraceSideStep);
    ui.scrollTraceSideways(key == kKeyLeft ? -step : step);
    return true;
}

// A paused view holds a copy of the list chosen under the old setting, so the pause is ended; the
// next one copies the right list.
bool ConsoleUi::Keys::togglePeriodic(ConsoleUi& ui, int) {
    ui.ui_.hidePeriodic = !ui.ui_.hidePeriodic;
    ui.setTracePaused(false);
    ui.ui_.message = ui.ui_.hidePeriodic ? "periodic frames hidden (hellos, time display, meters, current marker)"
                                         : "periodic frames shown";
    return true;
}

// Codes left out of a row are 0, which ends the search in it. The first row uses all six places
// and so has no 0 at its end.
const ConsoleUi::Keys::Row ConsoleUi::Keys::kScreen[] = {
    {{"Up/Down", "select a marker; PgUp/PgDn move a page, Home/End to the first or last"},
     {kKeyUp, kKeyDown, kKeyPageUp, kKeyPageDown, kKeyHome, kKeyEnd},
     &Keys::moveSelection},
    {{"Enter", "locate to the selected marker (LocateMarker)"}, {kKeyEnter, '\r'}, &Keys::locateSelected},
    {{"g", "locate to a marker by its number; offers the selected marker's number"}, {'g'}, &Keys::askMarkerNumber},
    {{"t", "locate to a time as the host writes it (LocateTime); offers the time shown and names its format"},
     {'t'},
     &Keys::askTime},
    {{"n", "add a marker of that name at the host's position (AddMarker); starts empty"}, {'n'}, &Keys::askMarkerName},
    {{"k", "name and colour a track (TrackList): its number 1..128, its name (offers the name this console last "
           "gave it), its colour 0..7 (offers its last colour, or 0)"},
     {'k'},
     &Keys::askTrack},
    {{"v", "meters on or off: MeterRequest every 100 ms (--meters), renewed while on"}, {'v'}, &Keys::toggleMeters},
    {{"x", "MeterReset"}, {'x'}, &Keys::resetMeters},
    {{"h", "hellos on or off (off: the module drops the console after 10 s)"}, {'h'}, &Keys::toggleHellos},
    {{"m", "marker-page acknowledgements on or off (off: the module waits 5 s per page)"}, {'m'}, &Keys::toggleAcks},
    {{"d", "the trace view instead of the marker list, and back"}, {'d'}, &Keys::toggleTrace},
    {{"q", "quit (status 0); Ctrl-C quits with status 130"}, {'q'}, &Keys::quit},
};

// Up, Down, the page keys, Home and End are also in kScreen; these rows win while the trace is
// shown. Keys without a row here, such as d to leave the view, still reach the controls and
// kScreen.
const ConsoleUi::Keys::Row ConsoleUi::Keys::kTrace[] = {
    {{"space", "pause: the view holds its lines while new ones come in, and its heading counts them; space again "
               "goes on"},
     {' '},
     &Keys::toggleTracePause},
    {{"Up/Down", "scroll a line, and pause; PgUp/PgDn scroll a page, Home to the oldest line"},
     {kKeyUp, kKeyDown, kKeyPageUp, kKeyPageDown, kKeyHome},
     &Keys::scrollTraceKey},
    {{"End", "follow the newest lines again"}, {kKeyEnd}, &Keys::followTrace},
    {{"Left/Right", "scroll sideways; a line cut at an edge of the screen is marked there"},
     {kKeyLeft, kKeyRight},
     &Keys::scrollTraceSidewaysKey},
    {{"i", "show or hide the periodic frames (Hello, HelloReply, TimeDisplay, MeterLevels, MeterRequest, "
           "CurrentMarker, NoCurrentMarker); hidden at first unless --trace-filter is given"},
     {'i'},
     &Keys::togglePeriodic},
};

const ConsoleUi::Keys::Row* ConsoleUi::Keys::find(std::span<const Row> rows, int key) {
    for (const Row& row : rows) {
        for (int code : row.codes) {
            // Ends this row only; the search goes on with the next. A key of 0 therefore matches
            // no row.
            if (code == 0)
                break;
            if (code == key)
                return &row;
        }
    }
    return nullptr;
}

std::vector<KeyHelp> ConsoleUi::Keys::help(std::span<const Row> rows) {
    std::vector<KeyHelp> help;
    for (const Row& row : rows)
        help.push_back(row.help);
    return help;
}

// Must stay below the two tables: the struct declares them without a size, and a span can be made
// from them only once their definitions have given it.
std::vector<KeyHelp> ConsoleUi::screenKeyHelp() { return Keys::help(Keys::kScreen); }

std::vector<KeyHelp> ConsoleUi::traceKeyHelp() { return Keys::help(Keys::kTrace); }

// False tells the caller to stop. interrupted_ is set only for Ctrl-C, which sets it apart from q.
bool ConsoleUi::handleKey(int key) {
    if (key == kCtrlC) {
        interrupted_ = true;
        return false;
    }
    // The user cannot see what a key would do.
    if (ui_.screenTooSmall)
        return key != 'q';
    // An open prompt takes every key that gets this far, so q or a control's key is typed into the
    // answer instead of acting.
    if (ui_.prompting) {
        promptKey(key);
        return true;
    }
    // The order decides who gets a key: the trace view's rows while it is shown, then the
    // controls, then the screen's rows.
    const Keys::Row* row = ui_.showTrace ? Keys::find(Keys::kTrace, key) : nullptr;
    if (row == nullptr && Keys::control(*this, key))
        return true;
    if (row == nullptr)
        row = Keys::find(Keys::kScreen, key);
    if (row != nullptr)
        return row->run(*this, key);
    // Only printable ASCII can be named in the message; other unknown keys are ignored without a
    // word.
    if (key >= 0x20 && key < 0x7F)
        ui_.message = std::string("key '") + static_cast<char>(key) + "' does nothing; see the help lines";
    return true;
}

// ---- Prompts ----------------------------------------------------------------

void ConsoleUi::promptKey(int key) {
    // Escape and Enter are taken before the line editor sees them; the copies in ui_ are renewed
    // only when the editor says it used the key.
    if (key == kKeyEscape) {
        cancelPrompt("cancelled");
    } else if (key == kKeyEnter || key == '\r') {
        finishPrompt();
    } else if (line_.handleKey(key)) {
        ui_.input = line_.text();
        ui_.inputCursor = line_.cursor();
        ui_.inputSelected = line_.presetSelected();
    }
}

void ConsoleUi::finishPrompt() {
    // A copy, because an answer may open the next prompt, which overwrites ui_.input while the
    // answer is still in use.
    const std::string text = ui_.input;
    // Applies to each kind of prompt: clearing an offered track name and pressing Enter cancels
    // the whole track entry and does not set an empty name.
    if (trimmed(text).empty()) {
        cancelPrompt("cancelled (nothing given), nothing sent");
        return;
    }
    const Ask ask = ask_;
    // An answer that is taken closes the prompt (or opens the next step's);
    // refuse() opens it again on the same answer.
    ui_.prompting = false;
    ask_ = Ask::None;
    switch (ask) {
    case Ask::None:
        break;
    case Ask::MarkerNumber:
        answerMarkerNumber(text);
        break;
    case Ask::Time:
        answerTime(text);
        break;
    case Ask::MarkerName:
        // The name goes out as typed, with any blanks around it; only the numbers and the time are
        // trimmed.
        reportSend(link_.addMarker(text), "AddMarker " + quoted(text));
        break;
    case Ask::TrackNumber:
        answerTrackNumber(text);
        break;
    case Ask::TrackName:
        answerTrackName(text);
        break;
    case Ask::TrackColour:
        answerTrackColour(text);
        break;
    }
}

void ConsoleUi::answerMarkerNumber(const std::string& text) {
    const std::string number = trimmed(text);
    int32_t value = 0;
    // Set in advance for the refusals below, which reopen this same prompt, and cleared once the
    // marker is found.
    ask_ = Ask::MarkerNumber;
    if (!parseWhole(text, kMarkerNumberBase, kHighestMarker, &value)) {
        refuse("not a marker number " + range(kMarkerNumberBase, kHighestMarker) + ": " + number);
        return;
    }
    const auto& markers = link_.state().markers;
    // Typed numbers start at 1 and the list holds wire numbers, so an answer of 5 looks for the
    // marker carrying 4.
    const ConsoleMarker* marker = link_.state().findMarker(value - kMarkerNumberBase);
    if (marker == nullptr) {
        if (markers.empty()) {
            refuse("no marker " + number + ": the host has sent no markers");
            return;
        }
        // Looks at every marker, so the range is right even if the list is not in order of number:
        // wire numbers 4, 0 and 2 are shown as 1..5.
        int32_t lowest = markers.front().number;
        int32_t highest = lowest;
        for (const ConsoleMarker& m : markers) {
            lowest = std::min(lowest, m.number);
            highest = std::max(highest, m.number);
        }
        refuse("no marker " + number + " in the list of " + std::to_string(markers.size()) + " (markers " +
               range(lowest + kMarkerNumberBase, highest + kMarkerNumberBase) + ")");
        return;
    }
    ask_ = Ask::None;
    reportSend(link_.locateToMarker(marker->number), "LocateMarker for marker " + number + " " + quoted(marker->name));
}

void ConsoleUi::answerTime(const std::string& text) {
    ask_ = Ask::Time;
    const TimeStyle style = link_.state().timeKnown ? timeStyleOf(link_.state().timeText) : TimeStyle::Unknown;
    const std::string time = trimmed(text);
    const std::string format = style == TimeStyle::Unknown ? "" : std::string(" (") + timeStyleHelp(style) + ")";
    // There is a first character, since finishPrompt has already cancelled a blank answer. A minus
    // sign is caught before the format check so that it gets a message of its own.
    if (time[0] == '-') {
        refuse("not a time from the start on" + format + ": " + time + " is before it");
        return;
    }
    if (!isTimeOfStyle(time, style)) {
        refuse("not a time as the host writes it (" + std::string(timeStyleHelp(style)) + "): " + time);
        return;
    }
    ask_ = Ask::None;
    reportSend(link_.locateToTime(time), "LocateTime " + time);
}

void ConsoleUi::answerTrackNumber(const std::string& text) {
    int32_t value = 0;
    if (!parseWhole(text, 1, kHighestTrack, &value)) {
        ask_ = Ask::TrackNumber;
        refuse("not a track number " + range(1, kHighestTrack) + ": " + trimmed(text));
        return;
    }
    // Kept as an index from 0 for the two prompts that follow: track 128 becomes 127, the highest
    // value in 7 bits. The messages add the 1 again.
    trackIndex_ = value - 1;
    // Null when the link has no entry for this track; the name is then offered empty, and the
    // colour prompt offers 0.
    const TrackEntry* known = link_.track(trackIndex_);
    startPrompt(Ask::TrackName, "Name of track " + std::to_string(value) + ": ", known != nullptr ? known->name : "");
}

void ConsoleUi::answerTrackName(const std::string& text) {
    // Held here until the colour is accepted, so cancelling at the colour prompt sends nothing and
    // leaves the link's entry for the track as it was.
    trackName_ = text;
    const TrackEntry* known = link_.track(trackIndex_);
    startPrompt(Ask::TrackColour,
                "Colour of track " + std::to_string(trackIndex_ + 1) + " (" + range(0, kHighestColour) + "): ",
                std::to_string(known != nullptr ? known->colour : 0));
}

void ConsoleUi::answerTrackColour(const std::string& text) {
    int32_t value = 0;
    if (!parseWhole(text, 0, kHighestColour, &value)) {
        // The track's number and name stay; only the colour is asked again.
        ask_ = Ask::TrackColour;
        refuse("not a colour " + range(0, kHighestColour) + ": " + trimmed(text));
        return;
    }
    // The only place where a track is sent: index, name and colour go to the link in one call, so
    // the module never gets a half-answered entry.
    reportSend(link_.setTrack(trackIndex_, trackName_, value), "TrackList: track " + std::to_string(trackIndex_ + 1) +
                                                                   " named " + quoted(trackName_) + ", colour " +
                                                                   std::to_string(value));
}

} // namespace Quillet::Console
