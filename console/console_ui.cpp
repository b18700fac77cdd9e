#include "console/console_ui.h"

#include <cctype>
#include <cstdlib>

#include "console/console_controls.h"
#include "console/text_utf8.h"

namespace Quillet::Console {

namespace {

constexpr int kCtrlC = 3;
constexpr int kCtrlH = 8;
constexpr size_t kPageRows = 8;

bool parseWhole(const std::string& text, int32_t low, int32_t high, int32_t* value)
{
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

ConsoleUi::ConsoleUi(ConsoleLink& link, int32_t meterIntervalMs) : link_(link), meterIntervalMs_(meterIntervalMs)
{
}

void ConsoleUi::addTraceLine(const std::string& line)
{
    ui_.traceLines.push_back(line);
    while (ui_.traceLines.size() > kTraceLinesKept)
        ui_.traceLines.pop_front();
}

void ConsoleUi::clampSelection()
{
    const size_t count = link_.state().markers.size();
    if (count == 0)
        ui_.selectedMarker = 0;
    else if (ui_.selectedMarker >= count)
        ui_.selectedMarker = count - 1;
}

void ConsoleUi::reportSend(bool sent, const std::string& what)
{
    ui_.message = sent ? what : "not sent (" + link_.statusText() + "): " + what;
}

void ConsoleUi::startPrompt(Ask ask, const std::string& prompt, const std::string& preset)
{
    ask_ = ask;
    ui_.prompting = true;
    ui_.prompt = prompt;
    ui_.input = preset;
}

bool ConsoleUi::handleKey(int key)
{
    if (key == kCtrlC)
        return false;
    if (ui_.prompting) {
        promptKey(key);
        return true;
    }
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
            reportSend(link_.locateToMarker(m.number), "locate to marker " + std::to_string(m.number) + " " + m.name);
        }
        break;
    case 'g':
        startPrompt(Ask::MarkerNumber, "Locate to marker number: ");
        break;
    case 't':
        startPrompt(Ask::Time, "Locate to time: ", link_.state().timeText);
        break;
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

void ConsoleUi::promptKey(int key)
{
    if (key == kKeyEscape) {
        ui_.prompting = false;
        ask_ = Ask::None;
        ui_.message = "cancelled";
    } else if (key == kKeyEnter || key == '\r') {
        finishPrompt();
    } else if (key == kKeyBackspace || key == kCtrlH) {
        // Remove one whole UTF-8 character.
        while (!ui_.input.empty()) {
            const auto last = static_cast<uint8_t>(ui_.input.back());
            ui_.input.pop_back();
            if ((last & 0xC0) != 0x80)
                break;
        }
    } else if (key >= 0x20 && key < 0x100 && key != 0x7F) {
        // Terminals deliver UTF-8 one byte at a time.
        if (displayWidth(ui_.input) < 127)
            ui_.input += static_cast<char>(key);
    }
}

void ConsoleUi::finishPrompt()
{
    const std::string text = ui_.input;
    const Ask ask = ask_;
    ui_.prompting = false;
    ask_ = Ask::None;
    int32_t value = 0;
    switch (ask) {
    case Ask::None:
        break;
    case Ask::MarkerNumber:
        if (!parseWhole(text, 0, 0x3FFF, &value)) {
            ui_.message = "not a marker number: " + text;
            break;
        }
        reportSend(link_.locateToMarker(value), "locate to marker " + text);
        break;
    case Ask::Time:
        if (text.empty()) {
            ui_.message = "no time given";
            break;
        }
        reportSend(link_.locateToTime(text), "locate to time " + text);
        break;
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
