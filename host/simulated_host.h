// SimulatedHost: a "Torvik Live" that offers every host service a module
// uses, runs module classes (from a module file, a factory or objects made
// in-process), drives their idle calls, and records every effect they have
// on it. One object per host; everything runs on the thread that calls it.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include "host/host_clock.h"
#include "host/host_core.h"
#include "host/inside_actions.h"
#include "host/mixer.h"
#include "host/project.h"
#include "host/recording.h"
#include "host/transport.h"
#include "module/interfaces/host_interfaces.h"
#include "module/interfaces/plugin_factory.h"

namespace Quillet {

class HostLocator;
class HostServiceSet;
struct LoadedModule;

struct HostOptions {
    std::string productName = "Torvik Live";
    std::string productVersion = "Version 1.0.0";
    std::string productVendor = "Torvik Audio";
    DemoProjectOptions project;
    int32_t channels = 64;
    // start() opens the demo project.
    bool openProject = true;
    // Time moves only through advance() / runUntil() (for tests).
    bool manualClock = false;
    // Milliseconds between two idle passes.
    int64_t idleMs = 10;
    // Print every effect line to standard output as it happens.
    bool printEffects = false;
    // Meters move while the transport plays.
    bool animateMeters = true;
    // start() tells the mixer's dependents once that the mixer is set up.
    bool announceMixer = true;
    int64_t recordCapacitySeconds = 4 * 3600;
    // Effect lines kept for effects() (the sink sees every line).
    size_t effectLogLines = EffectLog::kDefaultCapacity;

    // ---- A strict host, as real hosts may behave; each off by default ----
    // A module's executeCommand runs the idle loop again from inside the
    // command (as a modal dialog does), up to this many levels deep.
    int32_t nestedIdleDepth = 0;
    // shutdown releases the components without calling terminate first.
    bool skipTerminate = false;
    // shutdown terminates and releases the components in load order, first
    // loaded first (otherwise last loaded first).
    bool releaseInLoadOrder = false;
    // Every reopenProjectMs the project is closed, whatever the components
    // have in flight, and a quarter of that time later a new one is opened.
    int64_t reopenProjectMs = 0;
    // The time a module reads (IIdleManager::currentTime) jumps forwards by
    // seconds now and then, and back by a little more often.
    bool jumpingClock = false;
    // Inside the first call of each rule's kind that a module makes, the
    // host takes the rule's action, then lets the call return.
    std::vector<InsideRule> inside;
    // Instances created of the class named extensionName (within its
    // cardinality); every other class gets one.
    int32_t extensionInstances = 1;
    // The class whose components the inside actions terminate and release.
    std::string extensionName = "Halvorn KX Extension";
};

// How many receivers are registered with the host right now.
struct RegistrationCounts {
    size_t idleHandlers = 0;
    size_t projectNotifications = 0;
    size_t transportDisplays = 0;
    size_t transportSlaves = 0;
    size_t dependents = 0;
    size_t storageNotifications = 0;
    size_t total() const {
        return idleHandlers + projectNotifications + transportDisplays + transportSlaves + dependents +
               storageNotifications;
    }
};

class SimulatedHost {
public:
    // The class category that the host runs.
    static constexpr const char* kServiceCategory = "TLiveService";

    explicit SimulatedHost(HostOptions options = {});
    // Shuts down (see shutdown) if that has not happened yet.
    ~SimulatedHost();
    SimulatedHost(const SimulatedHost&) = delete;
    SimulatedHost& operator=(const SimulatedHost&) = delete;

    const HostOptions& options() const { return options_; }
    // The options that the host reads as it runs (nestedIdleDepth,
    // skipTerminate, releaseInLoadOrder, reopenProjectMs, jumpingClock,
    // idleMs) may be changed between two calls, as by a program that plays
    // many sessions on one host; the others count only when it is made.
    HostOptions& changeableOptions() { return options_; }
    // The context handed to initialize: the service locator. Borrowed.
    FUnknown* context() const;

