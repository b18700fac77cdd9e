// The prompt's line editor: UTF-8 text with a cursor. A pre-filled value is
// offered selected: the first character typed replaces it, Backspace or
// Delete clears it, and a cursor key keeps it for editing.
//   Left/Right      move one character        Home/End, Ctrl-A/Ctrl-E
//   Backspace       delete before the cursor  Delete: at the cursor
//   Ctrl-U          delete everything before the cursor
//   Ctrl-W          delete the word before the cursor
#pragma once
#include <cstddef>
#include <string>

namespace Quillet::Console {

class PromptLine {
public:
    // Starts a line holding preset, selected, with the cursor at its end.
    void reset(const std::string& preset = {});
    // Handles one editing key; false when the key is not an editing key
    // (Enter, Escape, ... are the caller's).
    bool handleKey(int key);

    const std::string& text() const { return text_; }
    size_t cursor() const { return cursor_; } // byte offset, on a character boundary
    bool presetSelected() const { return selected_; }

    // The longest text, in characters (a counted text holds 127 bytes).
    static constexpr size_t kMaxCharacters = 127;

private:
    size_t previous(size_t at) const;
    size_t next(size_t at) const;
    void erase(size_t from, size_t to);

    std::string text_;
    size_t cursor_ = 0;
    bool selected_ = false;
};

} // namespace Quillet::Console
