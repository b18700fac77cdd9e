// Child processes on posix_spawn: the environment is built before the
// spawn, so starting a child is safe while other threads run.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// Starts a child with its standard input and output on pipes, exchanges bytes with it, and waits
// for, kills and releases it. processStart hands back a ChildProcess that owns our two pipe ends
// and the pid still to be reaped; processRelease ends that ownership and deletes the record. After
// a successful start the child's end is noticed only in tryReap, which stores the exit code once,
// so waiting, killing and releasing can follow one another. Nothing here locks the record, so
// threads sharing a child must order their calls.
extern char** environ;

namespace Quillet::platform {

struct ChildProcess {
    pid_t pid = -1;
    int input = -1;  // our end of the child's standard input
    int output = -1; // our end of the child's standard output
    // Once this is true the kernel may give pid to another process, so it must not be waited for
    // or signalled again.
    bool reaped = false;
    int32_t exitCode = 0;
};

namespace {

uint64_t nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

void closeIfOpen(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

std::string nameOf(const char* entry) {
    const char* equals = std::strchr(entry, '=');
    return equals == nullptr ? std::string(entry) : std::string(entry, static_cast<size_t>(equals - entry));
}

// The caller's environment with the given entries added or replaced.
std::vector<std::string> mergedEnvironment(const char* const* extra) {
    std::vector<std::string> extras;
    for (const char* const* e = extra; e != nullptr && *e != nullptr; ++e)
        extras.emplace_back(*e);
    std::vector<std::string> merged;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string name = nameOf(*e);
        bool replaced = false;
        for (const std::string& x : extras)
            replaced = replaced || nameOf(x.c_str()) == name;
        if (!replaced)
            merged.emplace_back(*e);
    }
    merged.insert(merged.end(), extras.begin(), extras.end());
    return merged;
}

int32_t decodeStatus(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Reaps the child if it has ended; true once it has been reaped.
bool tryReap(ChildProcess* child, bool block) {
    if (child->reaped)
        return true;
    int status = 0;
    pid_t got = 0;
    do {
        got = waitpid(child->pid, &status, block ? 0 : WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == child->pid) {
        child->reaped = true;
        child->exitCode = decodeStatus(status);
        return true;
    }
    if (got < 0) {
        // Not our child any more (reaped elsewhere): nothing to wait for.
        child->reaped = true;
        child->exitCode = -1;
        return true;
    }
    return false;
}

} // namespace

ChildProcess* processStart(const char* const* argv, const char* const* environment, bool mergeErrors) {
    if (argv == nullptr || argv[0] == nullptr)
        return nullptr;
    int inputPipe[2] = {-1, -1};
    int outputPipe[2] = {-1, -1};
    if (pipe2(inputPipe, O_CLOEXEC) != 0)
        return nullptr;
    if (pipe2(outputPipe, O_CLOEXEC) != 0) {
        close(inputPipe[0]);
        close(inputPipe[1]);
        return nullptr;
    }

    std::vector<std::string> env = mergedEnvironment(environment);
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inputPipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputPipe[1], STDOUT_FILENO);
    if (mergeErrors)
        posix_spawn_file_actions_adddup2(&actions, outputPipe[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    pid_t pid = -1;
    const int result = posix_spawnp(&pid, argv[0], &actions, &attributes, const_cast<char* const*>(argv), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(inputPipe[0]);
    close(outputPipe[1]);
    if (result != 0) {
        close(inputPipe[1]);
        close(outputPipe[0]);
        return nullptr;
    }
    auto* child = new (std::nothrow) ChildProcess;
    if (child == nullptr) {
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(inputPipe[1]);
        close(outputPipe[0]);
        return nullptr;
    }
    child->pid = pid;
    child->input = inputPipe[1];
    child->output = outputPipe[0];
    return child;
}

int32_t processWrite(ChildProcess* child, std::span<const char> data) {
    if (child == nullptr || child->input < 0 || data.size() > INT32_MAX)
        return -1;
    const auto length = static_cast<int32_t>(data.size());
    // A child that has gone would raise SIGPIPE: block it for this thread and
    // take away a signal the write raised.
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigset_t pendingBefore;
    sigpending(&pendingBefore);
    const bool wasPending = sigismember(&pendingBefore, SIGPIPE) == 1;

    int32_t done = 0;
    bool broken = false;
    while (done < length) {
        const ssize_t n = write(child->input, data.data() + done, static_cast<size_t>(length - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            broken = true;
            break;
        }
        done += static_cast<int32_t>(n);
    }
    if (broken && !wasPending) {
        const timespec zero{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return broken ? -1 : done;
}

bool processCloseInput(ChildProcess* child) {
    if (child == nullptr || child->input < 0)
        return false;
    closeIfOpen(child->input);
    return true;
}

int32_t processRead(ChildProcess* child, std::span<char> buffer, uint32_t timeoutMs) {
    if (child == nullptr || buffer.empty() || child->output < 0)
        return kProcessFailed;
    const size_t capacity = std::min<size_t>(buffer.size(), INT32_MAX);
    const uint64_t deadline = nowMs() + timeoutMs;
    for (;;) {
        const uint64_t now = nowMs();
        const int wait = now >= deadline ? 0 : static_cast<int>(deadline - now);
        pollfd entry{child->output, POLLIN, 0};
        const int ready = poll(&entry, 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return kProcessFailed;
        if (ready == 0)
            return kProcessTimedOut;
        const ssize_t n = read(child->output, buffer.data(), capacity);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return kProcessFailed;
        return static_cast<int32_t>(n);
    }
}

bool processWait(ChildProcess* child, uint32_t timeoutMs, int32_t* exitCode) {
    if (child == nullptr)
        return false;
    const uint64_t deadline = nowMs() + timeoutMs;
    while (!tryReap(child, false)) {
        if (nowMs() >= deadline)
            return false;
        const timespec step{0, 2 * 1000 * 1000};
        nanosleep(&step, nullptr);
    }
    if (exitCode != nullptr)
        *exitCode = child->exitCode;
    return true;
}

bool processKill(ChildProcess* child) {
    if (child == nullptr || tryReap(child, false))
        return false;
    // The group first, so that what the child started goes too; the child
    // itself in case it left its group.
    const bool group = kill(-child->pid, SIGKILL) == 0;
    const bool self = kill(child->pid, SIGKILL) == 0;
    return group || self;
}

uint32_t processId(const ChildProcess* child) { return child == nullptr ? 0u : static_cast<uint32_t>(child->pid); }

void processRelease(ChildProcess* child) {
    if (child == nullptr)
        return;
    if (!tryReap(child, false)) {
        kill(-child->pid, SIGKILL);
        kill(child->pid, SIGKILL);
        tryReap(child, true);
    }
    closeIfOpen(child->input);
    closeIfOpen(child->output);
    delete child;
}

bool standardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool standardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

} // namespace Quillet::platform
