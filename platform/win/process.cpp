// Child processes on CreateProcess with anonymous pipes. Each child runs in
// a job object, so that killing it also ends what it started.
#include "platform/process.h"

#include "platform/win/windows_headers.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace Quillet::platform {

// Runs a child whose standard input and output are pipes held by the caller. processStart builds
// the command line and environment, creates the process suspended, puts it in a job and only then
// lets it run. The record it returns owns the handles that the read, write, wait and kill
// functions share. processRelease closes whatever is still open and frees the record, so it comes
// last and once. Nothing here locks, so threads sharing a record must order calls that close its
// handles themselves.
struct ChildProcess {
    HANDLE process = nullptr;
    // Null when no job could be made or joined; processKill then ends the child alone.
    HANDLE job = nullptr;
    HANDLE input = nullptr;  // our end of the child's standard input
    HANDLE output = nullptr; // our end of the child's standard output
    DWORD id = 0;
};

namespace {

// Nulling the handle lets processCloseInput come before processRelease without a second close,
// which could hit an unrelated object that got the same value.
void closeIfOpen(HANDLE& handle) {
    if (handle != nullptr) {
        CloseHandle(handle);
        handle = nullptr;
    }
}

// One argument quoted the way the C runtime splits a command line.
void appendQuoted(std::string& line, const char* argument) {
    const std::string arg(argument);
    // An empty argument needs quotes or it would vanish from the line. One without blanks or
    // quotes goes in unchanged, backslashes included, as these are special only before a quote.
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
        line += arg;
        return;
    }
    line += '"';
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            // Held back until the next character shows whether a quote follows.
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and one more escapes the quote itself, so one
        // backslash and a quote become three backslashes and a quote. Before other characters they
        // stay as they are.
        if (c == '"')
            line.append(backslashes * 2 + 1, '\\');
        else
            line.append(backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    // The closing quote comes next, so trailing backslashes are doubled; otherwise the last one
    // would escape it.
    line.append(backslashes * 2, '\\');
    line += '"';
}

std::string upperName(const std::string& entry) {
    // The search starts at index 1 because Windows keeps per-drive directories under names that
    // begin with '=': "=C:=C:\work" gives "=C:". Upper case makes Path and PATH the same name, as
    // Windows treats them.
    std::string name = entry.substr(0, entry.find('=', 1));
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// The caller's environment with the entries added or replaced, as the
// sorted, double-zero-terminated block CreateProcess takes.
std::vector<char> environmentBlock(const char* const* extra) {
    std::vector<std::string> entries;
    std::vector<std::string> extras;
    for (const char* const* e = extra; e != nullptr && *e != nullptr; ++e)
        extras.emplace_back(*e);
    if (char* current = GetEnvironmentStringsA()) {
        for (const char* p = current; *p != '\0'; p += std::strlen(p) + 1) {
            const std::string entry(p);
            bool replaced = false;
            for (const std::string& x : extras)
                replaced = replaced || upperName(x) == upperName(entry);
            if (!replaced)
                entries.push_back(entry);
        }
        FreeEnvironmentStringsA(current);
    }
    entries.insert(entries.end(), extras.begin(), extras.end());
    std::sort(entries.begin(), entries.end(),
              [](const std::string& a, const std::string& b) { return upperName(a) < upperName(b); });
    std::vector<char> block;
    for (const std::string& e : entries) {
        block.insert(block.end(), e.begin(), e.end());
        block.push_back('\0');
    }
    block.push_back('\0');
    // With no entries the block holds a single zero, but even an empty one must end in two.
    if (block.size() == 1)
        block.push_back('\0');
    return block;
}

// A time-out of 0 only checks: the process handle is signalled once the child has ended.
bool stillRunning(const ChildProcess* child) { return WaitForSingleObject(child->process, 0) == WAIT_TIMEOUT; }

bool isConsole(DWORD which) {
    DWORD mode = 0;
    // GetConsoleMode fails for anything but a console, so a redirected stream gives false.
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

} // namespace

ChildProcess* processStart(const char* const* argv, const char* const* environment, bool mergeErrors) {
    if (argv == nullptr || argv[0] == nullptr)
        return nullptr;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE childInput = nullptr;
    HANDLE ourInput = nullptr;
    HANDLE ourOutput = nullptr;
    HANDLE childOutput = nullptr;
    HANDLE childError = nullptr;
    if (!CreatePipe(&childInput, &ourInput, &inherit, 0))
        return nullptr;
    if (!CreatePipe(&ourOutput, &childOutput, &inherit, 0)) {
        CloseHandle(childInput);
        CloseHandle(ourInput);
        return nullptr;
    }
    // Our ends stay with us.
    SetHandleInformation(ourInput, HANDLE_FLAG_INHERIT, 0);
    // If the child inherited our input end, its input would stay open after processCloseInput and
    // it would not read end of file.
    SetHandleInformation(ourOutput, HANDLE_FLAG_INHERIT, 0);
    // In both cases childError is an inheritable duplicate of its own, so closing it later leaves
    // childOutput and the caller's standard error alone.
    if (mergeErrors) {
        DuplicateHandle(GetCurrentProcess(), childOutput, GetCurrentProcess(), &childError, 0, TRUE,
                        DUPLICATE_SAME_ACCESS);
    } else {
        DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_ERROR_HANDLE), GetCurrentProcess(), &childError, 0, TRUE,
                        DUPLICATE_SAME_ACCESS);
    }

