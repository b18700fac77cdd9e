// Windows code page 1252 as Windows maps it.
#pragma once
#include <cstdint>

namespace Quillet::platform {

// The 16-bit unit of a byte; every byte has one.
char16_t cp1252ToUnicode(uint8_t byte);
// The byte of a 16-bit unit, or -1 when code page 1252 has none.
int32_t cp1252FromUnicode(char16_t unit);

} // namespace Quillet::platform