    // ---- Components ---------------------------------------------------------
    // Loads a module file: InitDll, GetPluginFactory, then loadFactory. False
    // with a reason in *error when the file cannot be loaded, lacks an
    // export, InitDll fails or no class could be created; the module is then
    // unloaded again. Refusals are not load errors (see refusedComponents).
    bool loadModule(const std::string& path, std::string* error);
    // Creates every class of category kServiceCategory in registry order
    // (asking for IPluginBase) and initialises each; attaches the host
    // context first when the factory answers IPluginFactory3. The host keeps
    // its own reference of the factory until shutdown.
    bool loadFactory(IPluginFactory* factory, std::string* error);
    // Runs an object made in-process; takes over one reference. Returns
    // initialize's result, or kNoInterface when it lacks IPluginBase. A
    // refused object is terminated, reported ("refused") and released.
    tresult addComponent(FUnknown* object, const std::string& name);
    std::vector<std::string> runningComponents() const;
    std::vector<std::string> refusedComponents() const { return refused_; }

    // Opens the demo project (when the options say so) and prints "ready".
    void start();
    // Closes the project, terminates the components (last one first), takes
    // note of every receiver and dependent still registered (leftovers) and
    // removes them, releases the components, unloads the modules and drops
    // the host's own objects; what is still alive then was not released by
    // a module (leftovers too). Runs once; afterwards only effects(),
    // leftovers() and liveObjects() may be used.
    void shutdown();
    bool isShutDown() const { return shutDown_; }

    // ---- Idle -------------------------------------------------------------
    // One pass at the clock's current time: the transport moves, meters
    // move, every idle handler's onIdle, every display's displayTick, and
    // scheduleTimeReport of the slaves that are due while the position moves.
    void idleOnce();
    // Manual clock: passes every idleMs (the last one shorter) until
    // milliseconds have passed. Real clock: passes for that long.
    void advance(int64_t milliseconds);
    // Passes until done() is true (checked before each pass) or timeoutMs of
    // real time have passed; with the manual clock each pass moves time by
    // idleMs and waits 1 ms of real time, so that other threads get on.
    bool runUntil(const std::function<bool()>& done, int64_t timeoutMs);
    int64_t now() const { return clock_.now(); }
    // The time a module reads: now(), or with jumpingClock a reading that
    // jumps forwards and back.
    int64_t moduleTime();
    // Idle passes run from inside a host command (nestedIdleDepth).
    size_t nestedIdlePasses() const { return nestedPasses_; }
    // Called by the command service after a module's command ran: the idle
    // loop once more from inside it, while the nesting allows.
    void runNestedIdle();

    // ---- Acting inside the module's calls ---------------------------------------
    // Chooses the actions inside a call; depth counts the inside actions
    // already running around this call (0 for a call from the idle loop).
    using InsideChooser = std::function<std::vector<InsideAction>(HostCall call, int32_t depth)>;
    // Replaces the chooser; the default one follows options().inside, each
    // rule once. An empty chooser takes no action.
    void setInsideChooser(InsideChooser chooser) { insideChooser_ = std::move(chooser); }
    // Called by the host's objects inside each call of kind call: takes the
    // actions the chooser gives, in order.
    void insideCall(HostCall call);
    // Takes one action as from inside call: prints "inside CALL: ACTION",
    // then acts. Does nothing after shutdown.
    void actInside(HostCall call, InsideAction action);
    // Inside actions running right now.
    int32_t insideDepth() const { return insideDepth_; }
    // Terminates the running components of options().extensionName that
    // are not terminated yet; shutdown does not terminate them again.
    void terminateExtensions();
    // Drops the host's reference to each component of extensionName, as
    // shutdown does (terminate first, unless skipTerminate or done); the
    // host never calls it again.
    void releaseExtensions();
    // Announces the open project again (projectOpened, projectActivated);
    // false without one.
    bool announceProject();

    // ---- What happened ------------------------------------------------------
    EffectLog& effects() { return core_.effects; }
    RegistrationCounts registrations() const;
    // Lines about receivers and dependents left registered after the
    // components' terminate and objects a module never released; filled by
    // shutdown(), empty when all was clean.
    const std::vector<std::string>& leftovers() const { return leftovers_; }
    size_t liveObjects() const { return core_.live->count(); }

    // ---- The host's parts ---------------------------------------------------
    Transport& transport() { return *transport_; }
    Recording& recording() { return *recording_; }
    Mixer& mixer() { return *mixer_; }
    // The open project, or null.
    HostProject* project() const { return project_.get(); }
    std::map<std::string, std::string>& settings() { return settings_; }
    DependentRegistry& dependents() { return core_.dependents; }
    // lookupService answers kNoInterface for a withheld service.
    void withholdService(const TuidBytes& iid) { withheld_.insert(iid); }
    void offerService(const TuidBytes& iid) { withheld_.erase(iid); }
    bool offers(const uint8_t* iid) const;

