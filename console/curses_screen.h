// The interactive console on a terminal, drawn with ncurses.
#pragma once
#include <string>

#include "console/console_link.h"
#include "console/console_options.h"

namespace Quillet::Console {

// Whether the terminal named by TERM can show the screen; false with the
// reason (one line) when it cannot.
bool terminalCanShowScreen(std::string* why);

// Runs the screen until the user quits; returns the program's exit status:
// 0, kExitInterrupted after Ctrl-C, or 1 when the terminal cannot be used.
int runInteractive(ConsoleLink& link, const ConsoleOptions& options);

} // namespace Quillet::Console
