#include "host/host_program.h"
#include <atomic>
#include <deque>
#include <istream>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>
#include "host/host_console.h"
#include "host/simulated_host.h"
#include "platform/library.h"
#include "platform/threads.h"

namespace Quillet {
namespace {

std::atomic<bool> stopRequested{false};

// Lines read from the input by a thread of their own, so that the idle loop
// never waits for a person typing.
struct InputQueue {
    std::mutex mutex;
    std::deque<std::string> lines;
    bool ended = false;
};

struct ProgramOptions {
    HostOptions host;
    std::string modulePath;
    bool help = false;
};

bool readCount(const std::string& text, int64_t low, int64_t high, int64_t* value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9)
        return false;
    const int64_t v = std::stoll(text);
    if (v < low || v > high)
        return false;
    *value = v;
    return true;
}

std::string defaultModulePath(const std::string& program) {
    const size_t slash = program.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string("./") : program.substr(0, slash + 1);
    return folder + "kx_extension" + platform::libraryFileSuffix();
}

// False with a message for bad options.
bool parseOptions(const std::vector<std::string>& args, ProgramOptions* options, std::string* error) {
    options->modulePath = defaultModulePath(args.empty() ? std::string() : args[0]);
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--help" || option == "-h") {
            options->help = true;
            continue;
        }
        if (option == "--skip-terminate") {
            options->host.skipTerminate = true;
            continue;
        }
        if (option == "--jumping-clock") {
            options->host.jumpingClock = true;
            continue;
        }
        if (i + 1 >= args.size()) {
            *error = option.rfind("--", 0) == 0 ? option + " needs a value" : "unknown option " + option;
            return false;
        }
        const std::string& value = args[++i];
        int64_t number = 0;
        if (option == "--module") {
            options->modulePath = value;
        } else if (option == "--host-name") {
            options->host.productName = value;
        } else if (option == "--host-version") {
            options->host.productVersion = value;
        } else if (option == "--idle-ms" && readCount(value, 1, 10000, &number)) {
            options->host.idleMs = number;
        } else if (option == "--tracks" && readCount(value, 0, 1000, &number)) {
            options->host.project.audioTracks = static_cast<int32_t>(number);
        } else if (option == "--channels" && readCount(value, 0, Mixer::kMaxChannels, &number)) {
            options->host.channels = static_cast<int32_t>(number);
        } else if (option == "--markers" && readCount(value, 0, 1000, &number)) {
            options->host.project.markers = static_cast<int32_t>(number);
        } else if (option == "--nested-idle" && readCount(value, 0, 16, &number)) {
            options->host.nestedIdleDepth = static_cast<int32_t>(number);
        } else if (option == "--reopen-project" && readCount(value, 0, 3600000, &number)) {
            options->host.reopenProjectMs = number;
        } else if (option == "--release-order" && (value == "first" || value == "last")) {
            options->host.releaseInLoadOrder = value == "first";
        } else if (option == "--idle-ms" || option == "--tracks" || option == "--channels" || option == "--markers" ||
                   option == "--nested-idle" || option == "--reopen-project" || option == "--release-order") {
            *error = "bad value for " + option + ": " + value;
            return false;
        } else {
            *error = "unknown option " + option;
            return false;
        }
    }
    return true;
}

} // namespace

void requestHostProgramStop() { stopRequested.store(true); }

