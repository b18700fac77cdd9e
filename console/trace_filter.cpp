// TraceFilter: parses the filter words and says whether a message is shown.
#include "console/trace_filter.h"

#include <cctype>
#include <vector>

#include "protocol/byte_span.h"
#include "protocol/frame_format.h"

namespace Quillet::Console {

namespace {

// Turns a comma-separated filter into one flag per message and answers from those flags whether a
// frame is traced. The text is split into words before any is applied, because the starting value
// of the flags depends on whether a word without a minus occurs anywhere; the words then set flags
// from left to right. A query checks the frame, looks up its key and reads one flag.
constexpr Message kPeriodic[] = {
    Message::Hello,        Message::HelloReply,    Message::TimeDisplay,     Message::MeterLevels,
    Message::MeterRequest, Message::CurrentMarker, Message::NoCurrentMarker,
};

std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string messageNames() {
    std::string names;
    for (size_t m = 0; m < kMessageCount; ++m)
        names += std::string(m == 0 ? "" : " ") + messageName(static_cast<Message>(m));
    return names;
}

} // namespace

TraceFilter::TraceFilter() { shown_.fill(true); }

bool TraceFilter::isPeriodic(Message message) {
    for (Message m : kPeriodic) {
        if (m == message)
            return true;
    }
    return false;
}

bool TraceFilter::parse(const std::string& text, TraceFilter* filter, std::string* error) {
    struct Word {
        std::string name;  // lower case, for matching
        std::string typed; // as the user wrote it, for messages
        bool hide;
    };
    std::vector<Word> words;
    size_t begin = 0;
    // The test includes begin == size, so an empty text or a trailing comma yields one more word,
    // which is empty and refused.
    while (begin <= text.size()) {
        size_t end = text.find(',', begin);
        if (end == std::string::npos)
            end = text.size();
        std::string word = text.substr(begin, end - begin);
        const bool hide = !word.empty() && word[0] == '-';
        if (hide)
            word.erase(0, 1);
        if (word.empty()) {
            *error = "the trace filter \"" + text + "\" has an empty word";
            return false;
        }
        words.push_back(Word{lower(word), word, hide});
        begin = end + 1;
    }
    // Filled separately and copied out only when every word has matched, so a failed parse leaves
    // the caller's filter unchanged.
    TraceFilter result;
    bool keepOnly = false;
    for (const Word& w : words)
        keepOnly = keepOnly || !w.hide;
    // For "periodic,-Hello" all flags start off, the periodic ones go on, then Hello goes off
    // again. For "-Hello" alone they start on.
    result.shown_.fill(!keepOnly);
    for (const Word& w : words) {
        bool matched = false;
        for (size_t m = 0; m < kMessageCount; ++m) {
            const auto message = static_cast<Message>(m);
            if (w.name == "periodic" ? isPeriodic(message) : w.name == lower(messageName(message))) {
                result.shown_[m] = !w.hide;
                matched = true;
            }
        }
        if (!matched) {
            *error = "no message is called \"" + w.typed + "\" (names: periodic " + messageNames() + ")";
            return false;
        }
    }
    *filter = result;
    return true;
}

bool TraceFilter::shows(const uint8_t* frame, uint32_t length) const {
    // A faulty frame is shown at once, before its key is read.
    if (checkFrame(byteSpan(frame, length)) != FrameFault::None)
        return true;
    const KeyEntry* entry = findKey(frameKey(frame));
    return entry == nullptr || showsMessage(entry->message);
}

} // namespace Quillet::Console
