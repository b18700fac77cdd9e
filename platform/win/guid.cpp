// Identifiers from CoCreateGuid.
#include "platform/guid.h"

#include <cstring>

#include "platform/win/windows_headers.h"
#include <objbase.h>

namespace Quillet::platform {

// Fills 16 bytes with a new GUID, or returns false for a null out or a failed call.
bool generateGuid(uint8_t out[16]) {
    static_assert(sizeof(GUID) == 16, "a GUID is 16 bytes");
    GUID guid{};
    if (out == nullptr || FAILED(CoCreateGuid(&guid))) {
        return false;
    }
    // The bytes keep the order of GUID in memory, so its first three fields are little-endian.
    std::memcpy(out, &guid, sizeof guid);
    return true;
}

} // namespace Quillet::platform