    std::string commandLine;
    for (const char* const* a = argv; *a != nullptr; ++a) {
        if (a != argv)
            commandLine += ' ';
        appendQuoted(commandLine, *a);
    }
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    std::vector<char> env = environmentBlock(environment);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput;
    startup.hStdOutput = childOutput;
    startup.hStdError = childError;
    PROCESS_INFORMATION info{};
    // With no application name the system takes the program from the line's first argument and
    // searches PATH. Suspended, the child cannot start anything before it is in the job.
    const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, env.data(),
                                        nullptr, &startup, &info);
    // The child has its own copies now. A childOutput left open here would keep processRead from
    // ever seeing the end of the output.
    CloseHandle(childInput);
    CloseHandle(childOutput);
    if (childError != nullptr)
        CloseHandle(childError);
    if (!started) {
        CloseHandle(ourInput);
        CloseHandle(ourOutput);
        return nullptr;
    }
    auto* child = new (std::nothrow) ChildProcess;
    if (child == nullptr) {
        TerminateProcess(info.hProcess, 1);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        CloseHandle(ourInput);
        CloseHandle(ourOutput);
        return nullptr;
    }
    child->job = CreateJobObjectA(nullptr, nullptr);
    if (child->job != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        // Closing the last handle to the job ends every process in it, also when the caller itself
        // ends without calling processRelease.
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(child->job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        // A refused assignment does not fail the start; the child just runs without a job.
        if (!AssignProcessToJobObject(child->job, info.hProcess))
            closeIfOpen(child->job);
    }
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    child->process = info.hProcess;
    child->id = info.dwProcessId;
    child->input = ourInput;
    child->output = ourOutput;
    return child;
}

int32_t processWrite(ChildProcess* child, std::span<const char> data) {
    if (child == nullptr || child->input == nullptr || data.size() > INT32_MAX)
        return -1;
    const auto length = static_cast<int32_t>(data.size());
    int32_t done = 0;
    // A pipe may take less than it was offered, so the rest goes out from where the last write
    // stopped. WriteFile blocks while the pipe is full.
    while (done < length) {
        DWORD written = 0;
        if (!WriteFile(child->input, data.data() + done, static_cast<DWORD>(length - done), &written, nullptr) ||
            written == 0)
            return -1;
        done += static_cast<int32_t>(written);
    }
    return done;
}

bool processCloseInput(ChildProcess* child) {
    if (child == nullptr || child->input == nullptr)
        return false;
    closeIfOpen(child->input);
    return true;
}

int32_t processRead(ChildProcess* child, std::span<char> buffer, uint32_t timeoutMs) {
    if (child == nullptr || buffer.empty() || child->output == nullptr)
        return kProcessFailed;
    const auto capacity = static_cast<DWORD>(std::min<size_t>(buffer.size(), INT32_MAX));
    // Anonymous pipes have no waitable read: look, then sleep a little.
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        DWORD available = 0;
        // A broken pipe is reported only once the bytes still in it have been read, so it marks
        // the normal end of output.
        if (!PeekNamedPipe(child->output, nullptr, 0, nullptr, &available, nullptr))
            return GetLastError() == ERROR_BROKEN_PIPE ? 0 : kProcessFailed;
        if (available > 0) {
            DWORD got = 0;
            // Bytes are already waiting, so the read does not outlast the time-out. With 5000
            // waiting and room for 4096, the next call gets the other 904.
            const DWORD want = std::min<DWORD>(available, capacity);
            if (!ReadFile(child->output, buffer.data(), want, &got, nullptr))
                return GetLastError() == ERROR_BROKEN_PIPE ? 0 : kProcessFailed;
            return static_cast<int32_t>(got);
        }
        // Tested after the look, so a time-out of 0 still takes what is already there.
        if (GetTickCount64() >= deadline)
            return kProcessTimedOut;
        Sleep(2);
    }
}

bool processWait(ChildProcess* child, uint32_t timeoutMs, int32_t* exitCode) {
    // 0xFFFFFFFF is INFINITE to Windows and waits without limit, whereas processRead counts it as
    // milliseconds.
    if (child == nullptr || WaitForSingleObject(child->process, timeoutMs) != WAIT_OBJECT_0)
        return false;
    DWORD code = 0;
    GetExitCodeProcess(child->process, &code);
    // Codes above INT32_MAX turn negative: 0xC0000005 gives -1073741819.
    if (exitCode != nullptr)
        *exitCode = static_cast<int32_t>(code);
    return true;
}

bool processKill(ChildProcess* child) {
    if (child == nullptr || !stillRunning(child))
        return false;
    // Ended either way, the child reports exit code 1.
    if (child->job != nullptr && TerminateJobObject(child->job, 1))
        return true;
    return TerminateProcess(child->process, 1) != 0;
}

uint32_t processId(const ChildProcess* child) { return child == nullptr ? 0u : static_cast<uint32_t>(child->id); }

void processRelease(ChildProcess* child) {
    if (child == nullptr)
        return;
    if (stillRunning(child)) {
        processKill(child);
        // Termination completes asynchronously, so the child may still be running when processKill
        // returns.
        WaitForSingleObject(child->process, INFINITE);
    }
    closeIfOpen(child->input);
    closeIfOpen(child->output);
    // This also ends processes that the child started and left running in the job.
    closeIfOpen(child->job);
    closeIfOpen(child->process);
    delete child;
}

bool standardInputIsTerminal() { return isConsole(STD_INPUT_HANDLE); }

bool standardOutputIsTerminal() { return isConsole(STD_OUTPUT_HANDLE); }

} // namespace Quillet::platform
