// HostProcess: finds the native or Windows build, starts kx-host on a free port,
// feeds its input and collects its output lines on a reader thread.
#include "tests/e2e/host_process.h"

#include <cstdlib>
#include <fstream>

#include "console/free_port.h"

#ifndef KX_E2E_NATIVE_HOST
// This and the two paths below come from the build's definitions when it supplies them; the
// fallbacks let the file compile without them.
#define KX_E2E_NATIVE_HOST ""
#endif
#ifndef KX_E2E_NATIVE_MODULE
#define KX_E2E_NATIVE_MODULE ""
#endif
#ifndef KX_E2E_WINDOWS_BIN
#define KX_E2E_WINDOWS_BIN ""
#endif

namespace Quillet::testing_support::e2e_tests {

namespace {

// Tests by opening for reading, so a file that exists but cannot be read counts as missing.
bool fileExists(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return file.good();
}

// A variable that is set but empty is treated like an unset one and gives the fallback.
std::string environment(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// WINEPREFIX wins if set, then a folder under HOME; with neither set the result is /tmp/.wine-kx.
std::string winePrefix() { return environment("WINEPREFIX", environment("HOME", "/tmp") + "/.wine-kx"); }

} // namespace

std::string windowsBinDir() { return environment("KX_WINDOWS_BIN", KX_E2E_WINDOWS_BIN); }

bool windowsBuildPresent(std::string* why) {
    const std::string dir = windowsBinDir();
    // Stops at the first missing file, so *why names one file even if both are absent.
    for (const char* file : {"/kx-host.exe", "/kx_extension.dll"}) {
        if (!fileExists(dir + file)) {
            *why = dir + file +
                   " is missing: build the windows preset first"
                   " (cmake --preset windows && cmake --build --preset windows)";
            return false;
        }
    }
    const std::string path = environment("PATH", "/usr/bin:/bin");
    size_t begin = 0;
    // Tries each folder of PATH in turn. For "/usr/bin:/bin" (13 characters) the first piece ends
    // at 8 and the second runs from 9 to 13; begin then becomes 14 and the loop ends.
    while (begin <= path.size()) {
        size_t end = path.find(':', begin);
        if (end == std::string::npos)
            end = path.size();
        if (fileExists(path.substr(begin, end - begin) + "/wine"))
            return true;
        begin = end + 1;
    }
    *why = "wine is not installed (tools/install-deps.sh installs it)";
    return false;
}

uint16_t freePort() { return Console::findFreePort(); }

HostProcess::~HostProcess() {
    // The kill comes before the join, because the end of the child normally ends the reader's
    // input too.
    if (child_ != nullptr)
        platform::processKill(child_);
    // A process the host started may hold the pipe open: stop reading anyway.
    stopReading_ = true;
    // Not joinable when start() was never called or failed, since the thread is created only after
    // a successful start.
    if (reader_.joinable())
        reader_.join();
    // Released only after the join, because readOutput() uses child_ until it returns.
    platform::processRelease(child_);
}

bool HostProcess::start(HostKind kind, uint16_t port, const std::vector<std::string>& arguments, std::string* error) {
    std::vector<std::string> argv;
    std::vector<std::string> env{"KX_CONSOLE_PORT=" + std::to_string(port)};
    if (kind == HostKind::Native) {
        argv = {KX_E2E_NATIVE_HOST, "--module", KX_E2E_NATIVE_MODULE};
    } else {
        argv = {"wine", windowsBinDir() + "/kx-host.exe"};
        // As cmake/wine-run.sh runs the Windows tests: quiet and headless.
        env.push_back("WINEDEBUG=-all");
        // An empty value after the equals sign disables both libraries, so Wine does not offer to
        // install its .NET and HTML components.
        env.push_back("WINEDLLOVERRIDES=mscoree,mshtml=");
        env.push_back("WINEPREFIX=" + winePrefix());
        env.push_back("DISPLAY=");
    }
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<const char*> args;
    // The pointers refer to the strings inside argv and env, so both vectors must be complete
    // before this point and stay unchanged until processStart() returns.
    for (const std::string& a : argv)
        args.push_back(a.c_str());
    // The null pointer marks the end of the array, as no length is passed; envp is closed the same
    // way.
    args.push_back(nullptr);
    std::vector<const char*> envp;
    for (const std::string& e : env)
        envp.push_back(e.c_str());
    envp.push_back(nullptr);
    child_ = platform::processStart(args.data(), envp.data(), true);
    if (child_ == nullptr) {
        *error = "cannot start " + argv[0];
        return false;
    }
    // Started after child_ is set, because the reader uses that pointer without taking the mutex.
    reader_ = std::thread([this] { readOutput(); });
    return true;
}

void HostProcess::readOutput() {
    char buffer[4096];
    while (!stopReading_) {
        // Reads without holding the mutex, so lookups from the test thread are not held up by a
        // silent host. The timeout brings the loop back to check stopReading_ even when no output
        // comes.
        const int32_t n = platform::processRead(child_, buffer, 100);
        if (n == platform::kProcessTimedOut)
            continue;
        std::lock_guard<std::mutex> lock(mutex_);
        if (n <= 0) {
            // A last line without a newline is kept as a line of its own.
            if (!partial_.empty())
                lines_.push_back(partial_);
            partial_.clear();
            // Set under the same lock as the last push, so whoever sees outputEnded() return true
            // also finds every collected line.
            ended_ = true;
            return;
        }
        for (int32_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            // partial_ carries an unfinished line from one read to the next: "host: re" followed
            // by "ady\r\n" is stored as the single line "host: ready". Dropping the carriage
            // return makes Windows output compare equal to native output.
            if (c == '\n') {
                lines_.push_back(partial_);
                partial_.clear();
            } else if (c != '\r') {
                partial_ += c;
            }
        }
    }
}

bool HostProcess::send(const std::string& command) {
    const std::string line = command + "\n";
    // True only if the whole line was written, newline included: "quit" has to report 5 bytes.
    return platform::processWrite(child_, line) == static_cast<int32_t>(line.size());
}

void HostProcess::closeInput() { platform::processCloseInput(child_); }

size_t HostProcess::lineCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_.size();
}

// Lines are only ever appended, so a returned index, or a lineCount() taken earlier, keeps its
// meaning while the reader adds more.
size_t HostProcess::find(const std::string& text, size_t from) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = from; i < lines_.size(); ++i) {
        if (lines_[i].find(text) != std::string::npos)
            return i;
    }
    return std::string::npos;
}

size_t HostProcess::count(const std::string& text, size_t from) const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (size_t i = from; i < lines_.size(); ++i)
        n += lines_[i].find(text) != std::string::npos ? 1 : 0;
    return n;
}

// Returns a copy, because the reader may reallocate the vector once the lock is released. An index
// past the end gives an empty string.
std::string HostProcess::line(size_t index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return index < lines_.size() ? lines_[index] : std::string();
}

std::string HostProcess::transcript() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text;
    for (const std::string& l : lines_)
        text += "  | " + l + "\n";
    return text;
}

bool HostProcess::outputEnded() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_;
}

// Covers the process only; its last output may still be on the way to the reader, which
// outputEnded() reports separately.
bool HostProcess::waitForExit(uint32_t timeoutMs, int32_t* exitCode) {
    return platform::processWait(child_, timeoutMs, exitCode);
}

} // namespace Quillet::testing_support::e2e_tests
