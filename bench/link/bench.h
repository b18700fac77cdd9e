// What one benchmark run needs: where the programs are, how long and how
// often to measure, and the sessions (a host with the module, a console on
// it) that the measurements start.
#pragma once
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/link/bench_console.h"
#include "bench/link/bench_host.h"
#include "bench/link/report.h"

namespace Quillet::Bench {

struct Config {
    bool quick = false;
    int runs = 3;
    int trials = 500; // per latency and per run
    int meterSeconds = 30;
    int loadSeconds = 10;   // CPU window
    int heapSeconds = 5;    // heap-count window per state
    std::string nativeBin;  // kx-host, kx_extension.so, kx_probe_module.so, kx_heap_counter.so, kx_bench_echo
    std::string windowsBin; // kx-host.exe, kx_extension.dll, kx_probe_module.dll, kx_bench_echo.exe; empty: none
    std::string winePrefix;
    bool callgrind = true;
    bool checkZeroHeap = false;
    std::vector<std::string> only; // measurement names; empty: all
    uint32_t seed = 15;
};

// The interval the meter measurements ask for.
inline constexpr int kMeterIntervalMs = 20;

enum class Platform { Native, Wine };
enum class ModuleKind { Extension, Probe };

const char* platformName(Platform platform);
bool wanted(const Config& config, const std::string& measurement);
std::vector<Platform> platforms(const Config& config);

// How to start kx-host for that platform and module, on that console port.
HostLaunch hostLaunch(const Config& config, Platform platform, ModuleKind module, uint16_t port);
// How to start a program of the build (kx_bench_echo) on that platform.
std::vector<std::string> programCommand(const Config& config, Platform platform, const std::string& name);
std::vector<std::string> platformEnvironment(const Config& config, Platform platform);
uint16_t freeConsolePort();

// A host with the module and, when asked, a console linked to it.
struct Session {
    uint16_t port = 0;
    BenchHost host;
    std::unique_ptr<BenchConsole> console;
};

// Starts the host (launch ready to go, port set) and waits for "host: ready";
// with a console, waits until it is linked and has the full report.
// Throws std::runtime_error with the host's last lines when it fails.
void startSession(Session& session, const HostLaunch& launch, bool withConsole, uint32_t readyTimeoutMs);

// The host's idle period P in ms, measured by a batch of commands that the
// host runs one per pass, while the console (if any) keeps its link.
double measurePeriod(Session& session, int commands);

void measureRoundTrip(const Config& config, Report& report);
void measureLatency(const Config& config, Report& report, std::mt19937& random);
void measureMeters(const Config& config, Report& report);
void measureMarkers(const Config& config, Report& report);
void measureLoad(const Config& config, Report& report);
// Send and receive completion times and the worker's idle wake-ups, from
// vcom_worker_bench.
void measureCompletion(const Config& config, Report& report);
// False when a module's heap-call count in a steady state is not 0.
bool measureHeap(const Config& config, Report& report);
bool callgrindAvailable();
void measureInstructions(const Config& config, Report& report);

} // namespace Quillet::Bench
