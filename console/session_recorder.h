// Records a live session as a console script (--record): what the user
// did, as action steps with "wait" steps for the time between them, and
// what arrived after each action, as expectations the user may keep or
// delete. Replayed with --script, the session becomes a regression test.
//
//   expect linked within 10000
//   expect frame "PeerInfo 0 30 0 0" within 5000
//   expect markers 8 within 5000
//   wait 1200
//   tap Start 100
//   expect frame "LampOn 1 Start" within 5000
//   # arrived: RecordingTime "0:00:01"
//
// Frames that come all the time (hellos, time display, meters, current
// marker) and marker pages are summed up as state expectations (expect
// meters, expect current-marker, expect markers) at the end of each
// stretch; texts that change with time (the recording times) are written
// as comments.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "console/capture_file.h"
#include "console/console_link.h"

namespace Quillet::Console {

class SessionRecorder {
public:
    SessionRecorder() = default;
    ~SessionRecorder();
    SessionRecorder(const SessionRecorder&) = delete;
    SessionRecorder& operator=(const SessionRecorder&) = delete;

    // Creates the script file (FILE.part until finish); false with the
    // reason when it cannot be written.
    bool open(const std::string& path, std::string* error);
    // Starts recording the link's session.
    void attach(ConsoleLink& link);
    // Stops recording; the script.
    std::string stop();
    // Stops recording and puts the script into its file.
    bool finish(std::string* error);

private:
    void onAction(const ScriptStep& step);
    void onFrame(const uint8_t* frame, uint32_t length);
    // Writes the expectations of the stretch since the last action.
    void closeStretch();
    void add(const std::string& line);

    CaptureFile file_;
    ConsoleLink* link_ = nullptr;
    int observerId_ = 0;
    std::vector<std::string> lines_;
    // The stretch since the last action.
    uint64_t stretchStart_ = 0;
    uint64_t lastExpected_ = 0;         // when the last frame written as an expectation came
    std::vector<std::string> expected_; // expect frame lines, in order, without repeats
    std::vector<std::string> comments_;
    bool meters_ = false;
    bool markerList_ = false;
    bool currentMarker_ = false;
};

} // namespace Quillet::Console
