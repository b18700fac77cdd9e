// The checks behind the interactive screen's colours and its terminal.
#include "console/terminal_check.h"

namespace Quillet::Console {

namespace {

// Judges only the values its caller passes in, to decide whether the screen may use colours and
// which single reason, if any, keeps it from being drawn.
constexpr const char* kOtherModes = "use --monitor for the trace or --script FILE";

} // namespace

bool coloursWanted(const char* noColour) { return noColour == nullptr || *noColour == '\0'; }

// The first check that fails gives the answer. TERM comes first because the later texts are built
// from term, which must not be null there.
std::string terminalProblem(const char* term, bool known, bool canMoveCursor) {
    if (term == nullptr || *term == '\0')
        return std::string("TERM is not set, so the screen cannot be drawn; ") + kOtherModes;
    const std::string name = std::string("the terminal \"") + term + "\"";
    if (!known)
        return name + " is unknown here (no terminfo entry); set TERM to a known one, or " + kOtherModes;
    if (!canMoveCursor)
        return name + " cannot move the cursor, so the screen cannot be drawn; " + kOtherModes;
    return {};
}

} // namespace Quillet::Console
