// FixedStringObject: short 8-bit text stays in the fixed buffer; anything else
// spills to the StringObject's storage.
#include "extension/fixed_string_object.h"
#include <cstring>

namespace Quillet {

FixedStringObject::FixedStringObject(const char* text) { takeNarrow(text); }

void FixedStringObject::takeNarrow(const char* text) {
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    // 127 characters still fit, as fixed_ has one more byte for the terminator; 128 go to the
    // StringObject.
    if (length > kFixedCapacity) {
        inFixed_ = false;
        StringObject::setNarrowText(text);
        return;
    }
    // Null text has length 0 and skips the copy, ending as empty text.
    if (length > 0)
        std::memcpy(fixed_, text, length);
    fixed_[length] = '\0';
    inFixed_ = true;
}

void FixedStringObject::spill() {
    if (!inFixed_)
        return;
    inFixed_ = false;
    // The qualified call bypasses this class's override, which would put the short text back into
    // fixed_ and set inFixed_ again.
    StringObject::setNarrowText(fixed_);
}

void FixedStringObject::setText(const char* text) { takeNarrow(text); }

void FixedStringObject::setNarrowText(const char* text) { takeNarrow(text); }

void FixedStringObject::setWideText(const char16_t* text) {
    inFixed_ = false;
    StringObject::setWideText(text);
}

const char* FixedStringObject::getNarrowText() { return inFixed_ ? fixed_ : StringObject::getNarrowText(); }

const char16_t* FixedStringObject::getWideText() {
    // The base reads only its own storage, so short text must move there first.
    spill();
    return StringObject::getWideText();
}

void FixedStringObject::adoptBuffer(void* buffer, bool wide) {
    // From here reads go to the base, not to older text left in fixed_.
    inFixed_ = false;
    StringObject::adoptBuffer(buffer, wide);
}

bool FixedStringObject::isWideText() { return inFixed_ ? false : StringObject::isWideText(); }

} // namespace Quillet
