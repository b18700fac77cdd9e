// Fills the console's screen grid: connection state, controls and lamps,
// meters, marker list, trace and prompt.
#include "console/screen_layout.h"

#include <algorithm>

#include "console/console_controls.h"
#include "console/text_utf8.h"

namespace Quillet::Console {

namespace {

constexpr int kControlsRow = 2; // three rows of controls
constexpr int kControlsRight = kMinScreenWidth - 1;
constexpr int kMeterHeadingRow = 5;
constexpr int kMeterTop = 6;
constexpr int kMeterRows = 5;
constexpr int kChannelNumberRow = kMeterTop + kMeterRows;
constexpr int kMeterColumn = 4;   // channel 1's column
constexpr int kStereoColumn = 71; // left side; the right side two further
constexpr int kLevelMax = 127;

// Indexed by how many eighths of the cell are filled, from blank to full block.
const char* const kBlocks[9] = {" ", "\u2581", "\u2582", "\u2583", "\u2584", "\u2585", "\u2586", "\u2587", "\u2588"};

const char* const kHelpControls = "Tap r p s c f w a , . z e l o  Hold/release R P S C F W A < > Z E L O  d trace";
const char* const kHelpActions = "Enter/g marker  t time  n new marker  k track  v meters  x reset  q quit";
const char* const kHelpTrace = "space pause  arrows PgUp PgDn Home End scroll  i periodic  d markers  q quit";
const char* const kHelpPrompt = "Enter: send  Esc: cancel  Left/Right/Home/End  Ctrl-U: clear  Ctrl-W: word";

// The result fills exactly the given width, longer text being clipped, so that what follows keeps
// its column.
std::string padRight(const std::string& text, size_t width) {
    const size_t w = displayWidth(text);
    return w >= width ? clipToWidth(text, width) : text + std::string(width - w, ' ');
}

// Unlike padRight, this leaves longer text whole, so a number never loses digits.
std::string padLeft(const std::string& text, size_t width) {
    const size_t w = displayWidth(text);
    return w >= width ? text : std::string(width - w, ' ') + text;
}

// GCC 12 at -O3 sees an overlapping copy of an impossible size in
// std::string's insert at position 0 (behind " " + text); only this function
// is spared the warning.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
void drawStatus(const ConsoleLink& link, ScreenBuffer& screen) {
    const bool good = link.linkState() == LinkState::Linked;
    int col = screen.put(0, 0, " KX console ", CellStyle::Heading);
    col = screen.put(0, col, " " + link.statusText() + " ", good ? CellStyle::StatusGood : CellStyle::StatusBad);
    const std::string flags = std::string("hello ") + (link.sendsHellos() ? "on" : "OFF") + "  ack " +
                              (link.acknowledgesMarkers() ? "on" : "OFF") + " (h m)";
    // Right-aligned with one free column at the edge. Counting bytes works because this text is
    // plain ASCII.
    const int flagsColumn = screen.width() - static_cast<int>(flags.size()) - 1;
    // The flags are left out when a long status text would run into them.
    if (flagsColumn > col + 1)
        screen.put(0, flagsColumn, flags, CellStyle::Dim);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

void drawTimes(const ConsoleState& s, ScreenBuffer& screen) {
    int col = screen.put(1, 1, "Time ", CellStyle::Dim);
    col = screen.put(1, col, padRight(s.timeKnown ? s.timeText : "--", 16), CellStyle::Heading);
    // Pointers into s, used within this call, spare copying the strings.
    const struct {
        const char* label;
        const std::string* text;
    } times[] = {{" Rec ", &s.recordingTime}, {" Total ", &s.recordingTimeTotal}, {" Left ", &s.remainingRecordTime}};
    for (const auto& t : times) {
        col = screen.put(1, col, t.label, CellStyle::Dim);
        // The fixed widths keep the labels in place as the times change: the four fields start at
        // columns 6, 27, 46 and 64, and the last ends before column 76.
        col = screen.put(1, col, padRight(t.text->empty() ? "--" : *t.text, 12));
    }
}

// The lamp's glyph: "?" while its state is not known.
const char* lampGlyph(bool known, bool on, bool unicode) {
    // An unknown lamp must not look like one that is off.
    if (!known)
        return "?";
    if (unicode)
        return on ? "\u25CF" : "\u25CB";
    return on ? "*" : ".";
}

// One control at row and col: its tap key, "^" while it is held, its lamp
// and its name.
void drawControl(ScreenBuffer& screen, int row, int col, char tapKey, const std::string& name, bool known, bool on,
                 bool held, bool unicode) {
    screen.put(row, col, std::string(1, tapKey), held ? CellStyle::Held : CellStyle::Dim);
    screen.put(row, col + 1, held ? "^" : " ", held ? CellStyle::Held : CellStyle::Normal);
    // drawControls passes on as false while the lamp is unknown, so the name is then drawn as for
    // an unlit lamp.
    const CellStyle style = on ? CellStyle::LampOn : CellStyle::LampOff;
    screen.put(row, col + 2, lampGlyph(known, on, unicode), known ? style : CellStyle::Dim);
    screen.put(row, col + 4, name, style);
}

// Each control as key, lamp and name, side by side, the lamp just before
// its own name; they flow over three rows in control order.
void drawControls(const ConsoleLink& link, const ConsoleState& s, const UiState& ui, ScreenBuffer& screen) {
    int row = kControlsRow;
    int col = 1;
    for (int i = 0; i < kControlCount; ++i) {
        const ControlKey& key = kControlKeys[i];
        const std::string name = controlName(key.control);
        // Four cells for key, hold mark, lamp and a gap, then the name. A six-letter name at
        // column 1 takes 10 cells, and the next control starts at column 13.
        const int width = 4 + static_cast<int>(name.size());
        // A control that would pass the right limit moves to the next row. The test on col keeps
        // an overlong name from leaving an empty row behind.
        if (col > 1 && col + width > kControlsRight) {
            ++row;
            col = 1;
        }
        // Lamps are looked up by position in kControlKeys, so both must keep the same order.
        const bool known = s.lampKnown[static_cast<size_t>(i)];
        const bool on = known && s.lamps[static_cast<size_t>(i)];
        drawControl(screen, row, col, key.tapKey, name, known, on, link.isHeld(key.control), ui.unicode);
        col += width + 2;
    }
}

std::string barGlyph(int fill, bool unicode) {
    // The clamp is needed because drawBar passes more than 8 for cells below the top of the bar.
    if (unicode)
        return kBlocks[std::clamp(fill, 0, 8)];
    // Plain ASCII has three steps: "." for 1 to 3 eighths, "+" for 4 to 7 and "#" for a full cell.
    return fill >= 8 ? "#" : fill >= 4 ? "+" : fill > 0 ? "." : " ";
}

// One bar of kMeterRows cells; the second level shows as a mark above it.
void drawBar(ScreenBuffer& screen, int column, int level, int second, bool unicode) {
    const int top = kMeterTop;
    // The height in eighths of a cell, 40 for the full bar. Level 64 gives 20: two full cells and
    // a half one. Levels 1 to 3 round down to nothing.
    const int eighths = std::clamp(level, 0, kLevelMax) * kMeterRows * 8 / kLevelMax;
    // Dividing by kLevelMax + 1 maps 0 to 127 onto five equal steps, counted from the bottom:
    // level 100 gives step 3, which is row 1 from the top.
    const int secondRow =
        kMeterRows - 1 - std::min(kMeterRows - 1, std::clamp(second, 0, kLevelMax) * kMeterRows / (kLevelMax + 1));
    for (int r = 0; r < kMeterRows; ++r) {
        // The eighths left for this row once the rows below it are full; zero or less means the
        // bar ends further down. With 20 eighths the rows from the bottom up get 20, 12, 4, -4 and
        // -12.
        const int fill = eighths - (kMeterRows - 1 - r) * 8;
        if (fill > 0) {
            // The top row, drawn as hot, is first reached at 33 eighths, which is level 105.
            screen.putGlyph(top + r, column, barGlyph(fill, unicode), r == 0 ? CellStyle::MeterHot : CellStyle::Meter);
        } else if (second > level && r == secondRow) {
            // The mark goes into an empty cell, so a second level within the bar's own top cell
            // stays hidden behind the bar.
            screen.putGlyph(top + r, column, "-", CellStyle::Dim);
        }
    }
}

void drawMeters(const ConsoleLink& link, const ConsoleState& s, const UiState& ui, ScreenBuffer& screen) {
    std::string heading = link.metersShown()
                              ? "Meters every " + std::to_string(link.meterInterval()) + " ms (v: off, x: reset)"
                              : "Meters off (v: on)";
    // A negative count means there is no number to show, whereas 0 is shown.
    if (s.channelCount >= 0)
        heading += "   channels " + std::to_string(s.channelCount);
    if (s.meterFrames > 0)
        heading += "   frames " + std::to_string(s.meterFrames);
    screen.put(kMeterHeadingRow, 1, heading, CellStyle::Dim);
    for (int i = 0; i < kMeterChannels; ++i)
        drawBar(screen, kMeterColumn + i, s.levels[static_cast<size_t>(i)], s.secondLevels[static_cast<size_t>(i)],
                ui.unicode);
    // The sides stand two columns apart to match the "L R" label below them.
    for (int side = 0; side < kStereoSides; ++side)
        drawBar(screen, kStereoColumn + 2 * side, s.stereoLevels[static_cast<size_t>(side)],
                s.stereoSecondLevels[static_cast<size_t>(side)], ui.unicode);
    // Every eighth channel from the first gets its number: 1, 9, 17 and so on, which leaves room
    // for the digits.
    for (int i = 0; i < kMeterChannels; i += 8)
        screen.put(kChannelNumberRow, kMeterColumn + i, std::to_string(i + 1), CellStyle::Dim);
    screen.put(kChannelNumberRow, kStereoColumn, "L R", CellStyle::Dim);
    screen.put(kChannelNumberRow - 1, 0, "ch", CellStyle::Dim);
    screen.put(kChannelNumberRow - 1, kStereoColumn - 3, "st", CellStyle::Dim);
}

// "1–8 of 20": the rows shown and how many there are.
std::string rowsShown(size_t first, size_t shown, size_t count, bool unicode) {
    // Without this case an empty list would read "1-0 of 0".
    if (shown == 0)
        return "0 of " + std::to_string(count);
    // first counts from 0 but is shown from 1: first 12 with 8 shown of 20 reads 13 to 20.
    return std::to_string(first + 1) + (unicode ? "\u2013" : "-") + std::to_string(first + shown) + " of " +
           std::to_string(count);
}

void drawMarkers(const ConsoleState& s, const UiState& ui, ScreenBuffer& screen, int firstRow, int rows) {
    const size_t count = s.markers.size();
    const size_t visible = static_cast<size_t>(rows);
    // The selection may point past the end of the list, so it is limited here for drawing; ui
    // itself is not changed.
    const size_t selected = count == 0 ? 0 : std::min(ui.selectedMarker, count - 1);
    // Keeps the selected marker near the middle. With 8 rows and 20 markers, selecting index 10
    // puts index 6 at the top.
    size_t top = selected > visible / 2 ? selected - visible / 2 : 0;
    // Near the end the window is pulled back to stay full: index 18 would start at 14, and 14 + 8
    // passes 20, so it starts at 12. A list shorter than the window starts at 0.
    if (top + visible > count)
        top = count > visible ? count - visible : 0;
    // top never exceeds count here, so the unsigned difference cannot wrap.
    const size_t shown = std::min(visible, count - top);

    std::string heading;
    // An empty list that did arrive takes the other branch and reads "0 of 0".
    if (s.markerLists == 0 && s.markers.empty()) {
        heading = "Markers: none received yet";
    } else {
        heading = "Markers: " + rowsShown(top, shown, count, ui.unicode);
        heading += s.markerListComplete ? " (complete)" : " (receiving, page " + std::to_string(s.markerPages) + ")";
    }
    if (s.currentMarkerKnown) {
        // The current marker may be missing from the list; then its number stands without a name.
        const ConsoleMarker* current = s.findMarker(s.currentMarker);
        heading += s.currentMarker == kNoMarker ? "   current: none"
                                                : "   current: " + std::to_string(s.currentMarker + kMarkerNumberBase) +
                                                      (current ? " " + current->name : "");
    }
    heading += "   (Up/Down, Enter locates)";
    screen.put(firstRow - 1, 1, heading, CellStyle::Dim);

    for (size_t i = top; i < top + shown; ++i) {
        const ConsoleMarker& m = s.markers[i];
        const int row = firstRow + static_cast<int>(i - top);
        const bool current = s.currentMarkerKnown && m.number == s.currentMarker;
        // The selection's style wins over the current marker's, which can still be told by its
        // ">".
        const CellStyle style = i == selected ? CellStyle::Selected : current ? CellStyle::Current : CellStyle::Normal;
        const std::string line = std::string(current ? ">" : " ") +
                                 padLeft(std::to_string(m.number + kMarkerNumberBase), 4) + "  " +
                                 padRight(m.positionText, 16) + "  " + m.name;
        // Padded up to the right margin so that the selection's style covers the whole row and not
        // just the text.
        screen.put(row, 1, padRight(line, static_cast<size_t>(screen.width() - 2)), style);
    }
}

// The text after its first skip characters.
std::string dropCharacters(const std::string& utf8, size_t skip) {
    // i always stops on the first byte of a character or at the end, so no character is split;
    // skipping more than there is gives an empty string.
    size_t i = 0;
    for (; i < utf8.size() && skip > 0; --skip) {
        ++i;
        while (i < utf8.size() && (static_cast<uint8_t>(utf8[i]) & 0xC0) == 0x80)
            ++i;
    }
    return utf8.substr(i);
}

// One trace line from ui.traceColumn on; a line cut at either edge is
// marked there.
void drawTraceLine(const UiState& ui, ScreenBuffer& screen, int row, const std::string& line) {
    const char* mark = ui.unicode ? "\u2026" : "$";
    const size_t width = static_cast<size_t>(screen.width());
    const std::string rest = dropCharacters(line, ui.traceColumn);
    if (displayWidth(rest) > width) {
        // One column less than the screen, to leave the last cell for the mark.
        screen.put(row, 0, clipToWidth(rest, width - 1));
        screen.put(row, static_cast<int>(width) - 1, mark, CellStyle::Dim);
    } else {
        screen.put(row, 0, rest);
    }
    // The mark replaces the first visible character. It also shows on a line scrolled out of sight
    // entirely, but not on an empty one.
    if (ui.traceColumn > 0 && !line.empty())
        screen.put(row, 0, mark, CellStyle::Dim);
}

void drawTrace(const UiState& ui, ScreenBuffer& screen, int firstRow, int rows) {
    const std::deque<std::string>& lines = ui.visibleTrace();
    const size_t count = lines.size();
    const size_t shown = std::min(count, static_cast<size_t>(rows));
    // By default the last lines are shown: of 100 lines in 8 rows, those from index 92 on.
    size_t first = count - shown;
    std::string heading;
    if (ui.tracePaused) {
        // While paused the view stays at traceTop, but no further down than the last full page.
        first = std::min(ui.traceTop, first);
        heading = "Trace PAUSED: " + rowsShown(first, shown, count, ui.unicode) + ", " +
                  std::to_string(ui.linesSincePause) + " new since (space or End: go on)";
    } else {
        heading = std::string("Trace: newest last, periodic frames ") + (ui.hidePeriodic ? "hidden" : "shown");
    }
    bool cut = ui.traceColumn > 0;
    // Measures the visible lines alone and stops at the first one that is too wide; a scrolled
    // view counts as cut without measuring.
    for (size_t i = 0; i < shown && !cut; ++i)
        cut = displayWidth(lines[first + i]) > static_cast<size_t>(screen.width());
    if (cut)
        heading += ui.traceColumn > 0 ? "  from column " + std::to_string(ui.traceColumn + 1) + ": Left/Right"
                                      : "  lines cut: Left/Right";
    screen.put(firstRow - 1, 1, heading, CellStyle::Dim);
    for (size_t i = 0; i < shown; ++i)
        drawTraceLine(ui, screen, firstRow + static_cast<int>(i), lines[first + i]);
}

} // namespace

// Negative sizes become 0, which leaves an empty grid. The cell count uses width_ and height_, so
// these must stay declared before cells_.
ScreenBuffer::ScreenBuffer(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), cells_(static_cast<size_t>(width_ * height_)) {}

void ScreenBuffer::putGlyph(int row, int column, const std::string& glyph, CellStyle style) {
    // This check lets the drawing code run past any edge without harm; put relies on it to cut
    // text.
    if (row < 0 || row >= height_ || column < 0 || column >= width_)
        return;
    // Cells are stored row by row.
    ScreenCell& c = cells_[static_cast<size_t>(row * width_ + column)];
    c.glyph = glyph;
    c.style = style;
}

// GCC 12 at -O3 sees an overlapping copy of an impossible size in the string
// assignment below (and where put is inlined); only this function is spared
// the warning.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
int ScreenBuffer::put(int row, int column, const std::string& text, CellStyle style) {
    size_t i = 0;
    while (i < text.size()) {
        // Takes a first byte and its continuation bytes together, so each UTF-8 character gets one
        // cell.
        size_t next = i + 1;
        while (next < text.size() && (static_cast<uint8_t>(text[next]) & 0xC0) == 0x80)
            ++next;
        std::string glyph = text.substr(i, next - i);
        // Control characters become blanks, so a tab or an escape in the text cannot reach the
        // terminal through the grid.
        if (static_cast<uint8_t>(glyph[0]) < 0x20)
            glyph = " ";
        putGlyph(row, column, glyph, style);
        ++column;
        i = next;
    }
    // Counts the characters cut off at the edge too, so the result can lie beyond the width;
    // drawStatus uses that to see whether there is room left.
    return column;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

const ScreenCell& ScreenBuffer::cell(int row, int column) const {
    // Static because a reference to it is returned and must outlive the call.
    static const ScreenCell blank;
    if (row < 0 || row >= height_ || column < 0 || column >= width_)
        return blank;
    return cells_[static_cast<size_t>(row * width_ + column)];
}

std::string ScreenBuffer::rowText(int row) const {
    std::string text;
    for (int c = 0; c < width_; ++c)
        text += cell(row, c).glyph;
    // Blank cells hold a space, so a row with nothing drawn gives an empty string.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

void ScreenBuffer::clear() {
    for (ScreenCell& c : cells_)
        c = ScreenCell{};
    cursorRow = cursorColumn = -1;
}

void renderScreen(const ConsoleLink& link, const UiState& ui, ScreenBuffer& screen) {
    // Needed before drawing, because the functions below leave gaps and would let the previous
    // screen show through.
    screen.clear();
    if (screen.width() < kMinScreenWidth || screen.height() < kMinScreenHeight) {
        screen.put(0, 0, "The console needs a terminal of at least 80x24.", CellStyle::StatusBad);
        screen.put(1, 0, "Keys do nothing until it is larger; q quits.");
        screen.put(2, 0, link.statusText());
        return;
    }
    const int h = screen.height();
    drawStatus(link, screen);
    // With the link down nothing the module reported stands: no lamp, time,
    // meter or marker list of a connection that is gone.
    static const ConsoleState kNothingReported;
    const ConsoleState& s = link.isConnected() ? link.state() : kNothingReported;
    drawTimes(s, screen);
    // Held keys and meter settings come from link itself, so they are drawn even when s is the
    // empty state.
    drawControls(link, s, ui, screen);
    drawMeters(link, s, ui, screen);
    const int listFirst = kListFirstRow;
    // A height of 24 gives 8 rows, 13 to 20, so the status line at h - 3 follows directly.
    const int listRows = listRowsFor(h);
    if (ui.showTrace)
        drawTrace(ui, screen, listFirst, listRows);
    else
        drawMarkers(s, ui, screen, listFirst, listRows);
    screen.put(h - 3, 1, ui.message);
    if (ui.prompting) {
        screen.put(h - 2, 1, kHelpPrompt, CellStyle::Dim);
        int col = screen.put(h - 1, 1, ui.prompt, CellStyle::Prompt);
        // Long input scrolls: the cursor stays visible.
        const size_t room = static_cast<size_t>(screen.width() - col - 1);
        // The limit keeps a cursor beyond the text from splitting it past its end.
        std::string before = ui.input.substr(0, std::min(ui.inputCursor, ui.input.size()));
        std::string after = ui.input.substr(before.size());
        while (displayWidth(before) > room) {
            size_t cut = 1;
            while (cut < before.size() && (static_cast<uint8_t>(before[cut]) & 0xC0) == 0x80)
                ++cut;
            // Drops whole characters from the front until the rest fits. This changes the local
            // copy, not the input.
            before.erase(0, cut);
        }
        col = screen.put(h - 1, col, before, ui.inputSelected ? CellStyle::Selected : CellStyle::Normal);
        // clear() has set both to -1, so a cursor position exists only while prompting.
        screen.cursorRow = h - 1;
        screen.cursorColumn = col;
        // Fills the room that before has left; the loop above made sure the difference is not
        // negative. One column stays free for a cursor at the end of the text.
        screen.put(h - 1, col, clipToWidth(after, room - displayWidth(before)),
                   ui.inputSelected ? CellStyle::Selected : CellStyle::Normal);
    } else {
        screen.put(h - 2, 1, kHelpControls, CellStyle::Dim);
        screen.put(h - 1, 1, ui.showTrace ? kHelpTrace : kHelpActions, CellStyle::Dim);
    }
}

} // namespace Quillet::Console
