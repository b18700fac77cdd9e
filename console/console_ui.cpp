// ConsoleUi: what each key does (tap, hold, prompt, trace scrolling) and what a
// finished prompt sends to the module.
#include "console/console_ui.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "console/console_controls.h"
#include "console/screen_layout.h"
#include "console/text_utf8.h"
#include "console/time_text_check.h"

namespace Quillet::Console {

namespace {

constexpr int kCtrlC = 3;
constexpr size_t kPageRows = 8;
constexpr int32_t kHighestMarker = 0x3FFF + kMarkerNumberBase;
// A track index travels in 7 bits: tracks 1 to 128.
constexpr int32_t kHighestTrack = 128;
constexpr int32_t kHighestColour = 7;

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
    if (text.empty() || text.size() > 6)
        return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    *value = static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
    return *value >= low && *value <= high;
}

std::string range(int32_t low, int32_t high) { return std::to_string(low) + ".." + std::to_string(high); }

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

} // namespace

ConsoleUi::ConsoleUi(ConsoleLink& link, int32_t meterIntervalMs) : link_(link), meterIntervalMs_(meterIntervalMs) {}

void ConsoleUi::addTraceLine(const std::string& line, bool periodic) {
    auto keep = [](std::deque<std::string>& lines, const std::string& text) {
        lines.push_back(text);
        if (lines.size() > kTraceLinesKept)
            lines.pop_front();
    };
    keep(ui_.traceLines, line);
    if (!periodic)
        keep(ui_.eventTraceLines, line);
    if (ui_.tracePaused && (!periodic || !ui_.hidePeriodic))
        ++ui_.linesSincePause;
}

void ConsoleUi::setScreenSize(int columns, int rows) {
    ui_.screenTooSmall = columns < kMinScreenWidth || rows < kMinScreenHeight;
    if (!ui_.screenTooSmall) {
        ui_.traceRows = static_cast<size_t>(listRowsFor(rows));
        ui_.screenColumns = static_cast<size_t>(columns);
    }
}

void ConsoleUi::setTracePaused(bool paused) {
    if (paused && !ui_.tracePaused) {
        ui_.pausedTrace = ui_.hidePeriodic ? ui_.eventTraceLines : ui_.traceLines;
        ui_.linesSincePause = 0;
        const size_t count = ui_.pausedTrace.size();
        ui_.traceTop = count > ui_.traceRows ? count - ui_.traceRows : 0;
    } else if (!paused) {
        ui_.pausedTrace.clear();
        ui_.linesSincePause = 0;
    }
    ui_.tracePaused = paused;
    ui_.message =
        paused ? "trace paused: the view holds its lines (space or End: go on)" : "trace follows the newest lines";
}

void ConsoleUi::scrollTrace(long lines) {
    setTracePaused(true);
    const size_t count = ui_.pausedTrace.size();
    const size_t last = count > ui_.traceRows ? count - ui_.traceRows : 0;
    const long top = static_cast<long>(ui_.traceTop) + lines;
    ui_.traceTop = top < 0 ? 0 : std::min(static_cast<size_t>(top), last);
}

void ConsoleUi::scrollTraceSideways(long characters) {
    size_t longest = 0;
    for (const std::string& line : ui_.visibleTrace())
        longest = std::max(longest, displayWidth(line));
    // The last column is kept for the mark of a cut line.
    const size_t room = ui_.screenColumns > 1 ? ui_.screenColumns - 1 : 1;
    const size_t furthest = longest > room ? longest - room + kTraceSideStep - 1 : 0;
    const long column = static_cast<long>(ui_.traceColumn) + characters;
    ui_.traceColumn = column < 0 ? 0 : std::min(static_cast<size_t>(column), furthest - furthest % kTraceSideStep);
    ui_.message = ui_.traceColumn == 0 ? "trace from its first column"
                                       : "trace from column " + std::to_string(ui_.traceColumn + 1) + " (Left: back)";
}

bool ConsoleUi::traceKey(int key) {
    const long page = static_cast<long>(ui_.traceRows);
    switch (key) {
    case kKeyUp:
        scrollTrace(-1);
        return true;
    case kKeyDown:
        scrollTrace(1);
        return true;
    case kKeyPageUp:
        scrollTrace(-page);
        return true;
    case kKeyPageDown:
        scrollTrace(page);
        return true;
    case kKeyHome:
        scrollTrace(-static_cast<long>(kTraceLinesKept));
        return true;
    case kKeyEnd:
        setTracePaused(false);
        return true;
    case kKeyLeft:
        scrollTraceSideways(-static_cast<long>(kTraceSideStep));
        return true;
    case kKeyRight:
        scrollTraceSideways(static_cast<long>(kTraceSideStep));
        return true;
    case ' ':
        setTracePaused(!ui_.tracePaused);
        return true;
    case 'i':
        ui_.hidePeriodic = !ui_.hidePeriodic;
        setTracePaused(false);
        ui_.message = ui_.hidePeriodic ? "periodic frames hidden (hellos, time display, meters, current marker)"
                                       : "periodic frames shown";
        return true;
    default:
        return false;
    }
}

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