std::string hostProgramUsage() {
    return "usage: kx-host [options]\n"
           "  --module PATH         the module to load (default: kx_extension beside kx-host)\n"
           "  --idle-ms N           milliseconds between idle calls (default 10)\n"
           "  --host-name TEXT      the host's name (default \"Torvik Live\")\n"
           "  --host-version TEXT   the host's version text (default \"Version 1.0.0\")\n"
           "  --tracks N            audio tracks of the demo project (default 24)\n"
           "  --markers N           markers of the demo project (default 8)\n"
           "  --channels N          audio channels of the mixer (default 64)\n"
           "A strict host, as real hosts may behave (each off by default):\n"
           "  --nested-idle N       a module's host command runs the idle loop again from\n"
           "                        inside it (as a modal dialog does), up to N levels deep\n"
           "  --skip-terminate      release the components at shut-down without terminate\n"
           "  --release-order WHICH first: the first loaded component goes first at\n"
           "                        shut-down; last: the last loaded goes first (default)\n"
           "  --reopen-project MS   every MS milliseconds close the project, whatever is in\n"
           "                        flight, and open a new one MS/4 later\n"
           "  --jumping-clock       the time modules read jumps forwards by seconds and back\n"
           "                        by a little\n"
           "  --help                this text\n"
           "Commands on standard input (one a line; 'help' lists them); end of input or 'quit' shuts down.\n"
           "Tracks and markers count from 1 (track 1: the first audio track), as kx-console counts them.\n";
}

int runHostProgram(const std::vector<std::string>& args, std::istream& input, std::ostream& output) {
    stopRequested.store(false);
    ProgramOptions options;
    std::string error;
    if (!parseOptions(args, &options, &error)) {
        output << "error: " << error << "\n" << hostProgramUsage() << std::flush;
        return kHostExitError;
    }
    if (options.help) {
        output << hostProgramUsage() << std::flush;
        return kHostExitClean;
    }

    // Every line is printed as it happens; the host keeps only the recent
    // ones, so that a long session does not grow it without bound.
    constexpr size_t kProgramEffectLines = 4096;
    options.host.effectLogLines = kProgramEffectLines;
    SimulatedHost host(options.host);
    host.effects().setSink([&output](const std::string& line) { output << line << "\n" << std::flush; });
    if (!host.loadModule(options.modulePath, &error)) {
        output << "error: " << error << "\n" << std::flush;
        host.shutdown();
        return kHostExitError;
    }
    int status = host.refusedComponents().empty() ? kHostExitClean : kHostExitError;
    if (host.runningComponents().empty()) {
        output << "error: every class of the module refused the host\n" << std::flush;
        host.shutdown();
        return kHostExitError;
    }
    host.start();

    auto queue = std::make_shared<InputQueue>();
    std::thread reader([queue, &input] {
        std::string line;
        while (std::getline(input, line)) {
            std::lock_guard<std::mutex> guard(queue->mutex);
            queue->lines.push_back(line);
        }
        std::lock_guard<std::mutex> guard(queue->mutex);
        queue->ended = true;
    });

    // One command per idle pass, as a host's user interface interleaves its
    // events with idle calls: the module sees the effect of each command
    // before the next one runs, and a piped script never ends before the
    // module has had its idle calls.
    while (!stopRequested.load()) {
        host.idleOnce();
        std::string line;
        bool haveLine = false;
        bool inputEnded = false;
        {
            std::lock_guard<std::mutex> guard(queue->mutex);
            if (!queue->lines.empty()) {
                line = std::move(queue->lines.front());
                queue->lines.pop_front();
                haveLine = true;
            }
            inputEnded = queue->ended && queue->lines.empty();
        }
        if (haveLine) {
            const ConsoleReply reply = runConsoleLine(host, line);
            for (const std::string& answer : reply.lines)
                output << answer << "\n";
            output << std::flush;
            if (reply.quit)
                break;
        } else if (inputEnded) {
            break;
        }
        platform::sleepMs(static_cast<uint32_t>(options.host.idleMs));
    }

    host.shutdown();
    if (!host.leftovers().empty() && status == kHostExitClean)
        status = kHostExitLeftovers;
    output << "host: shut down\n" << std::flush;
    // The reader may still wait for a line that never comes (after quit or a
    // signal); it owns its queue, so it can be left to the process's end.
    bool ended = false;
    {
        std::lock_guard<std::mutex> guard(queue->mutex);
        ended = queue->ended;
    }
    if (ended)
        reader.join();
    else
        reader.detach();
    return status;
}

} // namespace Quillet
