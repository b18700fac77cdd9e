// CPU and context switches of kx-host with the module and with a module that
// does nothing, and the module's heap calls, with no console, linked, and
// linked with meters at 20 ms.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <utility>
#include <vector>
#include <stdexcept>

#include "bench/heap_counter/heap_counter.h"
#include "bench/link/bench.h"
#include "bench/link/bench_clock.h"
#include "bench/link/proc_stats.h"

namespace Quillet::Bench {

namespace {

// Waited after every change of state, before the first sample, so that the work of linking or of
// asking for meters stays out of the measured window.
constexpr int64_t kSettleUs = 1'000'000;

// Each state builds on the one before: Meters uses the console that entering Linked created. The
// array's order is therefore part of the contract with enter().
enum class State { NoConsole, Linked, Meters };
constexpr State kStates[] = {State::NoConsole, State::Linked, State::Meters};

const char* stateName(State state) {
    switch (state) {
    case State::NoConsole:
        return "no console";
    case State::Linked:
        return "linked";
    case State::Meters:
        return "linked + meters";
    }
    return "";
}

// Moves the session on to the state: links a console, asks for meters.
void enter(Session& s, State state, Platform platform) {
    // NoConsole matches neither branch, so entering it changes nothing. Wine gets four times the
    // native time to link before the run is given up with the host's transcript.
    if (state == State::Linked) {
        s.console = std::make_unique<BenchConsole>(s.port);
        if (!s.console->waitLinked(platform == Platform::Wine ? 60000 : 15000))
            throw std::runtime_error("the console did not link:\n" + s.host.transcript());
    } else if (state == State::Meters) {
        // Needs s.console, which the Linked branch sets; entering Meters first would dereference a
        // null pointer.
        s.console->link().showMeters(kMeterIntervalMs);
    }
}

// Once there is a console, the time passes inside its pumpFor() and not in a plain sleep, so the
// console's end gets to run during settling and measuring.
void wait(Session& s, int64_t us) {
    if (s.console)
        s.console->pumpFor(us);
    else
        sleepUs(us);
}

// The process of kx-host.exe under Wine is found by its console port.
uint32_t hostPid(Session& s, Platform platform) {
    if (platform == Platform::Native)
        return s.host.pid();
    // Each session takes its own port, so the port entry in the environment tells this host from
    // another kx-host.exe. The result is 0 when nothing matches, and measureLoad() then throws.
    return findProcess("kx-host.exe", "KX_CONSOLE_PORT=" + std::to_string(s.port));
}

// Returns true only for a full-sized record with the expected magic; a file that cannot be opened,
// is too short or holds something else gives false.
bool readRecord(const std::string& path, HeapCountRecord* record) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    const ssize_t n = pread(fd, record, sizeof *record, 0);
    close(fd);
    return n == static_cast<ssize_t>(sizeof *record) && record->magic == kHeapCountMagic;
}

} // namespace

namespace {

// What one window of one state measured.
struct LoadFigures {
    double cpu = 0;        // kx-host, % of one core
    double switches = 0;   // kx-host, per second
    double serverCpu = -1; // the wine server, % of one core; -1 natively
    // Context switches of the network worker per second: natively one per
    // wake-up; under Wine each call to the wine server adds its own. -1 when
    // no thread is named "VSSOCK".
    double workerWakes = -1;
};

// The kernel's counters only make sense as differences, so the process is sampled before and after
// the wait. A server of 0 means there is none to sample, and serverCpu then keeps its -1.
LoadFigures measureWindow(Session& s, uint32_t pid, uint32_t server, int64_t windowUs) {
    const ProcSample a = sampleProcess(pid);
    const ProcSample sa = server != 0 ? sampleProcess(server) : ProcSample{};
    wait(s, windowUs);
    const ProcSample b = sampleProcess(pid);
    const ProcSample sb = server != 0 ? sampleProcess(server) : ProcSample{};
    // Uses the samples' own timestamps and not windowUs, because a wait can last longer than asked
    // and the rates would come out too high.
    const double seconds = static_cast<double>(b.atUs - a.atUs) / 1e6;
    LoadFigures figures;
    // One core busy for a second is 1e9 ns, so 1e7 ns is one percent of a second. For example,
    // 50,000,000 ns over 2 s gives 5 / 2 = 2.5 %. Threads are summed, so a busy process can exceed
    // 100 %.
    figures.cpu = static_cast<double>(b.runNs - a.runNs) / 1e7 / seconds;
    figures.switches = static_cast<double>(b.switches - a.switches) / seconds;
    if (server != 0)
        figures.serverCpu = static_cast<double>(sb.runNs - sa.runNs) / 1e7 / seconds;
    // A sample without the worker thread holds -1. The first test catches that in a, the second in
    // b, since -1 is below any real count; workerWakes then stays -1.
    if (a.workerSwitches >= 0 && b.workerSwitches >= a.workerSwitches)
        figures.workerWakes = static_cast<double>(b.workerSwitches - a.workerSwitches) / seconds;
    return figures;
}

} // namespace

