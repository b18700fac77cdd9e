// Each time format of the host: a position written as text and the text read
// back, with the field checks that refuse what the format does not write.
#include "host/time_formats.h"
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>
#include "module/interfaces/host_time.h"

namespace Quillet {
namespace {

constexpr double kFramesPerSecond = 25.0;
constexpr double kBeatsPerSecond = 2.0; // 120 bpm
constexpr int64_t kBeatsPerBar = 4;
constexpr int64_t kTicksPerBeat = 960;
constexpr double kSampleRate = 48000.0;
// Longer digit runs are not times (and would overflow the conversion).
constexpr size_t kMaxFieldLength = 15;

// Rounds to whole milliseconds before splitting, so that a carry reaches the seconds: 1.9996 gives
// 2000 ms and shows as 2.000. Needs s >= 0, since % would put a minus sign into the fraction as
// well.
std::string showSeconds(double s) {
    const long long ms = std::llround(s * 1000);
    char text[64];
    std::snprintf(text, sizeof text, "%lld.%03lld", ms / 1000, ms % 1000);
    return text;
}

std::string showClock(double s) {
    const long long ms = std::llround(s * 1000);
    char text[64];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                  ms % 1000);
    return text;
}

std::string showTimecode(double s) {
    // Floors, because a frame is shown until the next one begins: 1.5 s is 37.5 frames and shows
    // as 00:00:01:12. The small addend keeps a position that rounding left just under a frame
    // boundary from showing the frame before.
    const long long frames = static_cast<long long>(std::floor(s * kFramesPerSecond + 1e-6));
    const long long fps = static_cast<long long>(kFramesPerSecond);
    const long long secs = frames / fps;
    char text[64];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld:%02lld", secs / 3600, secs / 60 % 60, secs % 60,
                  frames % fps);
    return text;
}

std::string showBarsBeats(double s) {
    // Ticks count from zero, bars and beats from one: 2.25 s is 4320 ticks, so 4 beats and 480
    // ticks, shown as 2.1.480.
    const long long ticks = std::llround(s * kBeatsPerSecond * kTicksPerBeat);
    const long long beats = ticks / kTicksPerBeat;
    char text[64];
    std::snprintf(text, sizeof text, "%lld.%lld.%03lld", beats / kBeatsPerBar + 1, beats % kBeatsPerBar + 1,
                  ticks % kTicksPerBeat);
    return text;
}

std::string showSamples(double s) {
    char text[64];
    std::snprintf(text, sizeof text, "%lld", std::llround(s * kSampleRate));
    return text;
}

// Splits text at separator into fields of digits; the last field may carry
// a fraction when allowFraction. False for empty fields or other characters.
bool splitFields(const std::string& text, char separator, bool allowFraction, std::vector<std::string>* fields) {
    fields->assign(1, std::string());
    bool fraction = false;
    for (char c : text) {
        // After a fraction the separator is refused as well, which leaves the fraction to the last
        // field: 1.5:30 fails.
        if (c == separator && !fraction) {
            if (fields->back().empty())
                return false;
            fields->emplace_back();
        } else if (c == '.' && allowFraction && !fraction && !fields->back().empty()) {
            fraction = true;
            fields->back().push_back(c);
        } else if (c >= '0' && c <= '9' && fields->back().size() < kMaxFieldLength) {
            fields->back().push_back(c);
        } else {
            return false;
        }
    }
    // Refuses empty text, a trailing separator and a trailing point, so after true there is at
    // least one field and none is empty.
    return !fields->back().empty() && fields->back().back() != '.';
}

bool readSeconds(const std::string& text, double* out) {
    std::vector<std::string> fields;
    if (!splitFields(text, ':', true, &fields) || fields.size() != 1)
        return false;
    *out = std::stod(fields[0]);
    return true;
}

// h:mm:ss.mmm, with the leading fields optional; fields after the first
// must be below 60.
bool readClock(const std::string& text, double* out) {
    std::vector<std::string> fields;
    if (!splitFields(text, ':', true, &fields) || fields.size() > 3)
        return false;
    for (size_t i = 0; i + 1 < fields.size(); ++i)
        if (fields[i].find('.') != std::string::npos)
            return false;
    // Each further field moves the sum up by a factor of 60: 1:02:03.5 goes 1, 62, 3723.5. The
    // first field has no upper limit, so 90 reads as 90 seconds.
    double total = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        const double value = std::stod(fields[i]);
        if (i > 0 && value >= 60)
            return false;
        total = total * 60 + value;
    }
    *out = total;
    return true;
}

