// A benchmark session: the host started natively or under Wine with the module
// under test, the console linked to it, and the host's measured idle period.
#include <algorithm>
#include <stdexcept>

#include "bench/link/bench.h"
#include "bench/link/bench_clock.h"
#include "console/free_port.h"

namespace Quillet::Bench {

namespace {

// Wine's own path for a file of the Linux tree (its Z: drive is /).
std::string windowsPath(const std::string& path) {
    // The path must be absolute: "/opt/kx.dll" becomes "Z:\opt\kx.dll", while a relative one would
    // be taken from the drive's current directory.
    std::string text = "Z:" + path;
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

} // namespace

const char* platformName(Platform platform) { return platform == Platform::Native ? "native" : "Wine"; }

bool wanted(const Config& config, const std::string& measurement) {
    // An empty list selects all measurements.
    return config.only.empty() || std::find(config.only.begin(), config.only.end(), measurement) != config.only.end();
}

std::vector<Platform> platforms(const Config& config) {
    std::vector<Platform> list{Platform::Native};
    // Wine takes part only when a folder with Windows programs is configured.
    if (!config.windowsBin.empty())
        list.push_back(Platform::Wine);
    return list;
}

std::vector<std::string> platformEnvironment(const Config& config, Platform platform) {
    if (platform == Platform::Native)
        return {};
    return {"WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml=", "WINEPREFIX=" + config.winePrefix, "DISPLAY="};
}

std::vector<std::string> programCommand(const Config& config, Platform platform, const std::string& name) {
    if (platform == Platform::Native)
        return {config.nativeBin + "/" + name};
    return {"wine", config.windowsBin + "/" + name + ".exe"};
}

HostLaunch hostLaunch(const Config& config, Platform platform, ModuleKind module, uint16_t port) {
    HostLaunch launch;
    launch.command = programCommand(config, platform, "kx-host");
    launch.environment = platformEnvironment(config, platform);
    launch.environment.push_back("KX_CONSOLE_PORT=" + std::to_string(port));
    const std::string file = module == ModuleKind::Extension ? "kx_extension" : "kx_probe_module";
    // The host opens the module itself, so under Wine it needs a Windows path, whereas the
    // program's own path is handed to the wine command as a Linux path.
    if (platform == Platform::Native)
        launch.options = {"--module", config.nativeBin + "/" + file + ".so"};
    else
        launch.options = {"--module", windowsPath(config.windowsBin + "/" + file + ".dll")};
    return launch;
}

uint16_t freeConsolePort() { return Console::findFreePort(); }

void startSession(Session& session, const HostLaunch& launch, bool withConsole, uint32_t readyTimeoutMs) {
    std::string error;
    if (!session.host.start(launch, &error))
        throw std::runtime_error(error);
    if (session.host.waitLine("host: ready", 0, readyTimeoutMs) == BenchHost::kNone)
        throw std::runtime_error("the host did not get ready:\n" + session.host.transcript());
    if (!withConsole)
        return;
    // session.port has to be the port given to hostLaunch, or the two ends will not meet. This
    // wait gets the full readyTimeoutMs again, on top of the one above.
    session.console = std::make_unique<BenchConsole>(session.port);
    if (!session.console->waitLinked(readyTimeoutMs))
        throw std::runtime_error("the console did not link:\n" + session.host.transcript());
}

double measurePeriod(Session& session, int commands) {
    std::vector<std::string> batch;
    for (int i = 0; i < commands; ++i)
        batch.push_back("setting \"BenchPass\" \"" + std::to_string(i) + "\"");
    // Noted before sending, so that earlier "ok" lines are not taken for answers to this batch.
    const size_t from = session.host.lineCount();
    session.host.sendBatch(batch);
    size_t first = BenchHost::kNone;
    size_t last = from;
    for (int i = 0; i < commands; ++i) {
        // The ten seconds apply to one answer, not to the whole batch.
        const int64_t end = nowUs() + 10'000'000;
        size_t found = BenchHost::kNone;
        while (found == BenchHost::kNone && nowUs() < end) {
            if (session.console)
                session.console->pumpFor(500);
            // With a console the link must be pumped meanwhile, so this looks just once (timeout
            // 0) between pumps of 500 us. The result does not depend on that step, because the
            // reader thread stamps the lines.
            found = session.host.waitLine("ok", last, session.console ? 0 : 500);
        }
        if (found == BenchHost::kNone)
            throw std::runtime_error("the host did not answer its commands:\n" + session.host.transcript());
        if (first == BenchHost::kNone)
            first = found;
        // One past the answer found, so the next search cannot return it again; after the loop,
        // last - 1 is the final answer.
        last = found + 1;
    }
    // The period holds if the host takes one command per idle pass. N answers span N - 1 periods:
    // with 100 commands and 990,000 us from first to last answer, 990 ms / 99 gives 10 ms.
    // commands must therefore be at least 2.
    return static_cast<double>(session.host.lineTime(last - 1) - session.host.lineTime(first)) / 1000.0 /
           static_cast<double>(commands - 1);
}

} // namespace Quillet::Bench
