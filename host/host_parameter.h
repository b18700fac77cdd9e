// A host parameter: an integer, a floating-point value and a display text,
// changed by the host and reported to its dependents once per change.
#pragma once
#include <string>
#include "host/host_core.h"
#include "module/interfaces/host_objects.h"

namespace Quillet {

class HostParameter : public HostObject<IHostParameter> {
public:
    HostParameter(HostCore& core, std::string name, int32_t intValue = 0, double floatValue = 0.0,
                  std::u16string text = u"");

    int32_t intValue() override { return int_; }
    double floatValue() override { return float_; }
    tresult displayText(char16_t* buffer, int32_t capacity) override;

    const std::string& name() const { return name_; }
    const std::u16string& text() const { return text_; }

    // Sets all three; when any of them differs, tells the dependents
    // (update, kChanged) once. Returns whether it changed.
    bool set(int32_t intValue, double floatValue, std::u16string text);
    // A switch: 1/1.0/"On" or 0/0.0/"Off".
    bool setSwitch(bool on);
    bool isOn() const { return int_ != 0; }
    // Tells the dependents that the host drops the parameter.
    void goAway();

private:
    HostCore* core_;
    std::string name_;
    int32_t int_;
    double float_;
    std::u16string text_;
};

} // namespace Quillet
