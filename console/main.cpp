// kx-console: the console emulator. Interactive on a terminal, scripted for
// tests, or a plain trace monitor.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "console/console_link.h"
#include "console/console_options.h"
#include "console/console_script.h"
#include "console/free_port.h"
#include "console/link_capture.h"
#include "console/script_runner.h"
#include "console/session_recorder.h"
#include "console/stop_signal.h"
#include "console/trace_format.h"
#include "platform/process.h"
#include "tools/cli/command_line.h"
#include "platform/threads.h"

#if KX_CONSOLE_HAS_CURSES
#include "console/curses_screen.h"
#endif

using namespace Quillet;
using namespace Quillet::Console;

namespace {

// Parses the options, answers those that only print something, then runs one ConsoleLink as a
// script, a monitor or the screen. The script, the terminal and the output files are checked
// before the link starts, so a bad path is reported without connecting. Outputs and trace printers
// hook onto the link before it starts, and the link is stopped before the outputs are finished.
// The helpers print their own errors; those that return a status use -1 for "carry on".
constexpr int kExitFailed = 1;
// Besides bad options, this covers a script that cannot be read or parsed and output files that
// cannot be opened or completed.
constexpr int kExitUsage = 2;

void printLine(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    // Output to a pipe is normally held back in blocks; flushing lets a reader see each line as it
    // happens.
    std::fflush(stdout);
}

// False with the system's reason ("No such file or directory").
bool readScript(const std::string& path, std::string* text, std::string* why) {
    // The path "-" reads the script from standard input.
    std::FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *why = std::strerror(errno);
        return false;
    }
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text->append(buffer, n);
    // fread returns 0 both at the end and on an error, and ferror tells the two apart.
    const bool ok = std::ferror(file) == 0;
    if (!ok)
        *why = errno != 0 ? std::strerror(errno) : "read error";
    // Standard input was not opened here, so it is left open.
    if (file != stdin)
        std::fclose(file);
    return ok;
}

// Reads and checks the whole script before anything starts.
bool loadScript(const ConsoleOptions& options, std::vector<ScriptStep>* steps) {
    std::string text;
    std::string why;
    // Cleared so that a failed read that sets no errno is reported as "read error", not with a
    // reason left over from an earlier call.
    errno = 0;
    if (!readScript(options.scriptPath, &text, &why)) {
        std::fprintf(stderr, "kx-console: cannot read the script %s: %s\n", options.scriptPath.c_str(), why.c_str());
        return false;
    }
    std::string error;
    if (!parseScript(text, steps, &error)) {
        std::fprintf(stderr, "kx-console: %s: %s\n", options.scriptPath.c_str(), error.c_str());
        return false;
    }
    return true;
}

int runScript(ConsoleLink& link, const std::vector<ScriptStep>& steps) {
    ScriptRunner runner(link, printLine);
    // The runner can ask this while it works, so a stop signal need not wait for the script's end.
    runner.setCancel(stopSignalled);
    link.start();
    const ScriptResult result = runner.run(steps);
    link.stop();
    // A cancelled run also counts as not passed, so the interrupt is tested before the plain
    // failure. A script that had already passed keeps its success even if Ctrl-C came late.
    if (!result.passed && interruptSignalled()) {
        std::fprintf(stderr, "kx-console: interrupted at line %d\n", result.failedLine);
        return kExitInterrupted;
    }
    if (!result.passed) {
        std::fprintf(stderr, "kx-console: script failed at line %d\n", result.failedLine);
        return kExitFailed;
    }
    printLine("script passed: " + std::to_string(steps.size()) + " steps");
    return 0;
}

bool tracedEvent(const LinkEvent& event, const ConsoleOptions& options) {
    // Notes bypass the filter, which judges frames.
    return event.kind == LinkEventKind::Note || options.traceFilter.shows(event.frame, event.length);
}

