// PromptLine: editing keys on UTF-8 text, moving and deleting whole characters.
#include "console/prompt_line.h"

#include "console/console_ui.h"
#include "console/text_utf8.h"

namespace Quillet::Console {

namespace {

constexpr int kCtrlA = 1;
constexpr int kCtrlE = 5;
constexpr int kCtrlH = 8;
constexpr int kCtrlU = 21;
constexpr int kCtrlW = 23;

// UTF-8 bytes after the first have the form 10xxxxxx.
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

} // namespace

void PromptLine::reset(const std::string& preset) {
    text_ = preset;
    cursor_ = text_.size();
    selected_ = !preset.empty();
}

// Steps back one byte, then on to the character's first byte: after a two-byte character at the
// start of the text, 2 becomes 0.
size_t PromptLine::previous(size_t at) const {
    if (at == 0)
        return 0;
    --at;
    while (at > 0 && isContinuation(text_[at]))
        --at;
    return at;
}

size_t PromptLine::next(size_t at) const {
    if (at >= text_.size())
        return text_.size();
    ++at;
    while (at < text_.size() && isContinuation(text_[at]))
        ++at;
    return at;
}

// Needs from <= to; the cursor lands where the removed text began.
void PromptLine::erase(size_t from, size_t to) {
    text_.erase(from, to - from);
    cursor_ = from;
}

bool PromptLine::handleKey(int key) {
    // The selection lasts until the first editing key; the old value decides whether that key
    // clears the whole text.
    const bool wasSelected = selected_;
    selected_ = false;
    switch (key) {
    case kKeyLeft:
        cursor_ = previous(cursor_);
        return true;
    case kKeyRight:
        cursor_ = next(cursor_);
        return true;
    case kKeyHome:
    case kCtrlA:
        cursor_ = 0;
        return true;
    case kKeyEnd:
    case kCtrlE:
        cursor_ = text_.size();
        return true;
    case kKeyBackspace:
    case kCtrlH:
        if (wasSelected)
            erase(0, text_.size());
        else
            erase(previous(cursor_), cursor_);
        return true;
    case kKeyDelete:
        if (wasSelected)
            erase(0, text_.size());
        else
            erase(cursor_, next(cursor_));
        return true;
    case kCtrlU:
        erase(0, cursor_);
        return true;
    case kCtrlW: {
        // Skips spaces, then the word: with the cursor at the end of "one two  ", from goes 9, 7,
        // 4 and "one " remains.
        size_t from = cursor_;
        while (from > 0 && text_[from - 1] == ' ')
            --from;
        while (from > 0 && text_[from - 1] != ' ')
            from = previous(from);
        erase(from, cursor_);
        return true;
    }
    default:
        break;
    }
    // Terminals deliver UTF-8 one byte at a time.
    if (key >= 0x20 && key < 0x100 && key != 0x7F) {
        if (wasSelected)
            erase(0, text_.size());
        const char byte = static_cast<char>(key);
        if (!isContinuation(byte) && displayWidth(text_) >= kMaxCharacters)
            return true;
        // A character of several bytes is built up over several calls, the cursor moving behind
        // each byte.
        text_.insert(cursor_, 1, byte);
        ++cursor_;
        return true;
    }
    // A key that is not for editing leaves the selection as it was.
    selected_ = wasSelected;
    return false;
}

} // namespace Quillet::Console