// Every run starts a fresh host for each module kind and walks it through the states. Rows are
// found again by label, so further runs add values to the same row, from which the report takes
// its median and range.
void measureLoad(const Config& config, Report& report) {
    // The cast comes before the multiplication so that the product is formed in 64 bits; 2 s
    // becomes 2'000'000 us.
    const int64_t windowUs = static_cast<int64_t>(config.loadSeconds) * 1'000'000;
    const std::string note = "% of one core (user + system, all threads) and context switches per second over " +
                             std::to_string(config.loadSeconds) +
                             " s; --idle-ms 10; the network worker's own switches (natively one per wake-up, "
                             "under Wine also one per call to the wine server)";
    for (Platform platform : platforms(config)) {
        for (int run = 0; run < config.runs; ++run) {
            // The module and the module doing nothing in the same run, so
            // that their ratio compares like with like.
            LoadFigures probe;
            // The real module is measured first, so its figures are kept here until the probe's
            // baseline exists and the ratios can be formed.
            std::vector<std::pair<State, LoadFigures>> module;
            for (ModuleKind kind : {ModuleKind::Extension, ModuleKind::Probe}) {
                Session s;
                s.port = freeConsolePort();
                startSession(s, hostLaunch(config, platform, kind, s.port), false,
                             platform == Platform::Wine ? 180000 : 15000);
                const uint32_t pid = hostPid(s, platform);
                // Matching on WINEPREFIX picks the server of this prefix and not that of another
                // one. If none is found the value is 0, as it is natively, and the server's column
                // is left out.
                const uint32_t server =
                    platform == Platform::Wine ? findProcess("wineserver", "WINEPREFIX=" + config.winePrefix) : 0;
                if (pid == 0)
                    throw std::runtime_error("cannot find the host's process");
                for (State state : kStates) {
                    if (kind == ModuleKind::Probe && state != State::NoConsole)
                        break; // nothing to link to
                    enter(s, state, platform);
                    // The order is enter, settle, measure; the same process is sampled in all
                    // states, so pid and server are looked up only once per session.
                    wait(s, kSettleUs);
                    const LoadFigures figures = measureWindow(s, pid, server, windowUs);
                    const std::string label = std::string(platformName(platform)) + ", " +
                                              (kind == ModuleKind::Extension ? "module" : "module doing nothing") +
                                              ", " + stateName(state);
                    Row& row = report.table("cpu", "CPU of kx-host", note).row(label);
                    row.add("CPU %", figures.cpu);
                    row.add("switches/s", figures.switches);
                    // The -1 marker must not reach the table, where it would count as a
                    // measurement. Rows without the column show a dash.
                    if (figures.serverCpu >= 0)
                        row.add("wineserver CPU %", figures.serverCpu);
                    if (kind == ModuleKind::Extension && figures.workerWakes >= 0)
                        row.add("worker switches/s", figures.workerWakes);
                    // The probe leaves the loop after NoConsole, so this is assigned once per run,
                    // while the module contributes one entry per state.
                    if (kind == ModuleKind::Probe)
                        probe = figures;
                    else
                        module.emplace_back(state, figures);
                }
                // The probe's session never gets a console. Where there is one, its link is
                // stopped before the host it talks to.
                if (s.console)
                    s.console->link().stop();
                s.host.stop();
            }
            for (const auto& [state, figures] : module) {
                Row& row = report
                               .table("cpu-ratio", "CPU against the module doing nothing",
                                      "the module's figures over those of the module doing nothing (no console), "
                                      "measured in the same run; under Wine, CPU is kx-host and the wine server "
                                      "together; excess: the module's CPU % less twice the other's")
                               .row(std::string(platformName(platform)) + ", " + stateName(state));
                // max() turns the "no server" marker into nothing: a host at 3 % with serverCpu -1
                // gives 3 + 0 = 3, not 2.
                const double withServer = figures.cpu + std::max(0.0, figures.serverCpu);
                const double probeWithServer = probe.cpu + std::max(0.0, probe.serverCpu);
                // An idle baseline can measure as zero in a short window; the ratio is then left
                // out for this run, while the excess below needs no division.
                if (probeWithServer > 0)
                    row.add("CPU ratio", withServer / probeWithServer);
                // With the module at 5 % and the other at 2 %, the excess is 5 - 2 * 2 = 1. A
                // negative value means the module costs less than twice the baseline.
                row.add("CPU excess %", withServer - 2 * probeWithServer);
                if (probe.switches > 0)
                    row.add("switches ratio", figures.switches / probe.switches);
            }
        }
    }
}