// Keeps the link until Ctrl-C or the end of --duration. A run of a fixed
// duration in which the link was never made has failed.
int runMonitor(ConsoleLink& link, const ConsoleOptions& options) {
    link.start();
    const uint64_t began = link.now();
    bool linked = false;
    // A negative duration sets no limit. With 2000, the loop ends at the first check 2000 ms or
    // more after the start.
    while (!stopSignalled() &&
           (options.durationMs < 0 || link.now() - began < static_cast<uint64_t>(options.durationMs))) {
        link.pump(50);
        // Once set this stays set, so a link that was made and later lost still counts as made.
        linked = linked || link.linkState() == LinkState::Linked;
    }
    // Read before stop, which may change what the link reports. A connection without a link means
    // the hello went unanswered; with no connection at all, the last drop reason is the best
    // explanation, if there is one.
    const std::string why = link.connections() > 0          ? "the module never answered a hello"
                            : link.lastDropReason().empty() ? "still connecting"
                                                            : link.lastDropReason();
    link.stop();
    // Ctrl-C decides the status even when no link was made.
    if (interruptSignalled())
        return kExitInterrupted;
    if (options.durationMs >= 0 && !linked) {
        std::fprintf(stderr, "kx-console: no link to %s in %lld ms (%s)\n", link.peerText().c_str(),
                     static_cast<long long>(options.durationMs), why.c_str());
        return kExitFailed;
    }
    return 0;
}

// What runs besides the link: the capture files, the session recording and
// the trace file.
struct Outputs {
    LinkCapture capture;
    SessionRecorder recorder;
    // The trace observer holds a reference to this stream, so it must stay where it is while the
    // link runs.
    std::ofstream traceFile;
};

