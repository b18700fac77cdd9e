// Converting positions to time texts and back, in the host's time formats.
//
// Use: lookupService(ITimeDisplay) gives a display, which also answers
// ITimeFormatter; lookupService(ITimeFormat) gives a format object, which
// also answers ITimeFormatSupport. Each lookup makes a new object with one
// reference for the caller, so conversions do not disturb one another.
//   format->setFormat(f, 0); formatter->attachFormat(format);
//   position to text: formatter->setValue(seconds, 0); display->timeText(buffer, capacity);
//   text to position: display->setTimeText(text); seconds = formatter->value();
#pragma once
#include <cstdint>
#include "module/interfaces/funknown.h"

namespace Quillet {

// The host's time formats, as the transport's "timeFormat" parameter
// (intValue) selects them. Texts of the position 62.5 s shown for each.
constexpr int32_t kTimeFormatSeconds = 0;   // "62.500"
constexpr int32_t kTimeFormatClock = 1;     // "0:01:02.500" (h:mm:ss.mmm), the default
constexpr int32_t kTimeFormatTimecode = 2;  // "00:01:02:12" (hh:mm:ss:ff, 25 frames per second)
constexpr int32_t kTimeFormatBarsBeats = 3; // "32.2.000" (bar.beat.tick; 120 bpm, 4/4, 960 ticks per beat)
constexpr int32_t kTimeFormatSamples = 4;   // "3000000" (48000 samples per second)

class ITimeFormat : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C0401, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x41);

    // format: one of kTimeFormat...; flags: 0. kInvalidArgument (format
    // unchanged) for an unknown format. A new object has kTimeFormatClock.
    virtual tresult setFormat(int32_t format, int32_t flags) = 0;
    virtual int32_t format() = 0;
};

// What a format object can do; the formatter needs it of every format
// that it is given.
class ITimeFormatSupport : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C0402, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x42);

    // Formats are numbered 0 .. formatCount() - 1.
    virtual int32_t formatCount() = 0;
    // The format's 8-bit name ("Seconds", "Timecode" ...); null outside the range.
    virtual const char* formatName(int32_t format) = 0;
};

class ITimeFormatter : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C0403, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x43);

    // Uses format's current format for later conversions; the formatter
    // keeps its own reference. kInvalidArgument when format is null, is not
    // the host's or lacks ITimeFormatSupport. Without a format the
    // formatter uses kTimeFormatClock.
    virtual tresult attachFormat(ITimeFormat* format) = 0;
    // seconds: the position to show; flags: 0.
    virtual tresult setValue(double seconds, int32_t flags) = 0;
    // The position in seconds: the one set, or the one read by
    // ITimeDisplay::setTimeText; -1.0 when that text could not be read.
    virtual double value() = 0;
};

class ITimeDisplay : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C0404, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x44);

    // The formatter's value as text in its format (text rule of
    // host_objects.h: capacity counts the terminating zero).
    virtual tresult timeText(char16_t* buffer, int32_t capacity) = 0;
    // Reads text (terminated 16-bit) in the formatter's format and makes it
    // the value. 0 when read; kResultFalse (value -1.0) when the text is not
    // a time of that format; kInvalidArgument for null.
    virtual tresult setTimeText(const char16_t* text) = 0;
};

} // namespace Quillet
