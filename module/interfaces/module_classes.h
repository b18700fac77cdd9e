// Identifiers and creation functions of the two classes the module registers.
#pragma once
#include "module/interfaces/funknown.h"

namespace Quillet {

// KX_Qel, the console-link extension.
constexpr TuidBytes kClassIdKxQel =
    makeTuid(0x3F6B2E10, 0x47C2, 0x4D8E, 0x9A, 0x61, 0x0B, 0x7E, 0x52, 0xC4, 0x19, 0xA1);
// VComPlus_Qel, the connection service.
constexpr TuidBytes kClassIdVComPlusQel =
    makeTuid(0x3F6B2E11, 0x47C2, 0x4D8E, 0x9A, 0x61, 0x0B, 0x7E, 0x52, 0xC4, 0x19, 0xA2);

// Each returns a new object with one reference, or null.
FUnknown* createExtensionInstance(void* context);
FUnknown* createServiceInstance(void* context);

} // namespace Quillet