void ConsoleUi::startPrompt(Ask ask, const std::string& prompt, const std::string& preset) {
    ask_ = ask;
    ui_.prompting = true;
    ui_.prompt = prompt;
    line_.reset(preset);
    ui_.input = line_.text();
    ui_.inputCursor = line_.cursor();
    ui_.inputSelected = line_.presetSelected();
}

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

bool ConsoleUi::handleKey(int key) {
    if (key == kCtrlC) {
        interrupted_ = true;
        return false;
    }
    // The user cannot see what a key would do.
    if (ui_.screenTooSmall)
        return key != 'q';
    if (ui_.prompting) {
        promptKey(key);
        return true;
    }
    if (ui_.showTrace && traceKey(key))
        return true;
    ControlIndex control = ControlIndex::Record;
    bool hold = false;
    if (controlForKey(key, &control, &hold)) {
        const std::string name = controlName(control);
        if (!hold) {
            const bool sent = link_.tapKey(control);
            reportKey(sent, "tapped " + name + ": KeyPress, KeyRelease 100 ms later", "tap " + name);
        } else if (link_.isHeld(control)) {
            const bool sent = link_.releaseKey(control);
            reportKey(sent, "released " + name + ": KeyRelease", "release " + name);
        } else {
            const bool sent = link_.pressKey(control);
            reportKey(sent, "holding " + name + ": KeyPress (the same key again releases)", "hold " + name);
        }
        return true;
    }
    const auto& markers = link_.state().markers;
    switch (key) {
    case 'q':
        return false;
    case kKeyUp:
        if (ui_.selectedMarker > 0)
            --ui_.selectedMarker;
        break;
    case kKeyDown:
        ++ui_.selectedMarker;
        clampSelection();
        break;
    case kKeyPageUp:
        ui_.selectedMarker = ui_.selectedMarker > kPageRows ? ui_.selectedMarker - kPageRows : 0;
        break;
    case kKeyPageDown:
        ui_.selectedMarker += kPageRows;
        clampSelection();
        break;
    case kKeyHome:
        ui_.selectedMarker = 0;
        break;
    case kKeyEnd:
        ui_.selectedMarker = markers.empty() ? 0 : markers.size() - 1;
        break;
    case kKeyEnter:
    case '\r':
        clampSelection();
        if (markers.empty()) {
            ui_.message = "no markers to locate to";
        } else {
            const ConsoleMarker& m = markers[ui_.selectedMarker];
            reportSend(link_.locateToMarker(m.number), "LocateMarker for marker " +
                                                           std::to_string(m.number + kMarkerNumberBase) + " " +
                                                           quoted(m.name));
        }
        break;
    case 'g': {
        // The selected row's number, as Enter would take it.
        clampSelection();
        const std::string preset =
            markers.empty() ? "" : std::to_string(markers[ui_.selectedMarker].number + kMarkerNumberBase);
        startPrompt(Ask::MarkerNumber, "Locate to marker number: ", preset);
        break;
    }
    case 't': {
        const TimeStyle style = link_.state().timeKnown ? timeStyleOf(link_.state().timeText) : TimeStyle::Unknown;
        const std::string hint = style == TimeStyle::Unknown ? "" : std::string(" (") + timeStylePattern(style) + ")";
        startPrompt(Ask::Time, "Locate to time" + hint + ": ", link_.state().timeText);
        break;
    }
    case 'n':
        startPrompt(Ask::MarkerName, "Name of the new marker: ");
        break;
    case 'k':
        startPrompt(Ask::TrackNumber, "Track number (" + range(1, kHighestTrack) + "): ");
        break;
    case 'v':
        if (link_.metersShown()) {
            link_.hideMeters();
            ui_.message = "meters off (the module stops within 10 s)";
        } else {
            reportSend(link_.showMeters(meterIntervalMs_),
                       "MeterRequest: meters every " + std::to_string(meterIntervalMs_) + " ms");
        }
        break;
    case 'x':
        reportSend(link_.resetMeters(), "MeterReset");
        break;
    case 'h':
        link_.setSendHellos(!link_.sendsHellos());
        ui_.message = link_.sendsHellos() ? "hellos on" : "hellos off: the module drops this console after 10 s";
        break;
    case 'm':
        link_.setAcknowledgeMarkers(!link_.acknowledgesMarkers());
        ui_.message = link_.acknowledgesMarkers() ? "marker pages confirmed"
                                                  : "marker pages not confirmed: the module waits 5 s per page";
        break;
    case 'd':
        ui_.showTrace = !ui_.showTrace;
        break;
    default:
        if (key >= 0x20 && key < 0x7F)
            ui_.message = std::string("key '") + static_cast<char>(key) + "' does nothing; see the help lines";
        break;
    }
    return true;
}

