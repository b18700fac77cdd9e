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

bool parseWhole(const std::string& text, int32_t low, int32_t high, int32_t* value) {
    if (text.empty() || text.size() > 6)
        return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    *value = static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
    return *value >= low && *value <= high;
}

} // namespace

ConsoleUi::ConsoleUi(ConsoleLink& link, int32_t meterIntervalMs) : link_(link), meterIntervalMs_(meterIntervalMs) {}

void ConsoleUi::addTraceLine(const std::string& line, bool periodic) {
    auto keep = [this](std::deque<std::string>& lines, const std::string& text) {
        lines.push_back(text);
        if (lines.size() <= kTraceLinesKept)
            return;
        lines.pop_front();
        // A paused view stays on its lines as older ones go.
        if (ui_.tracePaused && &lines == &ui_.visibleTrace() && ui_.traceTop > 0)
            --ui_.traceTop;
    };
    keep(ui_.traceLines, line);
    if (!periodic)
        keep(ui_.eventTraceLines, line);
}

void ConsoleUi::setScreenSize(int columns, int rows) {
    ui_.screenTooSmall = columns < kMinScreenWidth || rows < kMinScreenHeight;
    if (!ui_.screenTooSmall)
        ui_.traceRows = static_cast<size_t>(rows - 15);
}

void ConsoleUi::scrollTrace(long lines) {
    const size_t count = ui_.visibleTrace().size();
    const size_t last = count > ui_.traceRows ? count - ui_.traceRows : 0;
    if (!ui_.tracePaused) {
        ui_.tracePaused = true;
        ui_.traceTop = last;
    }
    const long top = static_cast<long>(ui_.traceTop) + lines;
    ui_.traceTop = top < 0 ? 0 : std::min(static_cast<size_t>(top), last);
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
        ui_.tracePaused = false;
        return true;
    case ' ':
        if (ui_.tracePaused)
            ui_.tracePaused = false;
        else
            scrollTrace(0);
        ui_.message = ui_.tracePaused ? "trace paused (space: go on)" : "trace follows the newest lines";
        return true;
    case 'i':
        ui_.hidePeriodic = !ui_.hidePeriodic;
        ui_.tracePaused = false;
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

void ConsoleUi::reportSend(bool sent, const std::string& what) {
    ui_.message = sent ? what : "not sent (" + link_.statusText() + "): " + what;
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

bool ConsoleUi::handleKey(int key) {
    if (key == kCtrlC)
        return false;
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
            reportSend(link_.tapKey(control), "tapped " + name);
        } else if (link_.isHeld(control)) {
            reportSend(link_.releaseKey(control), "released " + name);
        } else {
            reportSend(link_.pressKey(control), "holding " + name + " (same key again releases)");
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
            reportSend(link_.locateToMarker(m.number),
                       "locate to marker " + std::to_string(m.number + kMarkerNumberBase) + " " + m.name);
        }
        break;
    case 'g':
        startPrompt(Ask::MarkerNumber, "Locate to marker number: ");
        break;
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
        startPrompt(Ask::TrackNumber, "Track number (1..128): ");
        break;
    case 'v':
        if (link_.metersShown()) {
            link_.hideMeters();
            ui_.message = "meters off (the module stops within 10 s)";
        } else {
            reportSend(link_.showMeters(meterIntervalMs_),
                       "meters on, every " + std::to_string(meterIntervalMs_) + " ms");
        }
        break;
    case 'x':
        reportSend(link_.resetMeters(), "meter reset");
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
        ui_.prompting = false;
        ask_ = Ask::None;
        ui_.message = "cancelled";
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
    const Ask ask = ask_;
    ui_.prompting = false;
    ask_ = Ask::None;
    int32_t value = 0;
    switch (ask) {
    case Ask::None:
        break;
    case Ask::MarkerNumber: {
        if (!parseWhole(text, kMarkerNumberBase, 0x3FFF + kMarkerNumberBase, &value)) {
            ui_.message = "not a marker number: " + text;
            break;
        }
        const ConsoleMarker* marker = link_.state().findMarker(value - kMarkerNumberBase);
        if (marker == nullptr) {
            ui_.message = link_.state().markers.empty() ? "no marker " + text + ": the host has sent no markers"
                                                        : "no marker " + text + " in the list of " +
                                                              std::to_string(link_.state().markers.size()) +
                                                              " (Enter on the list locates to the selected one)";
            break;
        }
        reportSend(link_.locateToMarker(marker->number), "locate to marker " + text + " " + marker->name);
        break;
    }
    case Ask::Time: {
        if (text.empty()) {
            ui_.message = "no time given";
            break;
        }
        const TimeStyle style = link_.state().timeKnown ? timeStyleOf(link_.state().timeText) : TimeStyle::Unknown;
        if (!isTimeOfStyle(text, style)) {
            ui_.message = "not a time as the host writes it (" + std::string(timeStyleHelp(style)) + "): " + text;
            break;
        }
        reportSend(link_.locateToTime(text), "locate to time " + text);
        break;
    }
    case Ask::MarkerName:
        if (text.empty()) {
            ui_.message = "a marker needs a name";
            break;
        }
        reportSend(link_.addMarker(text), "add marker " + text);
        break;
    case Ask::TrackNumber: {
        if (!parseWhole(text, 1, 128, &value)) {
            ui_.message = "not a track number 1..128: " + text;
            break;
        }
        trackIndex_ = value - 1;
        const TrackEntry* known = link_.track(trackIndex_);
        startPrompt(Ask::TrackName, "Name of track " + text + ": ", known != nullptr ? known->name : "");
        break;
    }
    case Ask::TrackName:
        if (text.empty()) {
            ui_.message = "a track needs a name (the host takes the name with the colour)";
            break;
        }
        trackName_ = text;
        {
            const TrackEntry* known = link_.track(trackIndex_);
            startPrompt(Ask::TrackColour, "Colour of track " + std::to_string(trackIndex_ + 1) + " (0..7): ",
                        std::to_string(known != nullptr ? known->colour : 0));
        }
        break;
    case Ask::TrackColour:
        if (!parseWhole(text, 0, 7, &value)) {
            ui_.message = "not a colour 0..7: " + text;
            break;
        }
        reportSend(link_.setTrack(trackIndex_, trackName_, value),
                   "track " + std::to_string(trackIndex_ + 1) + " named " + trackName_ + ", colour " + text);
        break;
    }
}

} // namespace Quillet::Console
