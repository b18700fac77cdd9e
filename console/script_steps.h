// The table of console script steps: one row per step gives its form in a
// script, its line in --script-help and the manual page, and what running it
// does (an action's call on the link, an expectation's check). The parser,
// the runner, the help texts and the recorder's lines (formatScriptStep) all
// read this one table, so a new step is one StepKind and one row.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "console/console_script.h"

namespace Quillet::Console {

class ConsoleLink;

// What a step reaches while the script runner runs it.
class StepContext {
public:
    // The link the script plays on.
    virtual ConsoleLink& link() = 0;
    // Whether a frame whose trace line holds text came in since the last
    // action and was not yet taken by "expect frame"; consume takes it.
    virtual bool findFrame(const std::string& text, bool consume) = 0;
    // Prints one line of the script's output.
    virtual void print(const std::string& line) = 0;
    // Keeps the link going for ms; false with "interrupted" in *why when the
    // run was cancelled meanwhile.
    virtual bool wait(uint32_t ms, std::string* why) = 0;
    // Closes an action: every action starts a new window for "expect frame".
    // False with the reason in *why when the link did not send it (ok false).
    virtual bool sent(bool ok, std::string* why) = 0;

protected:
    ~StepContext() = default;
};

// What may follow a step's words: nothing, an optional "within MS" (the
// expectation's time-out), or a required "for MS".
enum class StepTail { None, Within, For };

// One step. Pattern words are literals and the slots
//   <control>          a control (number or name)
//   <N> <MS> <COLOUR>  a whole number 0..16383 (first into number, then number2)
//   [MS]               the same, optional (default: defaultNumber)
//   <MARKER>           a marker number as the host counts, 1..16384
//   <MARKER|none>      a marker number, or "none" (flag set)
//   <on|off>           flag
//   <TEXT> <NAME> <TIME>  one word or a quoted text
//   <byte>...          the rest of the line as hexadecimal bytes
struct StepRow {
    StepKind kind;
    const char* pattern;
    StepTail tail;
    int32_t defaultNumber;
    const char* help;
    // An action: does it on the link; false with the reason in *why. Null
    // for expectations.
    bool (*act)(StepContext& context, const ScriptStep& step, std::string* why);
    // An expectation: whether it holds now, with what is there in *seen.
    // Null for actions.
    bool (*holds)(StepContext& context, const ScriptStep& step, std::string* seen);
};

// Every step, in StepKind order (the order of --script-help).
std::span<const StepRow> stepRows();

// The row of a step kind.
const StepRow& stepRow(StepKind kind);

} // namespace Quillet::Console
