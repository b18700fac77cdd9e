// Whether a typed time is written the way the host writes its times. The
// console learns the host's time format from the time display it reports
// ("0:01:02.500", "62.500", "00:01:02:12", "32.2.000", "3000000") and
// checks a time to locate to against it before sending, so that a time the
// module would not read is refused with a reason instead of being ignored.
#pragma once
#include <string>

namespace Quillet::Console {

enum class TimeStyle {
    Unknown,   // no time display yet, or one of no known form
    Seconds,   // 62.500
    Clock,     // h:mm:ss.mmm, leading fields optional: 1:30, 0:01:30.000
    Timecode,  // hh:mm:ss:ff at 25 frames per second, leading fields optional
    BarsBeats, // bar.beat.tick from 1.1.000, beat and tick optional
    Samples,   // 3000000
};

// The style of a time display text.
TimeStyle timeStyleOf(const std::string& display);

// "h:mm:ss.mmm, such as 0:01:30.000 or 1:30", ...; "" for Unknown.
const char* timeStyleHelp(TimeStyle style);
// The short form: "h:mm:ss.mmm", "seconds", ...; "" for Unknown.
const char* timeStylePattern(TimeStyle style);

// Whether text is a time of that style (blanks around it and a leading
// "-" allowed). Unknown accepts any text that is not empty.
bool isTimeOfStyle(const std::string& text, TimeStyle style);

} // namespace Quillet::Console
