// HostParameter: sets the value and text, and tells dependents only when
// something changed.
#include "host/host_parameter.h"
#include "host/host_text.h"

namespace Quillet {

HostParameter::HostParameter(HostCore& core, std::string name, int32_t intValue, double floatValue, std::u16string text)
    : HostObject(core.live, "parameter " + quoted(name)),
      core_(&core),
      name_(std::move(name)),
      int_(intValue),
      float_(floatValue),
      text_(std::move(text)) {}

tresult HostParameter::displayText(char16_t* buffer, int32_t capacity) { return copyToBuffer(text_, buffer, capacity); }

bool HostParameter::set(int32_t intValue, double floatValue, std::u16string text) {
    // A second setSwitch(true) in a row stops here, so dependents hear nothing.
    if (intValue == int_ && floatValue == float_ && text == text_)
        return false;
    // Stored before the notification, so that a dependent reading back from inside its update gets
    // the new values.
    int_ = intValue;
    float_ = floatValue;
    text_ = std::move(text);
    core_->dependents.notify(*this, IDependent::kChanged);
    return true;
}

bool HostParameter::setSwitch(bool on) { return set(on ? 1 : 0, on ? 1.0 : 0.0, on ? u"On" : u"Off"); }

void HostParameter::goAway() { core_->dependents.notify(*this, IDependent::kGoingAway); }

} // namespace Quillet
