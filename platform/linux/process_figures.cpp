// Process figures from /proc.
#include "platform/process_figures.h"

#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace Quillet::platform {

namespace {

// Entries of a directory other than "." and "..", or -1.
int64_t countEntries(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr)
        return -1;
    int64_t count = 0;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            ++count;
    }
    closedir(dir);
    return count;
}

// The kB value of a "Name:   1234 kB" line of /proc/.../status, or -1.
int64_t statusKilobytes(const std::string& path, const char* name) {
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr)
        return -1;
    char line[256];
    int64_t value = -1;
    const size_t nameLength = std::strlen(name);
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::strncmp(line, name, nameLength) == 0 && line[nameLength] == ':') {
            long long kb = -1;
            if (std::sscanf(line + nameLength + 1, "%lld", &kb) == 1)
                value = kb;
            break;
        }
    }
    std::fclose(file);
    return value;
}

} // namespace

bool processFigures(uint32_t processId, ProcessFigures* figures) {
    if (figures == nullptr)
        return false;
    const std::string base = processId == 0 ? std::string("/proc/self") : "/proc/" + std::to_string(processId);
    // The listing itself holds one descriptor while it counts.
    const int64_t descriptors = countEntries(base + "/fd");
    const int64_t threads = countEntries(base + "/task");
    const int64_t residentKb = statusKilobytes(base + "/status", "VmRSS");
    if (descriptors < 0 || threads < 0 || residentKb < 0)
        return false;
    figures->descriptors = static_cast<uint32_t>(processId == 0 ? descriptors - 1 : descriptors);
    figures->threads = static_cast<uint32_t>(threads);
    figures->memoryBytes = static_cast<uint64_t>(residentKb) * 1024u;
    return true;
}

} // namespace Quillet::platform
