// Converts between positions and time texts with a display, a formatter and a
// format object looked up for each conversion and released after it.
#include "extension/time_conversion.h"

#include "base/fstring.h"
#include "base/host_lookup.h"
#include "extension/console_text.h"
#include "protocol/value_encoding.h"

namespace Quillet {

namespace {

// The four objects of one conversion; complete() when all are there.
struct TimeObjects {
    FInterfacePtr<ITimeDisplay> display;
    FInterfacePtr<ITimeFormatter> formatter;
    FInterfacePtr<ITimeFormat> format;
    FInterfacePtr<ITimeFormatSupport> support;

    // Stops at the first object the host lacks, so the later pointers stay null and complete() is
    // false. The order matters: formatter is queried from display, and support from format.
    explicit TimeObjects(IHostServiceLocator* locator) {
        display = lookupHostService<ITimeDisplay>(locator);
        if (!display)
            return;
        formatter = queryHostInterface<ITimeFormatter>(display.get());
        if (!formatter)
            return;
        format = lookupHostService<ITimeFormat>(locator);
        if (!format)
            return;
        support = queryHostInterface<ITimeFormatSupport>(format.get());
    }

    bool complete() const { return display && formatter && format && support; }

    // Call only once complete() is true, since format and formatter are used here without a null
    // check.
    void useFormat(int32_t f) {
        format->setFormat(f, 0);
        formatter->attachFormat(format.get());
    }
};

constexpr int32_t kTimeTextUnits = 128;

} // namespace

int32_t formatPosition(IHostServiceLocator* locator, double seconds, int32_t format,
                       std::span<char, kTextCapacity> out) {
    // Comes first so that each early return below leaves an empty text in out.
    out[0] = '\0';
    TimeObjects objects(locator);
    if (!objects.complete())
        return 0;
    objects.useFormat(format);
    objects.formatter->setValue(seconds, 0);
    char16_t text[kTimeTextUnits] = {};
    if (objects.display->timeText(text, kTimeTextUnits) != kResultOk)
        return 0;
    // If the host fills all 128 units, the last one becomes the terminator and 127 remain as text.
    text[kTimeTextUnits - 1] = u'\0';
    return hostTextToConsole(text, out);
}

double readTimeText(IHostServiceLocator* locator, const char* text, int32_t format) {
    TimeObjects objects(locator);
    if (!objects.complete() || text == nullptr)
        return -1.0;
    objects.useFormat(format);
    String wide(text);
    // The text goes in through display and the seconds come out through formatter, which was
    // queried from that same display. The format is set beforehand, as it decides how the text is
    // read.
    objects.display->setTimeText(wide.wideText());
    return objects.formatter->value();
}

} // namespace Quillet
