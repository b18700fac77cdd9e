// kx-host as a separate process for the end-to-end tests: started natively
// or as kx-host.exe under Wine, with its console port in KX_CONSOLE_PORT,
// commands written to its standard input and every output line collected
// by a reader thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"

namespace Quillet::testing_support::e2e_tests {

enum class HostKind {
    Native, // kx-host with kx_extension.so of this build
    Wine,   // kx-host.exe with kx_extension.dll of the windows build, under Wine
};

// The windows build's output folder: KX_WINDOWS_BIN if set, otherwise the
// windows preset's build/windows/bin of this source tree.
std::string windowsBinDir();
// Whether kx-host.exe and kx_extension.dll are there and Wine can be found;
// otherwise *why says what is missing.
bool windowsBuildPresent(std::string* why);

// A TCP port that nothing listens on right now (bound and released).
uint16_t freePort();

class HostProcess {
public:
    HostProcess() = default;
    // Kills the host if it still runs.
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // Starts the host with the module serving the console on port.
    // False with *error when it cannot be started.
    bool start(HostKind kind, uint16_t port, const std::vector<std::string>& arguments, std::string* error);

    // Writes one command line.
    bool send(const std::string& command);
    void closeInput();

    size_t lineCount() const;
    // The index of the first line from `from` on that contains text, or
    // npos.
    size_t find(const std::string& text, size_t from = 0) const;
    // How many lines from `from` on contain text.
    size_t count(const std::string& text, size_t from = 0) const;
    std::string line(size_t index) const;
    // Everything it printed, for failure messages.
    std::string transcript() const;
    // Whether its output has ended (it closed its standard output).
    bool outputEnded() const;

    // Waits for the process to end; true with its exit status.
    bool waitForExit(uint32_t timeoutMs, int32_t* exitCode);
    // The process identifier (under Wine: of the Wine process that runs the
    // host); 0 when not started.
    uint32_t pid() const { return platform::processId(child_); }

private:
    void readOutput();

    platform::ChildProcess* child_ = nullptr;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::string partial_;
    bool ended_ = false;
    std::atomic<bool> stopReading_{false};
};

} // namespace Quillet::testing_support::e2e_tests
