// StringObject: the interfaces through which the host reads and writes the
// text, each forwarded to the String it wraps.
#include "base/stringobject.h"
#include <cstring>

namespace Quillet {

namespace {
constexpr const char kStringObjectName[] = "StringObject";
}

StringObject::StringObject(const char* text) : String(text) {}

StringObject::~StringObject() = default;

tresult StringObject::queryInterface(const uint8_t* interfaceId, void** object) {
    if (object == nullptr)
        return kInvalidArgument;
    // The cast before the store matters: object receives a bare address, and each interface part
    // of this class sits at its own offset with its own method table.
    if (tuidEqual(interfaceId, IStringResult::iid.data())) {
        addRef();
        *object = static_cast<IStringResult*>(this);
        return kResultOk;
    }
    if (tuidEqual(interfaceId, IString::iid.data())) {
        addRef();
        *object = static_cast<IString*>(this);
        return kResultOk;
    }
    return FObject::queryInterface(interfaceId, object);
}

// One override serves the FObject, IStringResult and IString parts, so references taken through
// different parts share one count.
uint32_t StringObject::addRef() { return FObject::addRef(); }

uint32_t StringObject::release() { return FObject::release(); }

const char* StringObject::className() const { return kStringObjectName; }

// The null test keeps strcmp from a null name; "FObject" with includeBases false gives false.
bool StringObject::isClassOrBase(const char* name, bool includeBases) const {
    if (name != nullptr && std::strcmp(name, kStringObjectName) == 0)
        return true;
    return includeBases && FObject::isClassOrBase(name, includeBases);
}

void StringObject::setText(const char* text) { assign(text, -1, true); }

void StringObject::setNarrowText(const char* text) { assign(text, -1, true); }

void StringObject::setWideText(const char16_t* text) { assign(text, -1, true); }

// This may switch the held width, so isWideText can answer differently afterwards and a pointer
// from getWideText must not be kept across it.
const char* StringObject::getNarrowText() { return narrowText(); }

const char16_t* StringObject::getWideText() { return wideText(); }

// The void pointer carries no width, so wide must match the units stored.
void StringObject::adoptBuffer(void* buffer, bool wide) { adopt(buffer, wide); }

bool StringObject::isWideText() { return isWide(); }

} // namespace Quillet