// --help, --version, --manual-page, --free-port and --script-help print
// what they ask for; the exit status, or -1 when none was given.
int printAsked(const ConsoleOptions& options) {
    // If several of these are given, help comes before version, and version before the manual
    // page.
    if (options.help || options.version || options.manualPage) {
        const std::string text = options.help      ? consoleUsage()
                                 : options.version ? consoleVersion() + "\n"
                                                   : consoleManualPage();
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    if (options.freePort) {
        const uint16_t port = findFreePort();
        if (port == 0) {
            std::fputs("kx-console: no free port\n", stderr);
            return kExitFailed;
        }
        // The number is printed alone, so a shell script can take it as it is.
        std::printf("%u\n", static_cast<unsigned>(port));
        return 0;
    }
    if (options.scriptHelp) {
        std::fputs(("Script steps, one per line (# starts a comment):\n" + scriptHelp()).c_str(), stdout);
        return 0;
    }
    return -1;
}

// Copies the settings the command line controls; other link options keep their defaults.
LinkOptions linkOptionsOf(const ConsoleOptions& options) {
    LinkOptions linkOptions;
    for (int i = 0; i < 4; ++i)
        linkOptions.address[i] = options.address[i];
    linkOptions.port = options.port;
    linkOptions.sendHellos = options.hellos;
    linkOptions.acknowledgeMarkers = options.acks;
    return linkOptions;
}

// The mode given, or the screen on a terminal and the monitor elsewhere.
ConsoleMode modeOf(const ConsoleOptions& options) {
    if (options.modeGiven)
        return options.mode;
#if KX_CONSOLE_HAS_CURSES
    // Both ends must be terminals, since keys come from one and the screen goes to the other. With
    // output piped, as in "kx-console | tee log", the monitor runs instead.
    const bool terminal = platform::standardInputIsTerminal() && platform::standardOutputIsTerminal();
#else
    const bool terminal = false;
#endif
    return terminal ? ConsoleMode::Interactive : ConsoleMode::Monitor;
}

// Reads the script and checks the terminal before anything starts; the exit
// status when the mode cannot run, otherwise -1.
int prepareMode(ConsoleMode mode, const ConsoleOptions& options, std::vector<ScriptStep>* steps) {
    if (mode == ConsoleMode::Script && !loadScript(options, steps))
        return kExitUsage;
#if KX_CONSOLE_HAS_CURSES
    std::string error;
    // On failure, error holds the one-line reason that is printed.
    if (mode == ConsoleMode::Interactive && !terminalCanShowScreen(&error)) {
        std::fprintf(stderr, "kx-console: %s\n", error.c_str());
        return kExitFailed;
    }
#endif
    return -1;
}

// Opens the files the options ask for and attaches them to the link; false
// after saying which could not be written.
bool openOutputs(ConsoleLink& link, const ConsoleOptions& options, Outputs& outputs) {
    std::string error;
    // Stops at the first file that fails, so error holds that file's reason.
    if ((!options.pcapPath.empty() && !outputs.capture.openPcap(options.pcapPath, &error)) ||
        (!options.sysExPath.empty() && !outputs.capture.openSysEx(options.sysExPath, &error))) {
        std::fprintf(stderr, "kx-console: %s\n", error.c_str());
        return false;
    }
    // Must follow the opening, because attach hooks up only outputs that are already open.
    outputs.capture.attach(link);
    if (!options.recordPath.empty()) {
        if (!outputs.recorder.open(options.recordPath, &error)) {
            std::fprintf(stderr, "kx-console: %s\n", error.c_str());
            return false;
        }
        outputs.recorder.attach(link);
    }
    if (!options.traceFile.empty()) {
        // An earlier trace at this path is replaced.
        outputs.traceFile.open(options.traceFile, std::ios::out | std::ios::trunc);
        if (!outputs.traceFile) {
            std::fprintf(stderr, "kx-console: cannot write %s\n", options.traceFile.c_str());
            return false;
        }
        // The lambda keeps references to the stream, the link and the options, all of which live
        // in main.
        link.addObserver([&file = outputs.traceFile, &link, &options](const LinkEvent& event) {
            if (tracedEvent(event, options))
                file << traceLine(event, link.startedAt(), options.traceShow) << '\n' << std::flush;
        });
    }
    return true;
}

int runMode(ConsoleMode mode, ConsoleLink& link, const ConsoleOptions& options, const std::vector<ScriptStep>& steps) {
    switch (mode) {
    case ConsoleMode::Script:
        return runScript(link, steps);
    case ConsoleMode::Monitor:
        return runMonitor(link, options);
    case ConsoleMode::Interactive:
#if KX_CONSOLE_HAS_CURSES
        return runInteractive(link, options);
#else
        // Reached when the screen was asked for by name, since modeOf does not choose it in such a
        // build. The break then leads to the usage status.
        std::fputs("kx-console: this build has no terminal screen; use --script or --monitor\n", stderr);
#endif
        break;
    }
    return kExitUsage;
}

// Puts the capture and the recording into their files; false after saying
// which could not be written.
bool finishOutputs(const ConsoleOptions& options, Outputs& outputs) {
    std::string error;
    bool written = outputs.capture.finish(&error);
    if (!written)
        std::fprintf(stderr, "kx-console: %s\n", error.c_str());
    // Tried even if the capture failed, so one bad file does not cost the other. The recorder was
    // opened only if a path was given.
    if (!options.recordPath.empty() && !outputs.recorder.finish(&error)) {
        std::fprintf(stderr, "kx-console: %s\n", error.c_str());
        written = false;
    }
    return written;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    ConsoleOptions options;
    std::string error;
    if (!parseConsoleOptions(arguments, std::getenv("KX_CONSOLE_PORT"), &options, &error)) {
        std::fprintf(stderr, "%s\n", tools::usageErrorLine("kx-console", error).c_str());
        return kExitUsage;
    }
    if (const int status = printAsked(options); status >= 0)
        return status;

    ConsoleLink link(linkOptionsOf(options));
    // Asked for before the link starts, so the meters are wanted from the outset.
    if (options.metersAtStart)
        link.showMeters(options.meterIntervalMs);
    const ConsoleMode mode = modeOf(options);
    std::vector<ScriptStep> steps;
    if (const int status = prepareMode(mode, options, &steps); status >= 0)
        return status;
    // Declared after the link and so destroyed before it, which lets the capture detach from a
    // link that still exists, even on an early return.
    Outputs outputs;
    if (!openOutputs(link, options, outputs))
        return kExitUsage;
    // The interactive mode is left out because its screen occupies standard output. A script
    // prints the trace only on request.
    if (mode == ConsoleMode::Monitor || (mode == ConsoleMode::Script && options.trace)) {
        link.addObserver([&link, &options](const LinkEvent& event) {
            if (tracedEvent(event, options))
                printLine(traceLine(event, link.startedAt(), options.traceShow));
        });
    }
    // From here on a stop signal is noted and polled for, so the run can end in order and the
    // files be completed.
    catchStopSignals();

    const int status = runMode(mode, link, options, steps);
    // The screen returns with the link still running. The other modes have stopped it already, so
    // stop must bear a second call. It comes before finishOutputs because that unhooks the
    // capture, which would then miss the closing traffic.
    link.stop();
    // A file that could not be written outweighs the run's own result: a passed script then exits
    // with 2, not 0.
    return finishOutputs(options, outputs) ? status : kExitUsage;
}
