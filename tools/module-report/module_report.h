// Loads a module file through its exports and describes what its factory
// publishes, as a host developer would want to see it.
#pragma once
#include <string>

namespace Quillet::tools {

// Writes the report to out. Returns 0 on success, 1 when the module cannot
// be loaded, lacks an export or gives no factory (the reason is in out).
int describeModule(const std::string& path, std::string& out);

// Text of a fixed 8-bit field (stops at the field's end) and of a 16-bit
// field; units outside 7-bit ASCII are written as \uXXXX.
std::string fieldText(const char* field, size_t capacity);
std::string fieldText(const char16_t* field, size_t capacity);
std::string identifierText(const uint8_t* bytes); // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}

} // namespace Quillet::tools
