// The interactive console's ncurses loop: pumps the link, draws the screen
// layout in colour when the terminal has it, and hands keys to ConsoleUi.
#include "console/curses_screen.h"

#include <curses.h>

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console_ui.h"
#include "console/screen_layout.h"
#include "console/stop_signal.h"
#include "console/terminal_check.h"
#include "console/trace_format.h"
#include "platform/threads.h"
#include "protocol/byte_span.h"
#include "protocol/frame_format.h"
#include "protocol/message_catalogue.h"

namespace Quillet::Console {

namespace {

// Runs the interactive screen on one thread: each pass of the loop pumps the link, reads the
// waiting keys into ConsoleUi, then draws if something is due. ConsoleUi holds what the screen
// shows, renderScreen lays it out in a ScreenBuffer, and draw copies that buffer to curses with
// attributeOf choosing the look. Trace lines arrive by another path, through a link observer that
// is called while the ConsoleUi is alive and is removed before it goes. Locale, terminal modes and
// colours must be set up in that order before the first draw.
constexpr uint32_t kPumpMs = 15;
// The longest the screen goes without a redraw when no key comes. If passes take 15 ms each, those
// at 15, 30 and 45 ms draw nothing and the one at 60 ms does.
constexpr uint64_t kRedrawMs = 50;

// Numbering starts at 1 because curses keeps pair 0 for the terminal's default colours.
enum ColourPair : short { kPairGood = 1, kPairBad, kPairLamp, kPairMeter, kPairHot, kPairHeld, kPairCurrent };

// Tells from the locale's name whether block characters can be shown: "en_GB.UTF-8" is lowered to
// "en_gb.utf-8" and matches, "C" does not. The answer is right only after setlocale(LC_ALL, "")
// has taken up the user's locale.
bool localeIsUtf8() {
    const char* name = std::setlocale(LC_CTYPE, nullptr);
    std::string lower = name == nullptr ? "" : name;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

attr_t attributeOf(CellStyle style, bool colour) {
    // Without colour a pair adds nothing, so StatusGood and StatusBad both come out as plain bold.
    auto pair = [&](short p) { return colour ? static_cast<attr_t>(COLOR_PAIR(p)) : static_cast<attr_t>(0); };
    // clang-format off
    switch (style) {
    case CellStyle::Normal: return A_NORMAL;
    case CellStyle::Dim: return A_DIM;
    case CellStyle::Heading: return A_BOLD;
    case CellStyle::StatusGood: return A_BOLD | pair(kPairGood);
    case CellStyle::StatusBad: return A_BOLD | pair(kPairBad);
    // A lit lamp falls back to reverse video, since bold alone would set it apart too little from
    // an unlit one.
    case CellStyle::LampOn: return A_BOLD | (colour ? pair(kPairLamp) : A_REVERSE);
    case CellStyle::LampOff: return A_NORMAL;
    case CellStyle::Held: return A_BOLD | pair(kPairHeld);
    case CellStyle::Meter: return pair(kPairMeter);
    case CellStyle::MeterHot: return A_BOLD | pair(kPairHot);
    case CellStyle::Selected: return A_REVERSE;
    case CellStyle::Current: return A_BOLD | pair(kPairCurrent);
    case CellStyle::Prompt: return A_BOLD;
    }
    // clang-format on
    return A_NORMAL;
}

int mapKey(int key) {
    // clang-format off
    switch (key) {
    case KEY_UP: return kKeyUp;
    case KEY_DOWN: return kKeyDown;
    case KEY_PPAGE: return kKeyPageUp;
    case KEY_NPAGE: return kKeyPageDown;
    case KEY_HOME: return kKeyHome;
    case KEY_END: return kKeyEnd;
    case KEY_ENTER: return kKeyEnter;
    case KEY_BACKSPACE: return kKeyBackspace;
    case KEY_LEFT: return kKeyLeft;
    case KEY_RIGHT: return kKeyRight;
    case KEY_DC: return kKeyDelete;
    // Typed characters and control codes such as Escape (27) already have the values ConsoleUi
    // expects.
    default: return key;
    }
    // clang-format on
}

void draw(const ConsoleLink& link, const UiState& ui, bool colour) {
    int rows = 0;
    int columns = 0;
    getmaxyx(stdscr, rows, columns);
    ScreenBuffer screen(columns, rows);
    renderScreen(link, ui, screen);
    // erase, unlike clear, does not force a full repaint, so refresh sends just the cells that
    // changed and the screen does not flicker.
    erase();
    for (int r = 0; r < rows; ++r) {
        // Runs of one style go out together.
        int c = 0;
        while (c < columns) {
            const CellStyle style = screen.cell(r, c).style;
            // Ten Dim cells followed by seventy Normal ones become two writes, at columns 0 and
            // 10.
            std::string run;
            const int start = c;
            while (c < columns && screen.cell(r, c).style == style)
                run += screen.cell(r, c++).glyph;
            // The bottom-right cell cannot be written without scrolling.
            if (r == rows - 1 && c == columns && !run.empty())
                run.erase(run.size() - 1);
            attrset(attributeOf(style, colour));
            mvaddstr(r, start, run.c_str());
        }
    }
    attrset(A_NORMAL);
    // A negative row means the layout wants no cursor.
    if (screen.cursorRow >= 0) {
        curs_set(1);
        move(screen.cursorRow, screen.cursorColumn);
    } else {
        curs_set(0);
    }
    refresh();
}

bool isPeriodicFrame(const LinkEvent& event) {
    // The frame is checked before frameKey, which gets no length and so cannot check it itself.
    if (event.kind == LinkEventKind::Note || checkFrame(byteSpan(event.frame, event.length)) != FrameFault::None)
        return false;
    const KeyEntry* entry = findKey(frameKey(event.frame));
    // A frame missing from the catalogue counts as not periodic, so it stays in view when periodic
    // ones are hidden.
    return entry != nullptr && TraceFilter::isPeriodic(entry->message);
}

} // namespace

int runInteractive(ConsoleLink& link, const ConsoleOptions& options) {
    std::setlocale(LC_ALL, "");
    // newterm, unlike initscr, answers a terminal it cannot use instead of
    // ending the program.
    SCREEN* terminal = newterm(nullptr, stdout, stdin);
    if (terminal == nullptr) {
        std::fputs("kx-console: cannot use this terminal for the screen; use --monitor or --script FILE\n", stderr);
        return 1;
    }
    // In raw mode Ctrl-C arrives as a key for handleKey instead of raising SIGINT.
    raw();
    noecho();
    keypad(stdscr, TRUE);
    // getch returns ERR at once when no key waits; a blocking read would hold up the link.
    nodelay(stdscr, TRUE);
    // After Escape, curses waits this many milliseconds to see whether a function key's sequence
    // follows.
    set_escdelay(25);
    const bool colour = has_colors() && coloursWanted(std::getenv("NO_COLOR"));
    if (colour) {
        start_color();
        // Allows -1 below, the terminal's own background.
        use_default_colors();
        init_pair(kPairGood, COLOR_GREEN, -1);
        init_pair(kPairBad, COLOR_RED, -1);
        init_pair(kPairLamp, COLOR_BLACK, COLOR_YELLOW);
        init_pair(kPairMeter, COLOR_GREEN, -1);
        init_pair(kPairHot, COLOR_RED, -1);
        init_pair(kPairHeld, COLOR_CYAN, -1);
        init_pair(kPairCurrent, COLOR_YELLOW, -1);
    }

    ConsoleUi ui(link, options.meterIntervalMs);
    ui.state().unicode = !options.ascii && localeIsUtf8();
    ui.state().showTrace = options.trace;
    // A filter of one's own decides alone what the trace view shows.
    ui.state().hidePeriodic = !options.traceFilterGiven;
    const int observer = link.addObserver([&ui, &link, &options](const LinkEvent& event) {
        if (event.kind != LinkEventKind::Note && !options.traceFilter.shows(event.frame, event.length))
            return;
        ui.addTraceLine(traceLine(event, link.startedAt(), options.traceShow), isPeriodicFrame(event));
    });
    // Started after the observer is added, so the trace includes the first events.
    link.start();

    bool running = true;
    uint64_t lastDraw = 0;
    while (running && !stopSignalled()) {
        link.pump(kPumpMs);
        int rows = 0;
        int columns = 0;
        getmaxyx(stdscr, rows, columns);
        ui.setScreenSize(columns, rows);
        bool changed = false;
        for (int key = getch(); key != ERR && running; key = getch()) {
            if (key == KEY_RESIZE) {
                changed = true;
                continue;
            }
            running = ui.handleKey(mapKey(key));
            changed = true;
        }
        // Pumping may have shortened the marker list, so the selection is brought back into range
        // before drawing.
        ui.clampSelection();
        const uint64_t now = platform::monotonicMs();
        if (running && (changed || now - lastDraw >= kRedrawMs)) {
            draw(link, ui.state(), colour);
            lastDraw = now;
        }
    }
    // The observer refers to the local ui, and the link outlives this function.
    link.removeObserver(observer);
    endwin();
    delscreen(terminal);
    // Ctrl-C typed here is a key; a SIGINT sent from elsewhere is seen through interruptSignalled.
    return ui.interrupted() || interruptSignalled() ? kExitInterrupted : 0;
}

} // namespace Quillet::Console
