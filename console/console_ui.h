// What the interactive console does with the keys people press: taps and
// holds the controls, and asks (on the prompt line) for the marker, time,
// marker name or track to send. Independent of the terminal library, so the
// same code runs under test.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "console/console_link.h"
#include "console/prompt_line.h"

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
    kKeyLeft,
    kKeyRight,
    kKeyDelete,
};

inline constexpr size_t kTraceLinesKept = 200;

// What the screen shows besides the link's state.
struct UiState {
    bool unicode = true; // block characters for the meter bars
    size_t selectedMarker = 0;
    std::string message; // the last thing that happened, for the user
    bool prompting = false;
    std::string prompt;         // "Locate to time: "
    std::string input;          // what has been typed so far (UTF-8)
    size_t inputCursor = 0;     // byte offset of the cursor in input
    bool inputSelected = false; // input is the pre-filled value, replaced by typing
    bool showTrace = false;     // the trace instead of the marker list
    // The trace view: every line, and the lines of frames that do not come
    // all the time (the view shows these while hidePeriodic is set).
    std::deque<std::string> traceLines;
    std::deque<std::string> eventTraceLines;
    bool hidePeriodic = true;
    // A paused view stays on the lines from traceTop on while new lines
    // come in; otherwise it follows the newest.
    bool tracePaused = false;
    size_t traceTop = 0;
    size_t traceRows = 9; // lines the view has room for
    bool screenTooSmall = false;

    const std::deque<std::string>& visibleTrace() const { return hidePeriodic ? eventTraceLines : traceLines; }
};

class ConsoleUi {
public:
    ConsoleUi(ConsoleLink& link, int32_t meterIntervalMs);

    // Handles one key; false when the user asked to quit. While the screen
    // is too small to show what the keys do, only quitting works.
    bool handleKey(int key);
    // The terminal's size; below 80x24 the screen shows only a notice.
    void setScreenSize(int columns, int rows);
    // Adds a trace line for the trace view (keeps the last kTraceLinesKept
    // of all lines and of those that are not periodic).
    void addTraceLine(const std::string& line, bool periodic = false);
    // Keeps the selection inside the marker list after it changed.
    void clampSelection();

    const UiState& state() const { return ui_; }
    UiState& state() { return ui_; }

private:
    enum class Ask { None, MarkerNumber, Time, MarkerName, TrackNumber, TrackName, TrackColour };

    void startPrompt(Ask ask, const std::string& prompt, const std::string& preset = {});
    void promptKey(int key);
    void finishPrompt();
    bool traceKey(int key);
    void scrollTrace(long lines);
    void reportSend(bool sent, const std::string& what);

    ConsoleLink& link_;
    int32_t meterIntervalMs_;
    UiState ui_;
    Ask ask_ = Ask::None;
    PromptLine line_;
    int32_t trackIndex_ = 0;
    std::string trackName_;
};

} // namespace Quillet::Console
