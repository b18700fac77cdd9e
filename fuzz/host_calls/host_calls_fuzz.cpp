// libFuzzer target: the whole module -- the extension (one or two
// instances) and the connection service, made by the module's own class
// factory -- inside a strict simulated host whose behaviour comes from the
// input (host_script.h): how it keeps time and lets the extension go; what
// it does inside each call the module makes on it (runs its idle loop
// again, terminates or releases the extension, closes, reopens or
// announces the project again, up to a few levels deep); what happens on it
// between the pieces of console bytes (time, project, transport, mixer, the
// console linking again or going); and the console's bytes, cut into
// pieces at any point, which reach the extensions through the service.
//
// The service starts and stops the network worker, which takes tens of
// milliseconds, so one host with one service serves many inputs: each input
// gets a fresh project and fresh extension instances, and at its end the
// host releases them (terminating them first unless the input says not to),
// as at a shut-down. Then:
// - nothing of the extensions is left registered with the host, no
//   handler is left attached to the service, and once the project is
//   closed the host has as many objects alive as before the session;
// - every edit the extensions applied was committed, unless its project
//   closed meanwhile (edit_watch.h);
// - each console key's command ran at most once and in the order of its
//   frames, in each instance, and no held key's command came while no
//   console was linked (key_commands.h);
// - (from the sanitizers) no memory fault and no undefined behaviour.
// Every kInputsPerHost inputs the host shuts down and must find nothing
// left registered and no host object alive; after every
// kHostsPerLeakCheck-th shut-down a leak check follows (libFuzzer's own
// check after each input cannot tell a leak from the state the long-lived
// host keeps, so the runs switch it off). Run on input files, as when a
// finding is reproduced, every input gets a host of its own and its own
// leak check.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sanitizer/lsan_interface.h>

#include "fuzz/common/delivery_cuts.h"
#include "fuzz/common/fuzz_require.h"
#include "fuzz/host_calls/console_feed.h"
#include "fuzz/host_calls/edit_watch.h"
#include "fuzz/host_calls/host_events.h"
#include "fuzz/host_calls/host_script.h"
#include "fuzz/host_calls/key_commands.h"
#include "host/simulated_host.h"
#include "module/class_registry.h"
#include "module/interfaces/module_classes.h"
#include "service/vcomplus_qel.h"

namespace {

using namespace Quillet;
using namespace Quillet::FuzzChecks;

constexpr uint32_t kFuzzingInputsPerHost = 512;
constexpr uint32_t kFuzzingHostsPerLeakCheck = 8;
uint32_t inputsPerHost = kFuzzingInputsPerHost;
uint32_t hostsPerLeakCheck = kFuzzingHostsPerLeakCheck;
// KX_FUZZ_TRACE set: the service's trace lines and the host's effect lines
// go to standard output, to follow a reproduced finding.
bool tracing = false;

const char* const kExtensionName = "Halvorn KX Extension";
const char* const kServiceName = "VComPlus Qel";
constexpr int32_t kChannels = 8;
// Idle passes after the last piece, so that what the pieces asked for is
// carried out before the extensions go.
constexpr int kClosingPasses = 4;

// Each object the factory makes, as the host's component.
FUnknown* makeObject(IPluginFactory& factory, const TuidBytes& classId) {
    void* object = nullptr;
    require(factory.createClassInstance(classId.data(), IPluginBase::iid.data(), &object) == kResultOk);
    require(object != nullptr);
    return static_cast<FUnknown*>(static_cast<IPluginBase*>(object));
}

class Harness {
public:
    Harness() {
        HostOptions options;
        options.manualClock = true;
        options.animateMeters = false;
        options.project.audioTracks = 4;
        options.project.otherTracks = 1;
        options.project.markers = 4;
        options.project.lengthSeconds = 120.0;
        options.channels = kChannels;
        options.effectLogLines = 64;
        // Each session opens its own project.
        options.openProject = false;
        // Longer than any step the sessions take, so that advance(step)
        // is one idle pass.
        options.idleMs = 1000;
        options.extensionName = kExtensionName;
        host_ = std::make_unique<SimulatedHost>(options);
        host_->effects().setSink([this](const std::string& line) {
            if (tracing)
                std::printf("%s\n", line.c_str());
            edits_.see(line);
            if (!isCommandLine(line))
                return;
            // What a console held ends with its link.
            require(feed_.linked() || !heldKeyCommand(line));
            CommandId id = 0;
            if (followedCommand(line, &id))
                ran_.push_back(id);
        });
        host_->setInsideChooser([this](HostCall call, int32_t depth) { return insideActionsOf(inside_, call, depth); });
        require(host_->addIdleHandler(&feed_) == kResultOk);
        require(host_->addProjectNotification(&edits_) == kResultOk);
        factory_ = acquirePluginFactory();
        require(factory_ != nullptr);
        require(host_->addComponent(makeObject(*factory_, kClassIdVComPlusQel), kServiceName) == kResultOk);
        host_->start();
        timeFormat_ = host_->transport().timeFormat();
        host_->advance(10);
        require(VComPlus_Qel::instance != nullptr && !VComPlus_Qel::instance->startPending());
        baseline_ = host_->registrations();
        baselineObjects_ = host_->liveObjects();
    }

