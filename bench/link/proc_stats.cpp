// Samples a process's run time (schedstat) and context switches (status) summed
// over all its threads from /proc.
#include "bench/link/proc_stats.h"

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "bench/link/bench_clock.h"

namespace Quillet::Bench {

namespace {

// Gives an empty list when the folder cannot be opened, as for a process that has ended; its
// sample then holds zeros and no worker.
std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(dir);
    }
    return names;
}

// Reads to the end without asking for a size, which /proc files report as 0. An unreadable file
// gives an empty text.
std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Takes the first match. "voluntary_ctxt_switches:" is also the tail of the nonvoluntary line, and
// is read correctly because the kernel prints the voluntary line first. A missing field counts as
// 0.
uint64_t statusField(const std::string& status, const std::string& name) {
    const size_t at = status.find(name + ":");
    return at == std::string::npos ? 0 : std::stoull(status.substr(at + name.size() + 1));
}

} // namespace

ProcSample sampleProcess(uint32_t pid) {
    ProcSample sample;
    sample.atUs = nowUs();
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
    // A thread that ends between the listing and the reads yields empty texts and adds nothing to
    // the sums.
    for (const std::string& task : entries(tasks)) {
        std::istringstream schedstat(fileText(tasks + task + "/schedstat"));
        uint64_t runNs = 0;
        if (schedstat >> runNs)
            sample.runNs += runNs;
        const std::string status = fileText(tasks + task + "/status");
        const uint64_t switches =
            statusField(status, "voluntary_ctxt_switches") + statusField(status, "nonvoluntary_ctxt_switches");
        sample.switches += switches;
        // A prefix test, because comm ends with a newline.
        if (fileText(tasks + task + "/comm").rfind("VSSOCK", 0) == 0)
            sample.workerSwitches = static_cast<int64_t>(switches);
    }
    return sample;
}

uint32_t findProcess(const std::string& comm, const std::string& entry) {
    for (const std::string& name : entries("/proc")) {
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string c = fileText("/proc/" + name + "/comm");
        while (!c.empty() && (c.back() == '\n'))
            c.pop_back();
        if (c.rfind(comm, 0) != 0)
            continue;
        // The entries of environ are separated by NUL bytes and compared whole, so port 80 does
        // not match an entry for port 8080.
        const std::string environment = fileText("/proc/" + name + "/environ");
        std::istringstream parts(environment);
        std::string part;
        while (std::getline(parts, part, '\0'))
            if (part == entry)
                return static_cast<uint32_t>(std::stoul(name));
    }
    return 0;
}

} // namespace Quillet::Bench
