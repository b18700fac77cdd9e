// The time conversion objects that lookupService hands out: a format object
// (ITimeFormat, ITimeFormatSupport) and a display with its formatter
// (ITimeDisplay, ITimeFormatter). Each lookup makes a new one.
#pragma once
#include "host/host_core.h"
#include "module/interfaces/host_time.h"

namespace Quillet {

class HostTimeFormat : public HostObject<ITimeFormat, ITimeFormatSupport> {
public:
    explicit HostTimeFormat(HostCore& core);

    tresult setFormat(int32_t format, int32_t flags) override;
    int32_t format() override { return format_; }
    int32_t formatCount() override;
    const char* formatName(int32_t format) override;

private:
    int32_t format_ = kTimeFormatClock;
};

class HostTimeDisplay : public HostObject<ITimeDisplay, ITimeFormatter> {
public:
    explicit HostTimeDisplay(HostCore& core);
    ~HostTimeDisplay() override;

    tresult timeText(char16_t* buffer, int32_t capacity) override;
    tresult setTimeText(const char16_t* text) override;
    tresult attachFormat(ITimeFormat* format) override;
    tresult setValue(double seconds, int32_t flags) override;
    double value() override { return value_; }

private:
    int32_t currentFormat() const;

    HostTimeFormat* format_ = nullptr;
    double value_ = 0.0;
};

} // namespace Quillet
