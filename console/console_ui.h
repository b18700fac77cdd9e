// What the interactive console does with the keys people press: taps and
// holds the controls, and asks (on the prompt line) for the marker, time,
// marker name or track to send. Independent of the terminal library, so the
// same code runs under test.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "console/console_link.h"

namespace Quillet::Console {

// Keys beyond the printable ones, as the terminal layer reports them.
enum UiKey : int {
    kKeyEnter = '\n',
    kKeyEscape = 27,
    kKeyBackspace = 127,
    kKeyUp = 0x1001,
    kKeyDown,
    kKeyPageUp,
    kKeyPageDown,
    kKeyHome,
    kKeyEnd,
};

inline constexpr size_t kTraceLinesKept = 200;

// What the screen shows besides the link's state.
struct UiState {
    bool unicode = true;      // block characters for the meter bars
    size_t selectedMarker = 0;
    std::string message;      // the last thing that happened, for the user
    bool prompting = false;
    std::string prompt;       // "Locate to time: "
    std::string input;        // what has been typed so far (UTF-8)
    bool showTrace = false;   // the trace instead of the marker list
    std::deque<std::string> traceLines;
};

class ConsoleUi {
public:
    ConsoleUi(ConsoleLink& link, int32_t meterIntervalMs);

    // Handles one key; false when the user asked to quit.
    bool handleKey(int key);
    // Adds a trace line for the trace view (keeps the last kTraceLinesKept).
    void addTraceLine(const std::string& line);
    // Keeps the selection inside the marker list after it changed.
    void clampSelection();

    const UiState& state() const { return ui_; }
    UiState& state() { return ui_; }

private:
    enum class Ask { None, MarkerNumber, Time, MarkerName, TrackNumber, TrackName, TrackColour };

    void startPrompt(Ask ask, const std::string& prompt, const std::string& preset = {});
    void promptKey(int key);
    void finishPrompt();
    void reportSend(bool sent, const std::string& what);

    ConsoleLink& link_;
    int32_t meterIntervalMs_;
    UiState ui_;
    Ask ask_ = Ask::None;
    int32_t trackIndex_ = 0;
    std::string trackName_;
};

} // namespace Quillet::Console
