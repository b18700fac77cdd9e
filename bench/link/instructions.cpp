// Instructions of the module's idle handlers per host pass and per meter
// frame, counted by callgrind (valgrind) while kx-host runs natively: the
// counts are zeroed when a state begins and dumped when it ends, so start-up
// is not in them.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "bench/link/bench.h"
#include "bench/link/bench_clock.h"

namespace Quillet::Bench {

namespace {

// Takes one host process under callgrind through three states, each building on the one before: no
// console, console linked, meters shown. In each state the host settles for a second, the counters
// are zeroed, a window passes, and a dump is requested and read back. readCallgrind adds up the
// costs of the calls from the idle pass into the module. The linked state's cost per pass is kept,
// so that the last state can subtract it and leave the share of the meter frames.
struct IdleCost {
    double passes = 0;       // calls of the extension's onIdle
    double instructions = 0; // inclusive, both idle handlers of the module
};

// Sums the calls that the host's idle pass makes to an onIdle of the module
// (--compress-strings=no, so every name is written out).
IdleCost readCallgrind(const std::string& path) {
    std::ifstream file(path);
    std::string line, caller, callee;
    IdleCost cost;
    bool counting = false;
    double calls = 0;
    bool extension = false;
    while (std::getline(file, line)) {
        // In callgrind's format the line after "calls=" holds a position and the inclusive cost of
        // those calls. For example, "calls=250 40" followed by "12 90000" adds 90000 instructions
        // and, for the extension, 250 passes.
        if (counting) {
            counting = false;
            const size_t space = line.find(' ');
            if (space != std::string::npos) {
                cost.instructions += std::stod(line.substr(space + 1));
                if (extension)
                    cost.passes += calls;
            }
            continue;
        }
        // The caller stays in force until the next "fn=" line, while "cfn=" names the callee of
        // the "calls=" line that follows it. Matching at offset 0 keeps "cfn=" from being taken
        // for "fn=".
        if (line.rfind("fn=", 0) == 0) {
            caller = line.substr(3);
        } else if (line.rfind("cfn=", 0) == 0) {
            callee = line.substr(4);
        } else if (line.rfind("calls=", 0) == 0) {
            if (caller.find("SimulatedHost::idleOnce") != std::string::npos &&
                callee.find("::onIdle()") != std::string::npos) {
                counting = true;
                calls = std::stod(line.substr(6));
                // Both handlers add instructions, but only this one adds passes; otherwise a pass
                // that calls both would count twice and halve the cost per pass.
                extension = callee.find("KX_Qel") != std::string::npos;
            }
        }
    }
    return cost;
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string list = path != nullptr ? path : "/usr/bin:/bin";
    size_t begin = 0;
    while (begin <= list.size()) {
        size_t end = list.find(':', begin);
        // The last entry has no colon after it. Setting end to the size makes begin size + 1,
        // which ends the loop.
        if (end == std::string::npos)
            end = list.size();
        if (access((list.substr(begin, end - begin) + "/" + program).c_str(), X_OK) == 0)
            return true;
        begin = end + 1;
    }
    return false;
}

int runQuietly(const std::vector<std::string>& argv) {
    std::vector<const char*> args;
    for (const std::string& a : argv)
        args.push_back(a.c_str());
    args.push_back(nullptr);
    platform::ChildProcess* child = platform::processStart(args.data(), nullptr, true);
    if (child == nullptr)
        return -1;
    char buffer[512];
    // Reading the output away keeps the child from stalling on a full pipe before it can end.
    while (platform::processRead(child, buffer, 30000) > 0) {
    }
    int32_t status = -1;
    platform::processWait(child, 30000, &status);
    platform::processRelease(child);
    return status;
}

// The dump files of that output prefix, newest number last.
std::vector<std::string> dumps(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (std::string(e->d_name).rfind(prefix, 0) == 0)
                names.push_back(folder + "/" + e->d_name);
        closedir(dir);
    }
    return names;
}

} // namespace

bool callgrindAvailable() { return onPath("valgrind") && onPath("callgrind_control"); }