// Send and receive completion times of the network layer and its worker's
// wake-ups while idle, from vcom_worker_bench (natively and under Wine).
void measureCompletion(const Config& config, Report& report) {
    // Both values go to vcom_worker_bench as its arguments, seconds first and then the sample
    // count; the count also appears in the table's note.
    const int samples = config.quick ? 300 : 2000;
    const std::string seconds = config.quick ? "1" : "3";
    for (Platform platform : platforms(config)) {
        for (int run = 0; run < config.runs; ++run) {
            BenchHost bench; // any program with timed output lines will do
            HostLaunch launch;
            launch.command = programCommand(config, platform, "vcom_worker_bench");
            launch.options = {seconds, std::to_string(samples)};
            launch.environment = platformEnvironment(config, platform);
            std::string error;
            if (!bench.start(launch, &error))
                throw std::runtime_error(error);
            // Parsing starts only after the closing line has been seen, so a run that was cut
            // short throws with its transcript and adds no partial figures.
            if (bench.waitLine("figure done", 0, platform == Platform::Wine ? 300000 : 120000) == BenchHost::kNone)
                throw std::runtime_error("vcom_worker_bench did not finish:\n" + bench.transcript());
            for (size_t i = 0; i < bench.lineCount(); ++i) {
                std::istringstream line(bench.line(i));
                std::string word, kind, key;
                // A result line reads "figure", kind, key, then numbers. Other output is skipped
                // by the first word, and "figure done" passes that test but matches neither kind
                // below.
                line >> word >> kind >> key;
                if (word != "figure")
                    continue;
                const std::string where = platformName(platform);
                if (kind == "completion") {
                    double p50 = 0, p90 = 0, p99 = 0, max = 0;
                    // The numbers must come in this order. A line "figure completion k 10 12 20
                    // 45" adds median 10, p90 12, p99 20 and max 45 to the row that ends in ", k".
                    line >> p50 >> p90 >> p99 >> max;
                    Row& row = report
                                   .table("completion", "Send and receive completion",
                                          "microseconds from the request (send) or from the peer's send (receive) to "
                                          "the completion callback; vcom_worker_bench, " +
                                              std::to_string(samples) + " of each per run")
                                   .row(where + ", " + key);
                    row.add("median us", p50);
                    row.add("p90 us", p90);
                    row.add("p99 us", p99);
                    row.add("max us", max);
                } else if (kind == "idle-passes") {
                    double passes = 0;
                    line >> passes;
                    report
                        .table("worker-idle", "Network worker at idle",
                               "passes of the worker's loop per second with nothing to do; vcom_worker_bench")
                        .row(where + ", " + (key == "no-sockets" ? "no sockets" : "listener and connection waiting"))
                        .add("wake-ups/s", passes);
                }
            }
            bench.stop(10000);
        }
    }
}