    // One session; a failed check stops the run (fuzz_require.h).
    void run(const HostScript& script) {
        begin(script);
        PlanBytes events = script.events;
        const int64_t step = idleStepFor(script.choice);
        DeliveryCuts cuts(script.cutSeed);
        cuts.feed(script.stream, script.streamLength, [&](const uint8_t* piece, size_t length) {
            uint8_t event = 0;
            const bool pass = !events.next(&event) || runHostEvent(*host_, feed_, event, step);
            feed_.arrive(piece, length);
            if (pass)
                host_->advance(step);
        });
        for (int i = 0; i < kClosingPasses || feed_.waiting() > 0; ++i)
            host_->advance(step);
        end(script);
    }

    // A harness still running at the process's exit shuts its host down
    // without looking at what is left.
    ~Harness() {
        if (factory_ != nullptr)
            shutDown();
    }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // Shuts the host down; true when the module left nothing behind.
    bool shutDownClean() {
        shutDown();
        return host_->leftovers().empty() && host_->liveObjects() == 0;
    }

private:
    void shutDown() {
        host_->removeIdleHandler(&feed_);
        host_->removeProjectNotification(&edits_);
        host_->effects().setSink({});
        host_->shutdown();
        factory_->release();
        factory_ = nullptr;
    }

    // A host at rest with the input's extensions and a fresh project, the
    // extensions attached to the service, a console linked.
    void begin(const HostScript& script) {
        chooseHostOptions(script.choice, host_->changeableOptions());
        inside_ = PlanBytes();
        ran_.clear();
        feed_.clear();
        edits_.clear();
        host_->closeProject(true);
        host_->recording().setLocked(false);
        host_->transport().stop();
        if (host_->transport().cycleOn())
            host_->transport().cycle();
        host_->transport().locate(0.0);
        host_->transport().setTimeFormat(timeFormat_);
        host_->settings()["MultiTrackMode"] = "StereoMode";
        host_->mixer().resetMeters();

        instances_ = instancesFor(script.choice);
        for (int32_t i = 0; i < instances_; ++i)
            require(host_->addComponent(makeObject(*factory_, kClassIdKxQel), kExtensionName) == kResultOk);
        // As at a host's start, the extensions are there before the project.
        require(host_->openProject());
        // The inside plan starts with the session: the host acts in the
        // calls the console's bytes and the host's events lead to.
        inside_ = script.inside;
        host_->advance(idleStepFor(script.choice));
        feed_.consoleLinks();
    }

    // The extensions go, as at a shut-down, and the project closes; what
    // they leave is checked.
    void end(const HostScript& script) {
        inside_ = PlanBytes();
        require(!edits_.owed());
        host_->releaseExtensions();
        feed_.clear();
        // The host's own objects are as many as before the session: an
        // object more is one the extensions still hold (a project, track,
        // marker or edit of the session).
        host_->closeProject(true);
        if (host_->mixer().channelCount() != kChannels)
            host_->mixer().setChannelCount(kChannels);
        require(host_->liveObjects() == baselineObjects_);
        const RegistrationCounts now = host_->registrations();
        require(now.idleHandlers == baseline_.idleHandlers);
        require(now.projectNotifications == baseline_.projectNotifications);
        require(now.transportDisplays == baseline_.transportDisplays);
        require(now.transportSlaves == baseline_.transportSlaves);
        require(now.dependents == baseline_.dependents);
        require(now.storageNotifications == 0);
        VComPlus_Qel* service = VComPlus_Qel::instance;
        require(service != nullptr);
        for (IVComPlusHandler* handler : service->handlers)
            require(handler == nullptr);
        const std::vector<CommandId> asked = commandsAskedFor(script.stream, script.streamLength);
        require(fitsInstances(ran_, asked, instances_));
    }

    std::unique_ptr<SimulatedHost> host_;
    IPluginFactory* factory_ = nullptr;
    ConsoleFeed feed_;
    EditWatch edits_;
    PlanBytes inside_;
    std::vector<CommandId> ran_;
    RegistrationCounts baseline_;
    size_t baselineObjects_ = 0;
    int32_t timeFormat_ = 0;
    int32_t instances_ = 1;
};

std::unique_ptr<Harness>& harness() {
    static std::unique_ptr<Harness> instance;
    return instance;
}

// Everything the host and the module made must be gone now.
void requireNoLeak() { require(__lsan_do_recoverable_leak_check() == 0); }

} // namespace

// Input files on the command line (rather than corpus directories) mean a
// run that reproduces: one host per input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i) {
        const char* arg = (*argv)[i];
        if (arg[0] != '-' && std::strchr(arg, '=') == nullptr && std::filesystem::is_regular_file(arg))
            inputsPerHost = hostsPerLeakCheck = 1;
    }
    // A free port of the system's choice for every listener, so that
    // parallel fuzzing processes do not compete for the console port.
    // Standard output goes nowhere unless tracing (libFuzzer reports on
    // standard error).
    setenv("KX_CONSOLE_PORT", "0", 1);
    tracing = std::getenv("KX_FUZZ_TRACE") != nullptr;
    if (!tracing)
        require(std::freopen("/dev/null", "w", stdout) != nullptr);
    else
        // Every line out before a failed check stops the run.
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint32_t runs = 0;
    static uint32_t hosts = 0;
    std::unique_ptr<Harness>& slot = harness();
    if (!slot)
        slot = std::make_unique<Harness>();
    slot->run(readHostScript(data, size));
    if (++runs % inputsPerHost == 0) {
        require(slot->shutDownClean());
        slot.reset();
        if (++hosts % hostsPerLeakCheck == 0)
            requireNoLeak();
    }
    return 0;
}