void measureInstructions(const Config& config, Report& report) {
    const std::string folder = "/tmp";
    // The process id keeps the dumps of benchmarks running side by side apart, and limits the
    // deletion at the end to this run's files.
    const std::string prefix = "kx-bench-callgrind-" + std::to_string(getpid());
    Session s;
    s.port = freeConsolePort();
    HostLaunch launch = hostLaunch(config, Platform::Native, ModuleKind::Extension, s.port);
    launch.command.insert(launch.command.begin(),
                          {"valgrind", "--tool=callgrind", "--compress-strings=no", "--compress-pos=no",
                           "--callgrind-out-file=" + folder + "/" + prefix + ".out"});
    // Started without a console because the first state is measured without one; the long limit
    // allows for the slow start under valgrind.
    startSession(s, launch, false, 120000);
    const int64_t windowUs = static_cast<int64_t>(config.quick ? 3 : 10) * 1'000'000;
    const std::string pid = std::to_string(s.host.pid());
    IdleCost linked;
    for (const char* state : {"no console, nothing pending", "linked", "linked + meters"}) {
        const std::string name = state;
        if (name == "linked") {
            s.console = std::make_unique<BenchConsole>(s.port);
            if (!s.console->waitLinked(60000))
                throw std::runtime_error("the console did not link under valgrind:\n" + s.host.transcript());
        } else if (name == "linked + meters") {
            s.console->link().showMeters(kMeterIntervalMs);
        }
        // Start-up, linking and the switch to meters get a second to die down before the counters
        // are zeroed. Once there is a console it has to be pumped, since sleeping would leave its
        // link unattended.
        if (s.console)
            s.console->pumpFor(1'000'000);
        else
            sleepUs(1'000'000);
        const size_t before = dumps(folder, prefix).size();
        runQuietly({"callgrind_control", "-z", pid});
        const size_t frameFrom = s.console ? s.console->frames().size() : 0;
        if (s.console)
            s.console->pumpFor(windowUs);
        else
            sleepUs(windowUs);
        runQuietly({"callgrind_control", "-d", pid});
        std::vector<std::string> files = dumps(folder, prefix);
        // Without a new file, files.back() would be the dump of an earlier state and its counts
        // would be reported under this name.
        if (files.size() <= before)
            throw std::runtime_error("callgrind wrote no dump for " + name);
        // The folder listing has no useful order. Shorter names go first, so a dump ending in ".2"
        // comes before one ending in ".10", which plain text order would reverse.
        std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        const IdleCost cost = readCallgrind(files.back());
        // Also guards the division by passes below.
        if (cost.passes <= 0)
            throw std::runtime_error("no idle pass of the module in " + files.back());
        Row& row = report
                       .table("instructions", "Instructions of the module",
                              "callgrind counts (machine-independent), inclusive, both idle handlers of the module; "
                              "--idle-ms 10")
                       .row(name);
        row.add("passes", cost.passes);
        row.add("instructions/pass", cost.instructions / cost.passes);
        if (name == "linked")
            linked = cost;
        if (name == "linked + meters" && s.console) {
            double frames = 0;
            // Starts at frameFrom, so meter frames from the settling second are left out.
            for (size_t i = frameFrom; i < s.console->frames().size(); ++i)
                if (s.console->frames()[i].text.rfind("MeterLevels", 0) == 0)
                    ++frames;
            const double perPass = linked.passes > 0 ? linked.instructions / linked.passes : 0;
            row.add("meter frames", frames);
            // If a linked pass costs 1000 instructions, then 500 passes with 620,000 instructions
            // and 40 meter frames give (620,000 - 500,000) / 40 = 3000 per frame.
            if (frames > 0)
                row.add("instructions/meter frame", (cost.instructions - perPass * cost.passes) / frames);
        }
    }
    s.console->link().stop();
    s.host.stop(60000);
    // KX_BENCH_KEEP_CALLGRIND=1 keeps the dumps, for callgrind_annotate.
    const char* keep = std::getenv("KX_BENCH_KEEP_CALLGRIND");
    // Comes after the host has stopped, because callgrind writes another file when its program
    // ends and that one has to be found too.
    for (const std::string& file : dumps(folder, prefix)) {
        if (keep != nullptr && std::string(keep) == "1")
            std::cerr << "kx-bench: callgrind dump kept: " << file << "\n";
        else
            unlink(file.c_str());
    }
}

} // namespace Quillet::Bench
