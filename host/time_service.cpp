// The time format, display and formatter objects handed out by lookupService.
#include "host/time_service.h"
#include "host/host_text.h"
#include "host/time_formats.h"

namespace Quillet {

HostTimeFormat::HostTimeFormat(HostCore& core) : HostObject(core.live, "time format") {}

tresult HostTimeFormat::setFormat(int32_t format, int32_t) {
    if (!isTimeFormat(format))
        return kInvalidArgument;
    format_ = format;
    return kResultOk;
}

int32_t HostTimeFormat::formatCount() { return timeFormatCount(); }

const char* HostTimeFormat::formatName(int32_t format) { return timeFormatName(format); }

HostTimeDisplay::HostTimeDisplay(HostCore& core) : HostObject(core.live, "time display") {}

HostTimeDisplay::~HostTimeDisplay() {
    if (format_)
        format_->drop();
}

int32_t HostTimeDisplay::currentFormat() const { return format_ ? format_->format() : kTimeFormatClock; }

tresult HostTimeDisplay::timeText(char16_t* buffer, int32_t capacity) {
    return copyToBuffer(utf8ToUtf16(formatTime(value_, currentFormat())), buffer, capacity);
}

tresult HostTimeDisplay::setTimeText(const char16_t* text) {
    if (!text)
        return kInvalidArgument;
    double seconds = 0;
    if (!parseTime(utf16ToUtf8(text), currentFormat(), &seconds)) {
        // Unreadable text does not leave the old value in place; value() then gives -1.0.
        value_ = -1.0;
        return kResultFalse;
    }
    value_ = seconds;
    return kResultOk;
}

tresult HostTimeDisplay::attachFormat(ITimeFormat* format) {
    auto* own = hostCast<HostTimeFormat>(format);
    if (!own)
        return kInvalidArgument;
    // Retained before the old one is dropped, so that attaching the same object again cannot give
    // up its last reference in between.
    own->retain();
    if (format_)
        format_->drop();
    format_ = own;
    return kResultOk;
}

tresult HostTimeDisplay::setValue(double seconds, int32_t) {
    value_ = seconds;
    return kResultOk;
}

} // namespace Quillet