// Measures natively only. The result is true when the module made no heap call in any window of
// any run; main() turns false into a failing exit status if --check-zero-heap was given.
bool measureHeap(const Config& config, Report& report) {
    bool allZero = true;
    const int64_t windowUs = static_cast<int64_t>(config.heapSeconds) * 1'000'000;
    // The process id keeps two benches running at the same time from reading each other's counts.
    const std::string path = "/tmp/kx-bench-heap-" + std::to_string(getpid()) + ".bin";
    for (int run = 0; run < config.runs; ++run) {
        Session s;
        s.port = freeConsolePort();
        HostLaunch launch = hostLaunch(config, Platform::Native, ModuleKind::Extension, s.port);
        // The preloaded library counts inside the host process, and the file named in the next
        // entry is how its totals reach this one.
        launch.environment.push_back("LD_PRELOAD=" + config.nativeBin + "/kx_heap_counter.so");
        launch.environment.push_back("KX_HEAP_COUNT_FILE=" + path);
        startSession(s, launch, false, 15000);
        for (State state : kStates) {
            enter(s, state, Platform::Native);
            wait(s, kSettleUs);
            HeapCountRecord a{}, b{};
            if (!readRecord(path, &a))
                throw std::runtime_error("the heap counter wrote no record to " + path);
            // The clock starts after the first record is read and is read again after the second,
            // so the rates divide by the time that passed and not by the nominal window.
            const int64_t start = nowUs();
            // Marks where the host's output stood, so that only lines printed during the window
            // are shown as stacks further down.
            const size_t firstLine = s.host.lineCount();
            wait(s, windowUs);
            readRecord(path, &b);
            const double seconds = static_cast<double>(nowUs() - start) / 1e6;
            // Without the module's code no call could be put down to it, and the zero counts would
            // pass for a module that makes none.
            if (a.moduleFound == 0)
                throw std::runtime_error("the heap counter did not find the module's code");
            Row& row = report
                           .table("heap", "Heap calls of the module",
                                  "calls per second made with the module's code on the stack, in the steady state; "
                                  "natively, with kx_heap_counter.so; --idle-ms 10")
                           .row(stateName(state));
            uint64_t moduleCalls = 0, processCalls = 0;
            for (uint32_t kind = 0; kind < kHeapCallKinds; ++kind) {
                // The record holds running totals, so the window's calls are a difference: 120
                // before and 150 after are 30 calls, or 15 per second over 2 s.
                const uint64_t calls = b.module[kind] - a.module[kind];
                moduleCalls += calls;
                processCalls += b.process[kind] - a.process[kind];
                row.add(std::string(kHeapCallNames[kind]) + "/s", static_cast<double>(calls) / seconds);
            }
            row.add("module calls/s", static_cast<double>(moduleCalls) / seconds);
            row.add("whole host calls/s", static_cast<double>(processCalls) / seconds);
            // One call is enough to fail the check for good, but the remaining states and runs are
            // still measured and reported.
            if (moduleCalls != 0) {
                allZero = false;
                // With KX_HEAP_COUNT_TRACE=1 the counter printed each call's stack.
                std::cerr << "kx-bench: " << moduleCalls << " heap calls of the module while " << stateName(state)
                          << (std::getenv("KX_HEAP_COUNT_TRACE") ? ":" : " (KX_HEAP_COUNT_TRACE=1 shows where)")
                          << "\n";
                // The environment test sits in the loop's condition, so without tracing no line is
                // printed.
                for (size_t i = firstLine; std::getenv("KX_HEAP_COUNT_TRACE") && i < s.host.lineCount(); ++i)
                    std::cerr << "  " << s.host.line(i) << "\n";
            }
        }
        // No null check is needed as in measureLoad(): each session here has passed through
        // Linked, which creates the console or throws.
        s.console->link().stop();
        s.host.stop();
    }
    unlink(path.c_str());
    return allZero;
}

} // namespace Quillet::Bench
