// FixedStringObject: a StringObject that keeps short 8-bit text in a buffer
// of its own, so a setting read on every meter frame makes no heap calls.
// Text that does not fit, 16-bit text and adopted buffers go to the
// StringObject's own storage, so every text reads back as it would from a
// plain StringObject. Read it through the IString operations
// (getNarrowText ...): the String part does not hold the short text.
#pragma once
#include <cstdint>
#include "base/stringobject.h"

namespace Quillet {

class FixedStringObject : public StringObject {
public:
    static constexpr uint32_t kFixedCapacity = 127; // 8-bit units, without the terminator

    // Count 1; the text is a copy of the terminated 8-bit text (null: empty).
    explicit FixedStringObject(const char* text = nullptr);

    void setText(const char* text) override;
    void setNarrowText(const char* text) override;
    void setWideText(const char16_t* text) override;
    const char* getNarrowText() override;
    const char16_t* getWideText() override;
    void adoptBuffer(void* buffer, bool wide) override;
    bool isWideText() override;

private:
    void takeNarrow(const char* text);
    // Moves the buffer's text into the StringObject's storage.
    void spill();

    // Not cleared first: takeNarrow writes the text and its terminator, and
    // the buffer is read only while it holds them (inFixed_).
    char fixed_[kFixedCapacity + 1];
    bool inFixed_ = true;
};

} // namespace Quillet
