// IDependent: the change-notification callback that the host calls on an
// object registered as a dependent of one of its objects.
#pragma once
#include <cstdint>
#include "module/interfaces/funknown.h"

namespace Quillet {

class IDependent : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x6A1C9E42, 0x3B7D, 0x4F05, 0x9C, 0x21, 0x58, 0xE4, 0x0D, 0x7A, 0xB3, 0x16);

    // Messages the host sends with update().
    static constexpr int32_t kChanged = 1;
    static constexpr int32_t kGoingAway = 2;

    // changed: the object that changed (borrowed, may be null); message:
    // kChanged, kGoingAway or another value, which the receiver may ignore.
    virtual void update(FUnknown* changed, int32_t message) = 0;
};

} // namespace Quillet
