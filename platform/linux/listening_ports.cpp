// Listening ports from /proc: the socket inodes among the process's open
// descriptors, matched against the listening sockets of /proc/net/tcp and
// /proc/net/tcp6.
#include "platform/listening_ports.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace Quillet::platform {

namespace {

// The inodes of the sockets among the process's descriptors.
std::set<unsigned long> ownSocketInodes() {
    std::set<unsigned long> inodes;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr)
        return inodes;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string path = std::string("/proc/self/fd/") + entry->d_name;
        char target[64] = {};
        const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
        unsigned long inode = 0;
        if (length > 0 && std::sscanf(target, "socket:[%lu]", &inode) == 1)
            inodes.insert(inode);
    }
    closedir(dir);
    return inodes;
}

// Adds the ports of the listening sockets in table (a /proc/net/tcp file)
// whose inode is one of inodes.
void addListening(const char* table, const std::set<unsigned long>& inodes, std::set<uint16_t>* ports) {
    std::FILE* file = std::fopen(table, "r");
    if (file == nullptr)
        return;
    char line[512];
    bool header = true;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (header) {
            header = false;
            continue;
        }
        // sl local_address rem_address st tx_queue:rx_queue tr:when retrnsmt uid timeout inode
        char local[64] = {};
        unsigned state = 0;
        unsigned long inode = 0;
        if (std::sscanf(line, "%*s %63s %*s %x %*s %*s %*s %*s %*s %lu", local, &state, &inode) != 3)
            continue;
        constexpr unsigned kListen = 0x0A;
        const char* colon = std::strrchr(local, ':');
        if (state != kListen || colon == nullptr || inodes.count(inode) == 0)
            continue;
        unsigned port = 0;
        if (std::sscanf(colon + 1, "%x", &port) == 1 && port > 0 && port <= 0xFFFF)
            ports->insert(static_cast<uint16_t>(port));
    }
    std::fclose(file);
}

} // namespace

std::vector<uint16_t> listeningTcpPorts() {
    const std::set<unsigned long> inodes = ownSocketInodes();
    std::set<uint16_t> ports;
    if (!inodes.empty()) {
        addListening("/proc/net/tcp", inodes, &ports);
        addListening("/proc/net/tcp6", inodes, &ports);
    }
    return std::vector<uint16_t>(ports.begin(), ports.end());
}

} // namespace Quillet::platform
