// The module file to load: the one given on the command line or in the
// variable, else the first that exists next to the program or in its install folder.
#include "tools/module-report/module_location.h"
#include <filesystem>
#include <system_error>
#include "platform/library.h"

#ifndef KX_MODULEDIR_FROM_BINDIR
// "." stands for no separate module folder, and defaultModuleCandidates then offers one candidate.
#define KX_MODULEDIR_FROM_BINDIR "."
#endif

namespace Quillet::tools {
namespace {

// Keeps the final slash, so a file name can be appended directly: "bin/tool" gives "bin/".
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

bool fileExists(const std::string& path) {
    std::error_code error;
    // The error_code overload reports a failed lookup as false instead of throwing.
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

std::string modulePathAsGiven(const std::string& path) {
    if (path.empty() || path.find_first_of("/\\") != std::string::npos)
        return path;
#ifdef _WIN32
    // "C:name" is relative to drive C's current folder, not a bare name.
    if (path.size() > 1 && path[1] == ':')
        return path;
#endif
    return "./" + path;
}

std::vector<std::string> defaultModuleCandidates(const std::string& programPath) {
    const std::string folder = folderOf(programPath);
    const std::string file = std::string("kx_extension") + platform::libraryFileSuffix();
    std::vector<std::string> candidates{folder + file};
    const std::string installed = KX_MODULEDIR_FROM_BINDIR;
    // With "../lib" and a program in /usr/bin/, the normalised folder is /usr/lib/.
    if (installed != ".")
        candidates.push_back(std::filesystem::path(folder + installed + "/" + file).lexically_normal().string());
    return candidates;
}

std::string defaultModulePath(const std::string& programPath) {
    const std::vector<std::string> candidates = defaultModuleCandidates(programPath);
    for (const std::string& candidate : candidates) {
        if (fileExists(candidate))
            return candidate;
    }
    // The list always holds the entry beside the program, so front() is valid.
    return candidates.front();
}

std::string chooseModulePath(const std::string& given, const char* variable, const std::string& programPath) {
    if (!given.empty())
        return modulePathAsGiven(given);
    if (variable != nullptr && *variable != 0)
        return modulePathAsGiven(variable);
    return defaultModulePath(programPath);
}

} // namespace Quillet::tools
