// StringObject: a String inside an FObject, through which the host writes
// text (IStringResult, IString). The module typically keeps one on its stack
// for a single host call and destroys it itself afterwards.
#pragma once
#include "base/fobject.h"
#include "base/fstring.h"
#include "base/istring.h"

namespace Quillet {

class StringObject : public FObject, public String, public IStringResult, public IString {
public:
    // Count 1; the text is a copy of the terminated 8-bit text (null: empty 8-bit).
    explicit StringObject(const char* text = nullptr);
    ~StringObject() override;

    // IStringResult and IString answer with their own part, after one
    // addRef; every other identifier goes to FObject. All three operations
    // act on the whole object, whichever part they are called through.
    tresult queryInterface(const uint8_t* interfaceId, void** object) override;
    uint32_t addRef() override;
    uint32_t release() override;

    // "StringObject"; with includeBases also "FObject".
    const char* className() const override;
    bool isClassOrBase(const char* name, bool includeBases) const override;

    // IStringResult: assign(text, -1, true).
    void setText(const char* text) override;
    // IString
    void setNarrowText(const char* text) override;      // assign(text, -1, true)
    void setWideText(const char16_t* text) override;    // assign(text, -1, true)
    const char* getNarrowText() override;               // narrowText(): converts in place
    const char16_t* getWideText() override;             // wideText(): converts in place
    void adoptBuffer(void* buffer, bool wide) override; // adopt(buffer, wide)
    bool isWideText() override;                         // the width bit
};

} // namespace Quillet