void ConsoleUi::promptKey(int key) {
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
    const std::string text = ui_.input;
    if (trimmed(text).empty()) {
        cancelPrompt("cancelled (nothing given), nothing sent");
        return;
    }
    const std::string number = trimmed(text);
    const Ask ask = ask_;
    // An answer that is taken closes the prompt (or opens the next step's);
    // refuse() opens it again on the same answer.
    ui_.prompting = false;
    ask_ = Ask::None;
    int32_t value = 0;
    switch (ask) {
    case Ask::None:
        break;
    case Ask::MarkerNumber: {
        ask_ = Ask::MarkerNumber;
        if (!parseWhole(text, kMarkerNumberBase, kHighestMarker, &value)) {
            refuse("not a marker number " + range(kMarkerNumberBase, kHighestMarker) + ": " + number);
            break;
        }
        const auto& markers = link_.state().markers;
        const ConsoleMarker* marker = link_.state().findMarker(value - kMarkerNumberBase);
        if (marker == nullptr) {
            if (markers.empty()) {
                refuse("no marker " + number + ": the host has sent no markers");
                break;
            }
            int32_t lowest = markers.front().number;
            int32_t highest = lowest;
            for (const ConsoleMarker& m : markers) {
                lowest = std::min(lowest, m.number);
                highest = std::max(highest, m.number);
            }
            refuse("no marker " + number + " in the list of " + std::to_string(markers.size()) + " (markers " +
                   range(lowest + kMarkerNumberBase, highest + kMarkerNumberBase) + ")");
            break;
        }
        ask_ = Ask::None;
        reportSend(link_.locateToMarker(marker->number),
                   "LocateMarker for marker " + number + " " + quoted(marker->name));
        break;
    }
    case Ask::Time: {
        ask_ = Ask::Time;
        const TimeStyle style = link_.state().timeKnown ? timeStyleOf(link_.state().timeText) : TimeStyle::Unknown;
        const std::string time = trimmed(text);
        const std::string format = style == TimeStyle::Unknown ? "" : std::string(" (") + timeStyleHelp(style) + ")";
        if (time[0] == '-') {
            refuse("not a time from the start on" + format + ": " + time + " is before it");
            break;
        }
        if (!isTimeOfStyle(time, style)) {
            refuse("not a time as the host writes it (" + std::string(timeStyleHelp(style)) + "): " + time);
            break;
        }
        ask_ = Ask::None;
        reportSend(link_.locateToTime(time), "LocateTime " + time);
        break;
    }
    case Ask::MarkerName:
        reportSend(link_.addMarker(text), "AddMarker " + quoted(text));
        break;
    case Ask::TrackNumber: {
        if (!parseWhole(text, 1, kHighestTrack, &value)) {
            ask_ = Ask::TrackNumber;
            refuse("not a track number " + range(1, kHighestTrack) + ": " + number);
            break;
        }
        trackIndex_ = value - 1;
        const TrackEntry* known = link_.track(trackIndex_);
        startPrompt(Ask::TrackName, "Name of track " + std::to_string(value) + ": ",
                    known != nullptr ? known->name : "");
        break;
    }
    case Ask::TrackName: {
        trackName_ = text;
        const TrackEntry* known = link_.track(trackIndex_);
        startPrompt(Ask::TrackColour,
                    "Colour of track " + std::to_string(trackIndex_ + 1) + " (" + range(0, kHighestColour) + "): ",
                    std::to_string(known != nullptr ? known->colour : 0));
        break;
    }
    case Ask::TrackColour:
        if (!parseWhole(text, 0, kHighestColour, &value)) {
            // The track's number and name stay; only the colour is asked again.
            ask_ = Ask::TrackColour;
            refuse("not a colour " + range(0, kHighestColour) + ": " + number);
            break;
        }
        reportSend(link_.setTrack(trackIndex_, trackName_, value),
                   "TrackList: track " + std::to_string(trackIndex_ + 1) + " named " + quoted(trackName_) +
                       ", colour " + std::to_string(value));
        break;
    }
}

} // namespace Quillet::Console
