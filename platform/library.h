// Loading a module file and finding its exports.
#pragma once
#include <string>

namespace Quillet::platform {

struct LibraryObject;
using LibraryHandle = LibraryObject*;

// Loads the module at path. Null on failure, with a readable reason in
// *error when error is not null.
LibraryHandle libraryOpen(const char* path, std::string* error);
// The address of an exported symbol, or null.
void* librarySymbol(LibraryHandle library, const char* name);
// Unloads; false for null.
bool libraryClose(LibraryHandle library);

// File-name suffix of a module on this platform: ".so" or ".dll".
const char* libraryFileSuffix();

} // namespace Quillet::platform
