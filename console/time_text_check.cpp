// Checks a typed time against the host's time format, learnt from its time
// display: fields, separators, ranges and fractions.
#include "console/time_text_check.h"

#include <cstdlib>
#include <vector>

namespace Quillet::Console {

namespace {

// Recognises five ways of writing a time, both to learn the host's from its display and to test
// what a user types. Both paths trim blanks, drop one leading minus sign and use the same form
// checks, which split the text into fields of digits and test their ranges. They differ in
// strictness: a display must have the full set of separators of its form, while a typed time may
// leave fields out. Nothing is remembered here, so the learnt style has to be passed in with each
// typed time.
constexpr int kFramesPerSecond = 25;
constexpr int kBeatsPerBar = 4;
constexpr int kTicksPerBeat = 960;
// A double holds whole numbers of fifteen digits exactly, so the range checks never compare a
// rounded one.
constexpr size_t kMaxFieldLength = 15;

struct Field {
    std::string digits;
    bool fraction = false; // digits hold a '.'
};

// Splits text at separator into fields of digits; with allowFraction the
// last field may carry a fraction. False for empty fields or any other
// character.
bool splitFields(const std::string& text, char separator, bool allowFraction, std::vector<Field>* fields) {
    // One empty field to begin with makes back() valid for the first character, and lets an empty
    // text fail the check of the last field.
    fields->assign(1, Field{});
    for (char c : text) {
        Field& f = fields->back();
        // Once a fraction has begun, a separator falls through to the refusal at the end, so
        // 1.5:30 is not a time.
        if (c == separator && !f.fraction) {
            if (f.digits.empty())
                return false;
            fields->emplace_back();
        } else if (c == '.' && allowFraction && !f.fraction && !f.digits.empty()) {
            f.fraction = true;
            f.digits += c;
        } else if (c >= '0' && c <= '9' && f.digits.size() < kMaxFieldLength) {
            f.digits += c;
        } else {
            return false;
        }
    }
    const Field& last = fields->back();
    // Catches a text that stops too early: "1:" leaves an empty last field, and "1." a point with
    // no digits after it.
    if (last.digits.empty() || last.digits.back() == '.')
        return false;
    for (size_t i = 0; i + 1 < fields->size(); ++i) {
        if ((*fields)[i].fraction)
            return false;
    }
    return true;
}

double valueOf(const Field& f) { return std::strtod(f.digits.c_str(), nullptr); }

// The first field has no upper limit, however many follow: 90:00 passes, 1:60 does not. The
// fraction counts in the comparison, so 59.999 is still below 60.
bool isClock(const std::string& text) {
    std::vector<Field> f;
    if (!splitFields(text, ':', true, &f) || f.size() > 3)
        return false;
    for (size_t i = 1; i < f.size(); ++i) {
        if (valueOf(f[i]) >= 60)
            return false;
    }
    return true;
}

bool isTimecode(const std::string& text) {
    std::vector<Field> f;
    if (!splitFields(text, ':', false, &f) || f.size() > 4)
        return false;
    // Ordered from the last field backwards, since the leading fields are the optional ones. In
    // 1:30:24 the 24 is held against 25 and the 30 against 60, while the 1 is free. The limit of
    // four fields keeps k within these three entries.
    const double limits[] = {kFramesPerSecond, 60, 60};
    for (size_t k = 0; k + 1 < f.size(); ++k) {
        if (valueOf(f[f.size() - 1 - k]) >= limits[k])
            return false;
    }
    return true;
}

bool isBarsBeats(const std::string& text) {
    std::vector<Field> f;
    if (!splitFields(text, '.', false, &f) || f.size() > 3)
        return false;
    // Fields left out mean the start of the bar, so 46 is read as 46.1.0. Beats count from 1 and
    // ticks from 0: 46.4.959 is the last tick of its bar and 46.5.0 is refused.
    const double beat = f.size() > 1 ? valueOf(f[1]) : 1;
    const double tick = f.size() > 2 ? valueOf(f[2]) : 0;
    return valueOf(f[0]) >= 1 && beat >= 1 && beat <= kBeatsPerBar && tick < kTicksPerBeat;
}

bool isSeconds(const std::string& text) {
    std::vector<Field> f;
    return splitFields(text, ':', true, &f) && f.size() == 1;
}

bool isSamples(const std::string& text) {
    std::vector<Field> f;
    return splitFields(text, ':', false, &f) && f.size() == 1;
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

size_t count(const std::string& text, char c) {
    size_t n = 0;
    for (char d : text)
        n += d == c ? 1 : 0;
    return n;
}

} // namespace

// The counts of colons and points select at most one form to test: 0:01:02.500 has two and one, so
// isClock decides. Fitting counts are not enough, as 0:75:00.000 has a field out of range and
// gives Unknown.
TimeStyle timeStyleOf(const std::string& display) {
    std::string text = trimmed(display);
    if (!text.empty() && text[0] == '-')
        text.erase(0, 1);
    const size_t colons = count(text, ':');
    const size_t dots = count(text, '.');
    if (colons == 2 && dots == 1 && isClock(text))
        return TimeStyle::Clock;
    if (colons == 3 && dots == 0 && isTimecode(text))
        return TimeStyle::Timecode;
    if (colons == 0 && dots == 2 && isBarsBeats(text))
        return TimeStyle::BarsBeats;
    if (colons == 0 && dots == 1 && isSeconds(text))
        return TimeStyle::Seconds;
    if (colons == 0 && dots == 0 && isSamples(text))
        return TimeStyle::Samples;
    return TimeStyle::Unknown;
}

// The clock, timecode and samples examples name the same moment: 4320000 / 48000 = 90 seconds, or
// 1:30.
const char* timeStyleHelp(TimeStyle style) {
    // clang-format off
    switch (style) {
    case TimeStyle::Unknown: return "";
    case TimeStyle::Seconds: return "seconds, such as 90.5";
    case TimeStyle::Clock: return "h:mm:ss.mmm, such as 0:01:30.000 or 1:30";
    case TimeStyle::Timecode: return "hh:mm:ss:ff (25 frames a second), such as 00:01:30:00";
    case TimeStyle::BarsBeats: return "bar.beat.tick, such as 46.1.000";
    case TimeStyle::Samples: return "samples (48000 a second), such as 4320000";
    }
    // clang-format on
    return "";
}

const char* timeStylePattern(TimeStyle style) {
    // clang-format off
    switch (style) {
    case TimeStyle::Unknown: return "";
    case TimeStyle::Seconds: return "seconds";
    case TimeStyle::Clock: return "h:mm:ss.mmm";
    case TimeStyle::Timecode: return "hh:mm:ss:ff";
    case TimeStyle::BarsBeats: return "bar.beat.tick";
    case TimeStyle::Samples: return "samples";
    }
    // clang-format on
    return "";
}

bool isTimeOfStyle(const std::string& input, TimeStyle style) {
    std::string text = trimmed(input);
    if (!text.empty() && text[0] == '-')
        text.erase(0, 1);
    // Tested after the sign is removed, so a lone "-" is refused even for Unknown.
    if (text.empty())
        return false;
    // clang-format off
    switch (style) {
    case TimeStyle::Unknown: return true;
    case TimeStyle::Seconds: return isSeconds(text);
    case TimeStyle::Clock: return isClock(text);
    case TimeStyle::Timecode: return isTimecode(text);
    case TimeStyle::BarsBeats: return isBarsBeats(text);
    case TimeStyle::Samples: return isSamples(text);
    }
    // clang-format on
    return false;
}

} // namespace Quillet::Console