// hh:mm:ss:ff, leading fields optional.
bool readTimecode(const std::string& text, double* out) {
    std::vector<std::string> fields;
    if (!splitFields(text, ':', false, &fields) || fields.size() > 4)
        return false;
    const std::array<double, 4> limits{kFramesPerSecond, 60, 60, 1e9};
    double frames = 0;
    double unit = 1;
    // k counts from the right, so the last field is frames however many fields are given, and unit
    // runs 1, 25, 1500, 90000. The leading field escapes its limit: 1:12 is 12 + 25 = 37 frames,
    // or 1.48 s, and 90:00 is 90 seconds.
    for (size_t k = 0; k < fields.size(); ++k) {
        const double value = std::stod(fields[fields.size() - 1 - k]);
        if (k + 1 < fields.size() && value >= limits[k])
            return false;
        frames += value * unit;
        unit *= k == 0 ? kFramesPerSecond : 60;
    }
    *out = frames / kFramesPerSecond;
    return true;
}

// bar.beat.tick from 1.1.000; beat and tick optional.
bool readBarsBeats(const std::string& text, double* out) {
    std::vector<std::string> fields;
    if (!splitFields(text, '.', false, &fields) || fields.size() > 3)
        return false;
    const double bar = std::stod(fields[0]);
    const double beat = fields.size() > 1 ? std::stod(fields[1]) : 1;
    const double tick = fields.size() > 2 ? std::stod(fields[2]) : 0;
    if (bar < 1 || beat < 1 || beat > kBeatsPerBar || tick >= kTicksPerBeat)
        return false;
    // The inverse of showBarsBeats: 2.1.480 gives 4 + 0 + 0.5 beats, or 2.25 s. The tick is a
    // whole count and not a decimal fraction, so 2.1.5 means tick 5.
    const double beats = (bar - 1) * kBeatsPerBar + (beat - 1) + tick / kTicksPerBeat;
    *out = beats / kBeatsPerSecond;
    return true;
}

bool readSamples(const std::string& text, double* out) {
    std::vector<std::string> fields;
    if (!splitFields(text, ':', false, &fields) || fields.size() != 1)
        return false;
    *out = std::stod(fields[0]) / kSampleRate;
    return true;
}

struct FormatEntry {
    const char* name;
    std::string (*show)(double);
    bool (*read)(const std::string&, double*);
};

// Indexed by the kTimeFormat... values.
constexpr std::array<FormatEntry, 5> kFormats{{
    {"Seconds", showSeconds, readSeconds},
    {"Clock", showClock, readClock},
    {"Timecode", showTimecode, readTimecode},
    {"Bars and Beats", showBarsBeats, readBarsBeats},
    {"Samples", showSamples, readSamples},
}};
// Compares the number of rows only; their order has to follow the format values by hand, or a
// format would get another one's functions.
static_assert(kTimeFormatSamples + 1 == static_cast<int32_t>(kFormats.size()));

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

int32_t timeFormatCount() { return static_cast<int32_t>(kFormats.size()); }

bool isTimeFormat(int32_t format) { return format >= 0 && format < timeFormatCount(); }

const char* timeFormatName(int32_t format) {
    return isTimeFormat(format) ? kFormats[static_cast<size_t>(format)].name : nullptr;
}

// GCC 12 at -O3 sees a huge overlapping copy in std::string's insert at
// position 0 (behind "-" + text) that cannot happen; only this function is
// spared the warning.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
std::string formatTime(double seconds, int32_t format) {
    const FormatEntry& entry = kFormats[static_cast<size_t>(isTimeFormat(format) ? format : kTimeFormatClock)];
    if (seconds < 0)
        return "-" + entry.show(-seconds);
    return entry.show(seconds);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

bool parseTime(const std::string& text, int32_t format, double* seconds) {
    if (!isTimeFormat(format) || !seconds)
        return false;
    std::string body = trimmed(text);
    bool negative = false;
    // Trimming is done by now, so a blank between the minus and the digits is refused, as is a
    // second minus.
    if (!body.empty() && body[0] == '-') {
        negative = true;
        body.erase(0, 1);
    }
    double value = 0;
    if (body.empty() || !kFormats[static_cast<size_t>(format)].read(body, &value))
        return false;
    *seconds = negative ? -value : value;
    return true;
}

} // namespace Quillet
