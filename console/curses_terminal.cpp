// Asks the terminal database what the terminal named by TERM can do. Kept
// apart from the screen's code: term.h defines macros (lines, columns, ...)
// that would clash with its names.
#include <curses.h>
#include <term.h>

#include <cstdio>
#include <cstdlib>

#include "console/curses_screen.h"
#include "console/terminal_check.h"

namespace Quillet::Console {

bool terminalCanShowScreen(std::string* why) {
    const char* term = std::getenv("TERM");
    int error = 0;
    const bool known = term != nullptr && *term != '\0' && setupterm(term, fileno(stdout), &error) == OK;
    bool canMoveCursor = false;
    if (known) {
        const char* cup = tigetstr(const_cast<char*>("cup"));
        canMoveCursor = cup != nullptr && cup != reinterpret_cast<const char*>(-1);
        del_curterm(cur_term);
    }
    *why = terminalProblem(term, known, canMoveCursor);
    return why->empty();
}

} // namespace Quillet::Console