    // ---- As the host's own user interface ------------------------------------
    // Whether the host has that command.
    bool hasCommand(const std::string& category, const std::string& command) const;
    // Runs a host command by category and name; false for an unknown one.
    // A command the host refused (Stop while recording is locked) is known:
    // *refusal then says why (otherwise it is left empty).
    bool runCommand(const std::string& category, const std::string& command, std::string* refusal = nullptr);
    // Why the host would refuse the command now ("recording is locked"), or
    // empty when it would run (or is unknown).
    std::string commandRefusal(const std::string& category, const std::string& command);
    // Opens a new demo project; false when one is open.
    bool openProject();
    // Asks the receivers (canCloseProject) and closes; false when none is
    // open or a receiver keeps it open (unless forced).
    bool closeProject(bool force = false);
    // Tells the receivers that the project was saved; false without one.
    bool saveProject();
    // The project's receivers hear projectChanged(kind).
    void notifyProjectChanged(int32_t kind);

    // ---- Used by the host's service objects -----------------------------------
    tresult addIdleHandler(IIdleHandler* handler);
    tresult removeIdleHandler(IIdleHandler* handler);
    tresult addProjectNotification(IProjectNotification* notification);
    tresult removeProjectNotification(IProjectNotification* notification);
    tresult addTransportDisplay(ITransportDisplay* display);
    tresult removeTransportDisplay(ITransportDisplay* display);
    tresult addTransportSlave(ITransportSlave* slave);
    tresult removeTransportSlave(ITransportSlave* slave);
    HostCore& core() { return core_; }
    HostServiceSet& services() { return *services_; }

private:
    struct Component {
        std::string name;
        IPluginBase* plugin;
        bool initialized;
        bool terminated = false;
        bool released = false;
    };
    struct Slave {
        ITransportSlave* slave;
        int64_t intervalMs;
        int64_t lastReport;
    };

    tresult initializeComponent(IPluginBase* plugin, const std::string& name);
    // Keeps a reference of a factory that no module entry holds yet, in an
    // entry of its own, until shutdown.
    void holdFactory(IPluginFactory* factory);
    // Hands the host's context to a factory that answers IPluginFactory3.
    void attachFactoryContext(IPluginFactory* factory);
    // Creates and initializes the instances of one service class (several of
    // the extension's class, as its cardinality allows); a class that cannot
    // be created is named in failures. Answers how many were created.
    size_t createClassInstances(IPluginFactory* factory, const ClassRecord& record, std::string* failures);
    void reportCommit(HostProject& project, const std::vector<HostUnknown*>& edited);
    void forEachNotification(const std::function<void(IProjectNotification*)>& call);
    template <class I>
    void forEachNotificationAs(const std::function<void(I*)>& call);
    void collectLeftovers();
    void onTransportLocated(double seconds);
    void churnProject(int64_t time);
    void terminateComponent(size_t index);
    void releaseComponent(size_t index);

    HostOptions options_;
    HostCore core_;
    HostClock clock_;
    std::unique_ptr<Recording> recording_;
    std::unique_ptr<Transport> transport_;
    std::unique_ptr<Mixer> mixer_;
    HostRef<HostProject> project_;
    std::map<std::string, std::string> settings_;
    std::unique_ptr<HostServiceSet> services_;
    std::set<TuidBytes> withheld_;
    int64_t lastPass_;

    std::vector<std::unique_ptr<LoadedModule>> modules_;
    std::vector<Component> components_;
    std::vector<std::string> refused_;
    std::vector<IIdleHandler*> idleHandlers_;
    std::vector<IProjectNotification*> notifications_;
    std::vector<ITransportDisplay*> displays_;
    std::vector<Slave> slaves_;
    std::vector<std::string> leftovers_;
    bool started_ = false;
    bool shutDown_ = false;
    int32_t nestingLevel_ = 0;
    size_t nestedPasses_ = 0;
    int64_t nextProjectClose_ = -1;
    int64_t nextProjectOpen_ = -1;
    uint64_t clockReadings_ = 0;
    int64_t clockOffset_ = 0;
    InsideChooser insideChooser_;
    int32_t insideDepth_ = 0;
};

} // namespace Quillet
