// Measures the network worker: how often it wakes and how much CPU it uses
// while no socket is busy (no sockets at all, then a listener waiting for a
// connection and a connection waiting for bytes), and how long a receive and
// a send take to complete.
//
// Usage: vcom_worker_bench [seconds per idle measurement, default 3]
//                          [completions measured of each kind, default 200]
//
// Besides the text for people, each figure is printed once more on a line
// of its own for kx-bench (tools/bench.sh), which reads them:
//   figure idle-passes <name> <passes per second>
//   figure completion <receive|send> <median> <p90> <p99> <max> (microseconds)
//
// CPU time comes from the kernel's /proc files: natively the worker
// thread's own run time (schedstat, nanoseconds); under Wine, where the
// Windows thread identifier is not the kernel's, the whole process's user
// and system time (stat, in ticks of 10 ms).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sockets.h"
#include "platform/threads.h"
#include "vcom/network_layer.h"
#include "vcom/network_layer_internal.h"
#include "vcom/vs_system.h"

using namespace Quillet;
using namespace Quillet::VCOM;
using Clock = std::chrono::steady_clock;

namespace {

std::atomic<int> gAccepts{0};
std::atomic<int> gReceives{0};
std::atomic<int> gSends{0};
std::atomic<int32_t> gLastAccept{-1};
std::atomic<int64_t> gLastEventNs{0};

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void onCompletion(int32_t, const DriverEvent* event) {
    gLastEventNs.store(nowNs());
    switch (event->type) {
    case kEventAcceptFinished:
        gLastAccept.store(event->value);
        ++gAccepts;
        break;
    case kEventReceiveFinished:
        ++gReceives;
        break;
    case kEventSendFinished:
        ++gSends;
        break;
    default:
        break;
    }
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// CPU time in nanoseconds of the worker (natively) or of the process (under
// Wine); -1 when the kernel does not tell.
int64_t cpuNs(uint32_t workerId) {
#ifdef _WIN32
    (void)workerId;
    const std::string stat = readFile("Z:\\proc\\self\\stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(stat.substr(close + 2));
    std::vector<std::string> values;
    for (std::string value; fields >> value;) {
        values.push_back(value);
    }
    if (values.size() < 13) {
        return -1;
    }
    // Fields 14 and 15 of the line (utime, stime), counted after the name.
    const int64_t ticks = std::atoll(values[11].c_str()) + std::atoll(values[12].c_str());
    return ticks * 10'000'000;
#else
    const std::string text = readFile("/proc/self/task/" + std::to_string(workerId) + "/schedstat");
    return text.empty() ? -1 : std::atoll(text.c_str());
#endif
}

// Voluntary context switches of the worker (natively), -1 otherwise.
int64_t voluntarySwitches(uint32_t workerId) {
#ifdef _WIN32
    (void)workerId;
    return -1;
#else
    const std::string status = readFile("/proc/self/task/" + std::to_string(workerId) + "/status");
    const size_t at = status.find("voluntary_ctxt_switches:");
    return at == std::string::npos ? -1 : std::atoll(status.c_str() + at + 24);
#endif
}

void measureIdle(const char* what, const char* key, uint32_t workerId, double seconds) {
    const uint64_t passes0 = vswsLoopPasses();
    const int64_t cpu0 = cpuNs(workerId);
    const int64_t switches0 = voluntarySwitches(workerId);
    const auto start = Clock::now();
    platform::sleepMs(static_cast<uint32_t>(seconds * 1000));
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double passes = static_cast<double>(vswsLoopPasses() - passes0) / elapsed;
    const int64_t cpu1 = cpuNs(workerId);
    const int64_t switches1 = voluntarySwitches(workerId);
    std::printf("figure idle-passes %s %.3f\n", key, passes);
    std::printf("%-40s %8.0f loop passes/s", what, passes);
    if (cpu0 >= 0 && cpu1 >= 0) {
        const double cpuShare = static_cast<double>(cpu1 - cpu0) / (elapsed * 1e9) * 100.0;
        std::printf("   CPU %6.3f %% of one core (%s)", cpuShare,
#ifdef _WIN32
                    "whole process"
#else
                    "worker thread"
#endif
        );
    }
    if (switches0 >= 0 && switches1 >= 0) {
        std::printf("   %7.0f voluntary switches/s", static_cast<double>(switches1 - switches0) / elapsed);
    }
    std::printf("\n");
}

bool waitFor(const std::atomic<int>& counter, int target, int timeoutMs = 5000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (counter.load() < target) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// The nearest-rank percentile of sorted samples.
double percentile(const std::vector<double>& sorted, double share) {
    const size_t rank = static_cast<size_t>(share * static_cast<double>(sorted.size()) + 0.999999);
    return sorted[std::min(sorted.size(), std::max<size_t>(rank, 1)) - 1];
}

void printLatencies(const char* what, const char* key, std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    if (micros.empty()) {
        return;
    }
    const double p50 = percentile(micros, 0.5), p90 = percentile(micros, 0.9), p99 = percentile(micros, 0.99);
    std::printf("%-40s median %8.1f us   p90 %8.1f us   p99 %8.1f us   max %8.1f us   (%zu runs)\n", what, p50, p90,
                p99, micros.back(), micros.size());
    std::printf("figure completion %s %.3f %.3f %.3f %.3f\n", key, p50, p90, p99, micros.back());
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const int samples = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    if (platform::socketsStartup() != 0 || vsInit() != VS_OK || vswsStart() != DRV_SUCCESS) {
        std::fprintf(stderr, "the network layer did not start\n");
        return 1;
    }
    VsThreadInfo worker{};
    vsThreadInfo(vswsWorkerThread(), &worker);
    std::printf("worker \"%s\", thread %u\n", worker.name, worker.threadId);

    measureIdle("idle, no sockets", "no-sockets", worker.threadId, seconds);

    OpenParameters parameters;
    parameters.address.family = kFamilyIPv4;
    const uint8_t loopback[4] = {127, 0, 0, 1};
    std::memcpy(parameters.address.address, loopback, 4);
    const int32_t listener = vswsOpen(parameters, kCallbackMode, onCompletion).raw();
    const int32_t port = vswsLocalPort(listener).raw();
    SocketAddressRecord peer;
    // The requests' own results are pending at best; their completions are
    // waited for below, each with a time-out.
    static_cast<void>(vswsAccept(listener, &peer));
    const platform::SocketHandle client = platform::sockCreateStreamV4();
    if (listener < 0 || port <= 0 || platform::sockConnectV4(client, loopback, static_cast<uint16_t>(port)) != 0 ||
        !waitFor(gAccepts, 1) || gLastAccept.load() < 0) {
        std::fprintf(stderr, "no connection\n");
        return 1;
    }
    const int32_t connection = gLastAccept.load();
    static uint8_t buffer[kReceiveLength];
    static_cast<void>(vswsAccept(listener, &peer));
    static_cast<void>(vswsReceive(connection, buffer));
    measureIdle("idle, listener and connection waiting", "sockets-waiting", worker.threadId, seconds);

    // Receive: from the client's send to the completion.
    std::vector<double> receiveMicros;
    const uint8_t byte = 0x55;
    for (int i = 0; i < samples; ++i) {
        static_cast<void>(vswsReceive(connection, buffer));
        platform::sleepMs(static_cast<uint32_t>(i % 3));
        const int64_t start = nowNs();
        platform::sockSend(client, {&byte, 1});
        if (!waitFor(gReceives, i + 1)) {
            std::fprintf(stderr, "receive %d did not complete\n", i);
            return 1;
        }
        receiveMicros.push_back(static_cast<double>(gLastEventNs.load() - start) / 1000.0);
    }
    printLatencies("receive completion after the peer sent", "receive", receiveMicros);

    // Send: from the request (bytes go out at once) to the completion,
    // which the worker reports on its next pass.
    std::vector<double> sendMicros;
    uint8_t drain[64];
    for (int i = 0; i < samples; ++i) {
        platform::sleepMs(static_cast<uint32_t>(i % 3));
        const int64_t start = nowNs();
        static_cast<void>(vswsSend(connection, &byte, 1));
        if (!waitFor(gSends, i + 1)) {
            std::fprintf(stderr, "send %d did not complete\n", i);
            return 1;
        }
        sendMicros.push_back(static_cast<double>(gLastEventNs.load() - start) / 1000.0);
        platform::sockRecv(client, drain);
    }
    printLatencies("send completion after the request", "send", sendMicros);

    platform::sockClose(client);
    vswsClose(connection);
    vswsClose(listener);
    vswsStop();
    vsExit();
    platform::socketsCleanup();
    std::printf("figure done\n");
    std::fflush(stdout);
    return 0;
}
