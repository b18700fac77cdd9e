// Where kx-host and kx-inspect look for the module file.
#pragma once
#include <string>
#include <vector>

namespace Quillet::tools {

// The environment variable that names the module when no option does.
constexpr const char* kModuleVariable = "KX_MODULE";

// A module path as a user means it: a bare file name is the file in the
// current folder ("./name"), never a search of the system's library path.
std::string modulePathAsGiven(const std::string& path);

// Where a program whose own file is programPath looks for the module, in
// order: beside the program (the build tree, a Windows folder), then the
// module folder of the installed layout, found from the program's folder.
std::vector<std::string> defaultModuleCandidates(const std::string& programPath);

// The first candidate that exists; the first one when none does, so that
// the load fails naming the place looked at first.
std::string defaultModulePath(const std::string& programPath);

// The module a program loads: the given path when not empty, then the
// variable's value when set and not empty, then the default.
std::string chooseModulePath(const std::string& given, const char* variable, const std::string& programPath);

} // namespace Quillet::tools
