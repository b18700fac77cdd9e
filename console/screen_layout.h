// The console's screen as a grid of cells, drawn from the link's state and
// the UI's state. The terminal layer only copies the grid out, so the
// layout is the same under test as on a terminal.
//
// 80x24 layout (larger terminals give the marker list more rows):
//   row 0      connection state, with the module's address
//   row 1      time display and the three recording times
//   rows 2-4   the 13 controls: key, lamp and name side by side
//   row 5      meter heading
//   rows 6-10  64 channel bars and the stereo pair
//   row 11     channel numbers
//   row 12     marker heading (or trace heading)
//   rows 13-20 marker list with the current marker (or the trace)
//   row 21     the status line: the last thing that happened
//   rows 22-23 key help, or the prompt
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "console/console_link.h"
#include "console/console_ui.h"

namespace Quillet::Console {

enum class CellStyle : uint8_t {
    Normal,
    Dim,
    Heading,
    StatusGood,
    StatusBad,
    LampOn,
    LampOff,
    Held,
    Meter,
    MeterHot,
    Selected,
    Current,
    Prompt,
};

struct ScreenCell {
    std::string glyph = " "; // one UTF-8 character
    CellStyle style = CellStyle::Normal;
};

inline constexpr int kMinScreenWidth = 80;
inline constexpr int kMinScreenHeight = 24;
inline constexpr int kListFirstRow = 13;

// The rows of the marker list (or the trace) on a screen of that height.
constexpr int listRowsFor(int height) { return height - 3 - kListFirstRow; }

class ScreenBuffer {
public:
    ScreenBuffer(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    // Writes UTF-8 text from (row, column), cut at the right edge; returns
    // the column after it. Outside the grid nothing is written.
    int put(int row, int column, const std::string& text, CellStyle style = CellStyle::Normal);
    void putGlyph(int row, int column, const std::string& glyph, CellStyle style);
    const ScreenCell& cell(int row, int column) const;
    // Blanks every cell and forgets the cursor.
    void clear();
    // The row's characters without trailing blanks.
    std::string rowText(int row) const;
    // Where the cursor belongs (the prompt), or -1.
    int cursorRow = -1;
    int cursorColumn = -1;

private:
    int width_;
    int height_;
    std::vector<ScreenCell> cells_;
};

// Draws everything, over what the buffer held; while the link is down the
// module's reports (lamps, times, meters, markers) show as not reported. A
// terminal smaller than 80x24 gets one line saying so.
void renderScreen(const ConsoleLink& link, const UiState& ui, ScreenBuffer& screen);

} // namespace Quillet::Console
