// What decides how the interactive screen is drawn, or whether it can be:
// the NO_COLOR convention and what the terminal named by TERM can do.
#pragma once
#include <string>

namespace Quillet::Console {

// Whether the screen uses colours: not when NO_COLOR holds any text that is
// not empty (no-color.org); noColour is its value, null when unset.
bool coloursWanted(const char* noColour);

// Why the screen cannot be drawn on the terminal named term (null when TERM
// is unset), or "" when it can: known tells whether the terminal database
// has an entry for it, canMoveCursor whether that entry can address the
// cursor. The text names the modes that need no screen.
std::string terminalProblem(const char* term, bool known, bool canMoveCursor);

} // namespace Quillet::Console
