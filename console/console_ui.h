// What the interactive console does with the keys people press: taps and
// holds the controls, and asks (on the prompt line) for the marker, time,
// marker name or track to send. Independent of the terminal library, so the
// same code runs under test.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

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

// One key (or keys, "Up/Down") and what it does, as the help says it.
struct KeyHelp {
    const char* keys;
    const char* what;
};

inline constexpr size_t kTraceLinesKept = 200;
// How far Left and Right move the trace view sideways, in characters.
inline constexpr size_t kTraceSideStep = 20;

// What the screen shows besides the link's state.
struct UiState {
    bool unicode = true; // block characters for the meter bars
    size_t selectedMarker = 0;
    std::string message; // the status line: the last thing that happened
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
    // A paused view holds a copy of its lines as they were when it paused,
    // however many come in meanwhile; linesSincePause counts the lines it
    // would have shown since. traceTop is the first line shown while paused.
    bool tracePaused = false;
    std::deque<std::string> pausedTrace;
    size_t linesSincePause = 0;
    size_t traceTop = 0;
    size_t traceRows = 8;   // lines the view has room for
    size_t traceColumn = 0; // the first character of each line shown
    size_t screenColumns = 80;
    bool screenTooSmall = false;

    const std::deque<std::string>& visibleTrace() const {
        return tracePaused ? pausedTrace : hidePeriodic ? eventTraceLines : traceLines;
    }
};

class ConsoleUi {
public:
    ConsoleUi(ConsoleLink& link, int32_t meterIntervalMs);

    // Handles one key; false when the user asked to quit (q, or Ctrl-C:
    // then interrupted() is true). While the screen is too small to show
    // what the keys do, only quitting works.
    bool handleKey(int key);
    // Whether the user quit with Ctrl-C.
    bool interrupted() const { return interrupted_; }
    // The terminal's size; below 80x24 the screen shows only a notice.
    void setScreenSize(int columns, int rows);
    // Adds a trace line for the trace view (keeps the last kTraceLinesKept
    // of all lines and of those that are not periodic).
    void addTraceLine(const std::string& line, bool periodic = false);
    // Keeps the selection inside the marker list after it changed.
    void clampSelection();

    const UiState& state() const { return ui_; }
    UiState& state() { return ui_; }

    // The help of the screen's keys besides the controls', and of the trace
    // view's keys, in the order of the rows that act on them.
    static std::vector<KeyHelp> screenKeyHelp();
    static std::vector<KeyHelp> traceKeyHelp();

private:
    // The key rows and what each key does (console_ui.cpp).
    struct Keys;

    enum class Ask { None, MarkerNumber, Time, MarkerName, TrackNumber, TrackName, TrackColour };

    void startPrompt(Ask ask, const std::string& prompt, const std::string& preset = {});
    void promptKey(int key);
    void finishPrompt();
    // A finished prompt's answer: sends it, opens the next prompt, or
    // refuses it.
    void answerMarkerNumber(const std::string& text);
    void answerTime(const std::string& text);
    void answerTrackNumber(const std::string& text);
    void answerTrackName(const std::string& text);
    void answerTrackColour(const std::string& text);
    // Keeps the prompt open on the answer given, with why it was refused.
    void refuse(const std::string& why);
    void cancelPrompt(const std::string& why);
    void scrollTrace(long lines);
    void scrollTraceSideways(long characters);
    // Pauses or resumes the trace view, and says so on the status line.
    void setTracePaused(bool paused);
    // The status line after an action: "sent " + what, or why nothing was.
    void reportSend(bool sent, const std::string& what);
    void reportKey(bool sent, const std::string& done, const std::string& attempt);
    std::string notSent(const std::string& what) const;

    ConsoleLink& link_;
    int32_t meterIntervalMs_;
    UiState ui_;
    Ask ask_ = Ask::None;
    PromptLine line_;
    int32_t trackIndex_ = 0;
    std::string trackName_;
    bool interrupted_ = false;
};

} // namespace Quillet::Console
