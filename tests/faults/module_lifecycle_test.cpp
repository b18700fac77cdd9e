// The module's whole life, many times in one process, as a host that opens
// and closes it again and again: load the module file, create and
// initialise its classes, link a console over loopback, terminate, release
// and unload. After the first rounds the process's threads, descriptors
// (handles on Windows) and memory stay where they were, and every round
// leaves nothing registered and nothing unreleased.
//
// KX_FAULT_LIFECYCLE_ROUNDS sets the number of rounds (the soak script runs
// more).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console_link.h"
#include "console/free_port.h"
#include "host/simulated_host.h"
#include "platform/guid.h"
#include "platform/process_figures.h"
#include "platform/threads.h"
#include "tests/support/console_port_env.h"
#include "tests/support/wait.h"

#ifndef KX_LIFECYCLE_MODULE
#error "KX_LIFECYCLE_MODULE names the module file"
#endif

namespace Quillet::testing_support::faults_tests {
namespace {

// Under Wine each round costs far more, so the Windows build runs fewer.
#if defined(_WIN32)
constexpr uint32_t kDefaultRounds = 20;
#else
constexpr uint32_t kDefaultRounds = 100;
#endif
// The rounds after which the figures are taken as the level to keep: the
// first rounds load what stays loaded (the system's socket and thread
// libraries, the allocator's arenas).
constexpr uint32_t kWarmupRounds = 3;
// Growth of memory allowed over all later rounds: far below what the
// rounds' buffers would add up to if one round kept them (the service alone
// holds more than 60 kB of rings and buffers per connection).
#if defined(_WIN32)
// Wine's loader keeps about 64 to 96 kB of every load and unload, also of a
// module that holds nothing at all (measured with the host tests' probe
// module).
constexpr uint64_t kMemoryAllowance = 2u * 1024u * 1024u;
constexpr uint64_t kLoaderMemoryPerLoad = 128u * 1024u;
// The static C++ runtime of the Windows build guards function-local statics
// with a condition variable of its thread library; its two semaphores are
// created on the first guarded initialisation and never given back when the
// module is unloaded. Everything beyond those two per load is the module's.
constexpr uint32_t kRuntimeHandlesPerLoad = 2;
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Under the sanitizers resident memory grows by several hundred kB a round
// whatever the module does (quarantine, shadow memory and the allocator
// caches of every loaded module and started thread), so the measure is the
// heap in use as the sanitizer's allocator counts it.
constexpr uint64_t kMemoryAllowance = 256u * 1024u;
constexpr uint64_t kLoaderMemoryPerLoad = 0;
constexpr uint32_t kRuntimeHandlesPerLoad = 0;
#define KX_LIFECYCLE_HEAP_IN_USE 1
#else
constexpr uint64_t kMemoryAllowance = 2u * 1024u * 1024u;
constexpr uint64_t kLoaderMemoryPerLoad = 0;
constexpr uint32_t kRuntimeHandlesPerLoad = 0;
#endif
constexpr uint32_t kLinkTimeoutMs = 10000;
// A thread that has left its loop may still be ending when the module is
// unloaded; give the count that long to come back.
constexpr uint32_t kSettleMs = 2000;

uint32_t roundsToRun() {
    const char* text = std::getenv("KX_FAULT_LIFECYCLE_ROUNDS");
    if (text == nullptr || *text == '\0')
        return kDefaultRounds;
    const long value = std::strtol(text, nullptr, 10);
    return value > static_cast<long>(kWarmupRounds) ? static_cast<uint32_t>(value) : kDefaultRounds;
}

#if defined(KX_LIFECYCLE_HEAP_IN_USE)
// The sanitizer runtime's count of the bytes allocated and not yet freed.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

platform::ProcessFigures figuresNow() {
    platform::ProcessFigures figures;
    EXPECT_TRUE(platform::processFigures(0, &figures));
#if defined(KX_LIFECYCLE_HEAP_IN_USE)
    figures.memoryBytes = __sanitizer_get_current_allocated_bytes();
#endif
    return figures;
}

// Waits until threads and descriptors are back at the level (or the time
// has passed) and returns the figures then.
platform::ProcessFigures settledFigures(const platform::ProcessFigures& level, uint32_t descriptors) {
    platform::ProcessFigures now;
    testing_support::waitUntil(
        [&] {
            now = figuresNow();
            return now.threads == level.threads && now.descriptors <= descriptors;
        },
        kSettleMs, [] { platform::sleepMs(10); });
    return now;
}

// One life of the module; false (with failures recorded) when a step went
// wrong. *whileLinked: the figures with the module running and the console
// linked.
bool runOneLife(uint16_t port, uint32_t round, platform::ProcessFigures* whileLinked) {
    SCOPED_TRACE("round " + std::to_string(round));
    HostOptions options;
    SimulatedHost host(options);
    std::string error;
    if (!host.loadModule(KX_LIFECYCLE_MODULE, &error)) {
        ADD_FAILURE() << "cannot load " << KX_LIFECYCLE_MODULE << ": " << error;
        return false;
    }
    EXPECT_TRUE(host.refusedComponents().empty());
    host.start();

    Console::LinkOptions linkOptions;
    linkOptions.port = port;
    linkOptions.reconnectDelayMs = 100;
    {
        Console::ConsoleLink console(linkOptions);
        console.start();
        const bool linked = testing_support::waitUntil(
            [&] { return console.linkState() == Console::LinkState::Linked && console.state().markerListComplete; },
            kLinkTimeoutMs,
            [&] {
                host.idleOnce();
                console.pump(1);
            });
        EXPECT_TRUE(linked) << "console: " << console.statusText();
        EXPECT_EQ(console.state().markers.size(), 8u);
        *whileLinked = figuresNow();

        // The host ends with the console still connected; the console sees
        // the module go.
        host.shutdown();
        testing_support::waitUntil([&] { return !console.isConnected(); }, kLinkTimeoutMs, [&] { console.pump(5); });
        EXPECT_FALSE(console.isConnected()) << "the module's end of the link stayed open after shutdown";
        console.stop();
        if (!linked)
            return false;
    }
    EXPECT_TRUE(host.leftovers().empty()) << "leftovers: " << (host.leftovers().empty() ? "" : host.leftovers()[0]);
    EXPECT_EQ(host.liveObjects(), 0u);
    return host.leftovers().empty() && host.liveObjects() == 0;
}

TEST(ModuleLifecycle, ManyLoadsAndUnloadsLeaveThreadsDescriptorsAndMemoryFlat) {
    // A host has the system libraries that the module imports loaded for
    // good (ole32 for identifiers, the sockets and the timer library). The
    // test does too, so that their loading and unloading with each round is
    // not counted as the module's.
    uint8_t guid[16] = {};
    EXPECT_TRUE(platform::generateGuid(guid));
    const uint16_t port = Console::findFreePort();
    ASSERT_NE(port, 0);
    const std::string portText = std::to_string(port);
    testing_support::setConsolePortVariable(portText.c_str());

    const uint32_t rounds = roundsToRun();
    platform::ProcessFigures level;
    platform::ProcessFigures highest;
    std::vector<platform::ProcessFigures> history;
    for (uint32_t round = 1; round <= rounds; ++round) {
        platform::ProcessFigures whileLinked;
        ASSERT_TRUE(runOneLife(port, round, &whileLinked)) << "round " << round;
        if (round < kWarmupRounds) {
            history.push_back(figuresNow());
            continue;
        }
        if (round == kWarmupRounds) {
            level = figuresNow();
            highest = level;
            history.push_back(level);
            continue;
        }
        // The figures see what the module holds: its network thread, the
        // listener and the console's connection.
        EXPECT_GT(whileLinked.threads, level.threads) << "round " << round;
        EXPECT_GE(whileLinked.descriptors, level.descriptors + 2) << "round " << round;
        const uint32_t descriptors = level.descriptors + (round - kWarmupRounds) * kRuntimeHandlesPerLoad;
        const platform::ProcessFigures now = settledFigures(level, descriptors);
        history.push_back(now);
        std::printf("lifecycle round %u: %u threads, %u descriptors, %llu kB\n", round, now.threads, now.descriptors,
                    static_cast<unsigned long long>(now.memoryBytes / 1024));
        highest.memoryBytes = std::max(highest.memoryBytes, now.memoryBytes);
        ASSERT_EQ(now.threads, level.threads) << "threads after round " << round;
        ASSERT_LE(now.descriptors, descriptors) << "descriptors after round " << round;
        const uint64_t memory = level.memoryBytes + kMemoryAllowance + (round - kWarmupRounds) * kLoaderMemoryPerLoad;
        ASSERT_LE(now.memoryBytes, memory) << "memory after round " << round;
    }
    testing_support::setConsolePortVariable(nullptr);

    const platform::ProcessFigures& last = history.back();
    std::printf("lifecycle: %u rounds; after round 1: %u threads, %u descriptors, %llu kB; after round %u: "
                "%u threads, %u descriptors, %llu kB; after round %u: %u threads, %u descriptors, %llu kB "
                "(highest %llu kB)\n",
                rounds, history.front().threads, history.front().descriptors,
                static_cast<unsigned long long>(history.front().memoryBytes / 1024), kWarmupRounds, level.threads,
                level.descriptors, static_cast<unsigned long long>(level.memoryBytes / 1024), rounds, last.threads,
                last.descriptors, static_cast<unsigned long long>(last.memoryBytes / 1024),
                static_cast<unsigned long long>(highest.memoryBytes / 1024));
}

} // namespace
} // namespace Quillet::testing_support::faults_tests
