// The two interfaces through which the host writes text into an object that
// the module hands it (a StringObject): IStringResult for a plain 8-bit
// answer, IString for reading and writing either width.
#pragma once
#include <cstdint>
#include "module/interfaces/funknown.h"

namespace Quillet {

class IStringResult : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x2F8B6D14, 0xC0A3, 0x4E71, 0xB5, 0x9E, 0x07, 0x3C, 0x61, 0xD8, 0x4A, 0x2B);

    // Replaces the text with a copy of text (8-bit, terminated); null empties it.
    virtual void setText(const char* text) = 0;
};

class IString : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x9D4E2A70, 0x51B6, 0x4C38, 0x8A, 0x0F, 0xE2, 0x97, 0x35, 0x6C, 0x1B, 0xD4);

    // Replace the text with a copy of terminated 8-bit / 16-bit text; null empties it.
    virtual void setNarrowText(const char* text) = 0;
    virtual void setWideText(const char16_t* text) = 0;
    // The text in the asked width, converting the object's text in place when
    // it is held in the other width. Never null; valid until the next change.
    virtual const char* getNarrowText() = 0;
    virtual const char16_t* getWideText() = 0;
    // Takes buffer (terminated text of the given width, or null) as the new
    // text without copying and frees the old one. The buffer must come from
    // the module's heap (String::allocateBuffer), because the object frees it.
    virtual void adoptBuffer(void* buffer, bool wide) = 0;
    // True when the text is held in 16-bit units.
    virtual bool isWideText() = 0;
};

} // namespace Quillet
