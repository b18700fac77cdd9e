// The host's time formats: a position in seconds to text and back, in each
// format of module/interfaces/host_time.h. Negative positions carry a leading "-".
#pragma once
#include <cstdint>
#include <string>

namespace Quillet {

int32_t timeFormatCount();
bool isTimeFormat(int32_t format);
// "Seconds", "Clock", "Timecode", "Bars and Beats", "Samples"; null for an
// unknown format.
const char* timeFormatName(int32_t format);

// The position as the format shows it; an unknown format shows as the clock.
std::string formatTime(double seconds, int32_t format);
// Reads text in the format (white space around it allowed). False, and
// seconds unchanged, when the text is not a time of that format or the
// format is unknown.
bool parseTime(const std::string& text, int32_t format, double* seconds);

} // namespace Quillet
