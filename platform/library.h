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

// The full path of the running program's own file, symbolic links resolved,
// so that a program can find the files installed with it wherever it was
// started from. Empty when the system cannot tell.
std::string executablePath();

} // namespace Quillet::platform
