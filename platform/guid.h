// Identifier generation.
#pragma once
#include <cstdint>

namespace Quillet::platform {

// Fills 16 bytes with a new identifier in the memory layout of a Windows
// GUID (version-4 random bits on Linux). False, with out unchanged, on failure.
bool generateGuid(uint8_t out[16]);

} // namespace Quillet::platform
