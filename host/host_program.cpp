// kx-host's main loop: reads command lines on their own thread, runs the idle
// loop and stops on request or at the end of the input.
#include "host/host_program.h"
#include <atomic>
#include <cstdlib>
#include <deque>
#include <istream>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>
#include "host/host_console.h"
#include "host/host_options.h"
#include "host/host_text.h"
#include "host/simulated_host.h"
#include "platform/library.h"
#include "platform/listening_ports.h"
#include "platform/threads.h"
#include "tools/module-report/module_location.h"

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

// Runtime errors: one line each on the error stream, as usage errors.
void reportFailure(std::ostream& errors, const std::string& message) {
    errors << "kx-host: " << message << "\n" << std::flush;
}

// Loads the module and starts the host when at least one of its classes
// runs. Answers the exit status so far (clean, or an error when a class
// refused the host), or -1 after shutting the host down when nothing runs.
int startModule(SimulatedHost& host, const std::string& modulePath, std::ostream& errors) {
    std::string error;
    if (!host.loadModule(modulePath, &error)) {
        reportFailure(errors, error);
        host.shutdown();
        return -1;
    }
    const int status = host.refusedComponents().empty() ? kHostExitClean : kHostExitError;
    std::string refused;
    for (const std::string& name : host.refusedComponents())
        refused += (refused.empty() ? "" : ", ") + quoted(name);
    if (host.runningComponents().empty()) {
        reportFailure(errors, "every class of the module refused the host (" + refused + ")");
        host.shutdown();
        return -1;
    }
    if (!refused.empty())
        reportFailure(errors, "the module's class " + refused + " refused the host; the others run");
    host.start();
    return status;
}

// Starts the thread that reads the input into the queue, line by line, and
// marks the queue ended at the input's end.
std::thread startReader(const std::shared_ptr<InputQueue>& queue, std::istream& input) {
    return std::thread([queue, &input] {
        std::string line;
        while (std::getline(input, line)) {
            std::lock_guard<std::mutex> guard(queue->mutex);
            queue->lines.push_back(line);
        }
        std::lock_guard<std::mutex> guard(queue->mutex);
        queue->ended = true;
    });
}

// Takes the next line of the queue into line, if there is one; inputEnded
// tells whether the input has ended with no line left.
bool takeLine(InputQueue& queue, std::string& line, bool& inputEnded) {
    std::lock_guard<std::mutex> guard(queue.mutex);
    bool haveLine = false;
    if (!queue.lines.empty()) {
        line = std::move(queue.lines.front());
        queue.lines.pop_front();
        haveLine = true;
    }
    inputEnded = queue.ended && queue.lines.empty();
    return haveLine;
}

// With KX_CONSOLE_PORT=0 the system chooses the console port: once a
// component listens, the user learns where (asked at most every 100 ms,
// and only until it is known).
class ConsolePortWatch {
public:
    ConsolePortWatch() {
        const char* portVariable = std::getenv("KX_CONSOLE_PORT");
        wanted_ = portVariable != nullptr && std::string(portVariable) == "0";
    }

    // Reports the listening ports as host lines once they are known.
    void look(SimulatedHost& host) {
        if (!wanted_ || platform::monotonicMs() < nextLook_)
            return;
        nextLook_ = platform::monotonicMs() + 100;
        const std::vector<uint16_t> ports = platform::listeningTcpPorts();
        if (ports.empty())
            return;
        wanted_ = false;
        for (uint16_t port : ports)
            host.effects().add("console port " + std::to_string(port));
    }

private:
    bool wanted_ = false;
    uint64_t nextLook_ = 0;
};

// One command per idle pass, as a host's user interface interleaves its
// events with idle calls: the module sees the effect of each command
// before the next one runs, and a piped script never ends before the
// module has had its idle calls. Runs until a stop request, quit or the
// input's end.
void runIdleLoop(SimulatedHost& host, InputQueue& queue, std::ostream& output, int64_t idleMs) {
    ConsolePortWatch portWatch;
    while (!stopRequested.load()) {
        host.idleOnce();
        portWatch.look(host);
        std::string line;
        bool inputEnded = false;
        if (takeLine(queue, line, inputEnded)) {
            const ConsoleReply reply = runConsoleLine(host, line);
            for (const std::string& answer : reply.lines)
                output << answer << "\n";
            output << std::flush;
            if (reply.quit)
                break;
        } else if (inputEnded) {
            break;
        }
        platform::sleepMs(static_cast<uint32_t>(idleMs));
    }
}

// The reader may still wait for a line that never comes (after quit or a
// signal); it owns its queue, so it can be left to the process's end.
void finishReader(std::thread& reader, InputQueue& queue) {
    bool ended = false;
    {
        std::lock_guard<std::mutex> guard(queue.mutex);
        ended = queue.ended;
    }
    if (ended)
        reader.join();
    else
        reader.detach();
}

} // namespace

void requestHostProgramStop() { stopRequested.store(true); }

int runHostProgram(const std::vector<std::string>& args, std::istream& input, std::ostream& output) {
    return runHostProgram(args, input, output, output);
}

int runHostProgram(const std::vector<std::string>& args, std::istream& input, std::ostream& output,
                   std::ostream& errors) {
    stopRequested.store(false);
    HostProgramOptions options;
    const int parsed = parseHostProgramOptions(args, std::getenv(tools::kModuleVariable), &options, output, errors);
    if (parsed >= 0)
        return parsed;

    // Every line is printed as it happens; the host keeps only the recent
    // ones, so that a long session does not grow it without bound.
    constexpr size_t kProgramEffectLines = 4096;
    options.host.effectLogLines = kProgramEffectLines;
    SimulatedHost host(options.host);
    const bool logTimes = options.logTimes;
    host.effects().setSink([&output, &host, logTimes](const std::string& line) {
        if (logTimes)
            output << traceStamp(static_cast<uint64_t>(host.now()));
        output << line << "\n" << std::flush;
    });
    int status = startModule(host, options.modulePath, errors);
    if (status < 0)
        return kHostExitError;

    auto queue = std::make_shared<InputQueue>();
    std::thread reader = startReader(queue, input);
    runIdleLoop(host, *queue, output, options.host.idleMs);

    host.shutdown();
    if (!host.leftovers().empty() && status == kHostExitClean)
        status = kHostExitLeftovers;
    if (logTimes)
        output << traceStamp(static_cast<uint64_t>(host.now()));
    output << "host: shut down\n" << std::flush;
    finishReader(reader, *queue);
    return status;
}

} // namespace Quillet
