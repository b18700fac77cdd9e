// The interactive console on a terminal, drawn with ncurses.
#pragma once
#include "console/console_link.h"
#include "console/console_options.h"

namespace Quillet::Console {

// Runs the screen until the user quits; returns the program's exit status
// (0, or 1 when the terminal cannot be used).
int runInteractive(ConsoleLink& link, const ConsoleOptions& options);

} // namespace Quillet::Console
