// Console scripts: a sequence of console actions and expectations with
// time-outs, one per line.
//
//   # comment
//   expect linked within 5000
//   tap Record
//   expect lamp Record on within 1000
//   expect frame "RecordingTime"
//   locate-time "00:01:00:00"
//
// Words are separated by blanks; a text with blanks goes in double quotes
// (\" and \\ inside). Controls are written as number or name (see
// console_controls.h). Expectations wait at most their time-out (within MS;
// 2000 ms when not given). The whole grammar is the table of steps in
// script_steps.cpp; scriptHelp() prints it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/console_state.h"
#include "protocol/message_key.h"

namespace Quillet::Console {

enum class StepKind {
    // Actions
    Press,
    Release,
    Tap,
    LocateMarker,
    LocateTime,
    AddMarker,
    Track,
    MetersOn,
    MetersOff,
    MeterReset,
    Hellos,
    Acks,
    Send,
    Wait,
    Print,
    Drop,
    Mark,
    // Expectations
    ExpectLinked,
    ExpectConnected,
    ExpectDisconnected,
    ExpectLamp,
    ExpectFrame,
    ExpectNoFrame,
    ExpectTime,
    ExpectRecordingTime,
    ExpectRemainingTime,
    ExpectTotalTime,
    ExpectMarkers,
    ExpectMarker,
    ExpectCurrentMarker,
    ExpectMeters,
    ExpectChannels,
    // Not a step: how many kinds there are. A new kind goes before it, and
    // has its row in script_steps.cpp.
    Count,
};

inline constexpr size_t kStepKindCount = static_cast<size_t>(StepKind::Count);

inline constexpr uint32_t kDefaultExpectTimeoutMs = 2000;
inline constexpr int32_t kDefaultMeterIntervalMs = 100;
inline constexpr uint32_t kDefaultTapMs = 100;

struct ScriptStep {
    int line = 0;       // 1-based line in the script
    std::string source; // the line as written, without comment
    StepKind kind = StepKind::Wait;
    ControlIndex control = ControlIndex::Record;
    int32_t number = 0;  // marker number (from 1), track number (from 1), interval, count, milliseconds
    int32_t number2 = 0; // track colour
    bool flag = false;   // on/off; lamp on; current-marker none
    std::string text;
    std::vector<uint8_t> bytes;
    uint32_t timeoutMs = kDefaultExpectTimeoutMs;

    bool isExpectation() const { return kind >= StepKind::ExpectLinked; }
};

// Parses a whole script. False at the first line that is not a step, with
// "line N: what is wrong" in *error; steps then holds the lines before it.
bool parseScript(const std::string& text, std::vector<ScriptStep>* steps, std::string* error);

// Parses one line (comments and blank lines give true with *empty set).
bool parseScriptLine(const std::string& line, int lineNumber, ScriptStep* step, bool* empty, std::string* error);

// The grammar, one line per step, for --help and the README.
std::string scriptHelp();

// A text as a script writes it: one word as it is, anything else in double
// quotes with \" and \\.
std::string scriptText(const std::string& text);

// The line of an action step (the inverse of parseScriptLine for actions;
// expectations give "").
std::string formatScriptStep(const ScriptStep& step);

// The line of any step: an action as formatScriptStep writes it, an
// expectation with its time-out ("within MS", "for MS").
std::string formatStepLine(const ScriptStep& step);

} // namespace Quillet::Console
