// SimulatedHost: loading and running module classes, the services they call,
// the idle loop and the record of every effect a module has.
#include "host/simulated_host.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "host/host_commands.h"
#include "host/host_text.h"
#include "host/module_loader.h"
#include "host/services.h"
#include "platform/threads.h"

namespace Quillet {
namespace {

// Runs module classes against a simulated host and logs what they do. A factory is loaded, its
// service classes are created and initialized, and idle passes then drive the transport, the
// handlers, the displays and the slaves until shutdown takes everything apart in a fixed order.
// Module calls can come back into the host at nearly any point, so the loops over registered
// receivers walk a copy and flags such as shutDown_ are set before the calls they guard. Whatever
// is still registered or alive at the end is written to leftovers_ and to the effect log.
template <class T>
tresult addTo(std::vector<T*>& list, T* item) {
    if (!item)
        return kInvalidArgument;
    if (std::find(list.begin(), list.end(), item) != list.end())
        return kResultFalse;
    list.push_back(item);
    return kResultOk;
}

template <class T>
tresult removeFrom(std::vector<T*>& list, T* item) {
    if (!item)
        return kInvalidArgument;
    const auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end())
        return kResultFalse;
    list.erase(it);
    return kResultOk;
}

// Only compares addresses and never follows the pointer, so the loops below can ask about a
// receiver that has since been destroyed.
template <class T>
bool contains(const std::vector<T*>& list, const T* item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

std::string pointerText(const void* pointer) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

// The text in a fixed record field, which may lack its terminator.
std::string fieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

} // namespace

// The parts are built in order of need: the transport takes the recording, and the service set
// takes the host itself while it is still being constructed, so that set may only store the
// pointer here. Starting lastPass_ at the present time makes the first idle pass count from
// construction.
SimulatedHost::SimulatedHost(HostOptions options)
    : options_(std::move(options)),
      clock_(options_.manualClock),
      recording_(std::make_unique<Recording>(core_, options_.recordCapacitySeconds)),
      transport_(std::make_unique<Transport>(core_, *recording_, options_.project.lengthSeconds)),
      mixer_(std::make_unique<Mixer>(core_, options_.channels)),
      settings_{{"MultiTrackMode", "StereoMode"}},
      services_(std::make_unique<HostServiceSet>(*this)),
      lastPass_(clock_.now()) {
    core_.effects.setCapacity(options_.effectLogLines);
    // Each line is flushed at once, so the output is complete up to the last effect even if a
    // module brings the process down.
    if (options_.printEffects)
        core_.effects.setSink([](const std::string& line) {
            std::fputs(line.c_str(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        });
    TransportListener listener;
    listener.stateChanged = [this](int32_t state) {
        // The copy keeps the loop valid when a slave registers or unregisters from inside its
        // call. The second look at slaves_ skips one that an earlier slave has just removed.
        for (const Slave& s : std::vector<Slave>(slaves_))
            if (std::any_of(slaves_.begin(), slaves_.end(), [&](const Slave& x) { return x.slave == s.slave; }))
                s.slave->transportStateChanged(state);
    };
    listener.located = [this](double seconds) { onTransportLocated(seconds); };
    listener.cycleChanged = [this](bool on) {
        for (const Slave& s : std::vector<Slave>(slaves_))
            if (std::any_of(slaves_.begin(), slaves_.end(), [&](const Slave& x) { return x.slave == s.slave; }))
                s.slave->cycleChanged(on);
    };
    // A length set on the transport is passed on to the open project, and the receivers hear of
    // it; without a project it stays with the transport.
    listener.lengthChanged = [this](double seconds) {
        if (project_) {
            project_->setLength(seconds);
            notifyProjectChanged(kProjectLengthChanged);
        }
    };
    transport_->setListener(std::move(listener));
    // Taking actions can use up the plan, so it sits behind a shared pointer: copies of the lambda
    // then draw on the same plan.
    auto plan = std::make_shared<InsidePlan>(options_.inside);
    insideChooser_ = [plan](HostCall call, int32_t) { return plan->take(call); };
    core_.insideCall = [this](HostCall call) { insideCall(call); };
}

SimulatedHost::~SimulatedHost() { shutdown(); }

// Null once shutdown has dropped the services.
FUnknown* SimulatedHost::context() const { return services_ ? services_->locator()->unknown() : nullptr; }

// Reads a whole id's worth of bytes, so the pointer must not be null; lookupService checks that
// before asking.
bool SimulatedHost::offers(const uint8_t* iid) const {
    TuidBytes key{};
    std::memcpy(key.data(), iid, key.size());
    return withheld_.count(key) == 0;
}

// ---- Components ---------------------------------------------------------------

bool SimulatedHost::loadModule(const std::string& path, std::string* error) {
    auto module = std::make_unique<LoadedModule>();
    std::string reason;
    if (!openModule(path, module.get(), &reason)) {
        if (error)
            *error = reason;
        return false;
    }
    IPluginFactory* factory = module->factory;
    const size_t before = components_.size() + refused_.size();
    // Entered before loadFactory runs, so that holdFactory finds the factory here and takes no
    // second reference.
    modules_.push_back(std::move(module));
    if (!loadFactory(factory, error)) {
        // Nothing of this module runs: unload it again.
        if (components_.size() + refused_.size() == before) {
            closeModule(modules_.back().get());
            modules_.pop_back();
        }
        return false;
    }
    return true;
}

// Succeeds when at least one object was created. With two classes of which one can't be created,
// the result is true and the failure shows only in the effect log; the error text is for the case
// where nothing was made.
bool SimulatedHost::loadFactory(IPluginFactory* factory, std::string* error) {
    if (!factory) {
        if (error)
            *error = "no class factory";
        return false;
    }
    holdFactory(factory);
    attachFactoryContext(factory);
    size_t created = 0;
    std::string failures;
    const int32_t count = factory->classCount();
    for (int32_t i = 0; i < count; ++i) {
        // Cleared for each class, so a field the factory leaves alone reads as empty and not as
        // the previous class's text.
        ClassRecord record{};
        if (factory->describeClass(i, &record) != kResultOk)
            continue;
        if (fieldText(record.category, sizeof record.category) != kServiceCategory)
            continue;
        created += createClassInstances(factory, record, &failures);
    }
    if (created == 0) {
        if (error)
            *error = failures.empty() ? std::string("the module has no class of category ") + kServiceCategory
                                      : "cannot create " + failures;
        return false;
    }
    return true;
}

void SimulatedHost::holdFactory(IPluginFactory* factory) {
    // A factory from loadModule is already held by its module entry.
    const bool held = std::any_of(modules_.begin(), modules_.end(),
                                  [&](const std::unique_ptr<LoadedModule>& m) { return m->factory == factory; });
    if (held)
        return;
    // The new entry owns this reference, and shutdown closes it along with the entries of loaded
    // modules.
    factory->addRef();
    auto module = std::make_unique<LoadedModule>();
    module->path = "(in-process factory)";
    module->factory = factory;
    modules_.push_back(std::move(module));
}

// Runs before the first instance is created, so a factory can use the context while creating. One
// without IPluginFactory3 is passed over.
void SimulatedHost::attachFactoryContext(IPluginFactory* factory) {
    void* part = nullptr;
    if (factory->queryInterface(IPluginFactory3::iid.data(), &part) != kResultOk || !part)
        return;
    auto* factory3 = static_cast<IPluginFactory3*>(part);
    factory3->attachHostContext(context());
    factory3->release();
}

// Counts the objects created, including those that go on to refuse initialization. A failed
// creation ends the loop for this class, but instances made before it stay.
size_t SimulatedHost::createClassInstances(IPluginFactory* factory, const ClassRecord& record, std::string* failures) {
    const std::string name = fieldText(record.name, sizeof record.name);
    // Several instances of the extension's class, as far as its
    // cardinality allows; one of every other class.
    int32_t instances = name == options_.extensionName ? std::max<int32_t>(1, options_.extensionInstances) : 1;
    // A cardinality of zero or less sets no limit. With extensionInstances 3 and cardinality 2 the
    // extension gets two instances; with extensionInstances 0 it still gets one.
    if (record.cardinality > 0)
        instances = std::min(instances, record.cardinality);
    size_t created = 0;
    for (int32_t k = 0; k < instances; ++k) {
        void* object = nullptr;
        if (factory->createClassInstance(record.classId, IPluginBase::iid.data(), &object) != kResultOk || !object) {
            core_.effects.add("cannot create " + quoted(name));
            *failures += (failures->empty() ? "" : ", ") + quoted(name);
            break;
        }
        ++created;
        initializeComponent(static_cast<IPluginBase*>(object), name);
    }
    return created;
}

// Takes over the caller's reference to the object, whether or not the call succeeds.
tresult SimulatedHost::addComponent(FUnknown* object, const std::string& name) {
    if (!object)
        return kInvalidArgument;
    void* part = nullptr;
    const tresult found = object->queryInterface(IPluginBase::iid.data(), &part);
    // Released before the outcome is looked at, which covers both paths; on success the reference
    // in part keeps the object alive.
    object->release();
    if (found != kResultOk || !part) {
        core_.effects.add("cannot create " + quoted(name));
        return kNoInterface;
    }
    return initializeComponent(static_cast<IPluginBase*>(part), name);
}

// Owns the plugin's reference: it passes to components_ on success and is released here otherwise.
// The component is listed only once initialize has returned, so an action taken inside initialize
// can't terminate or release it through the list.
tresult SimulatedHost::initializeComponent(IPluginBase* plugin, const std::string& name) {
    const tresult result = plugin->initialize(context());
    if (result == kResultOk) {
        components_.push_back({name, plugin, true});
        return result;
    }
    core_.effects.add(result == kResultFalse
                          ? "refused " + quoted(name)
                          : "initialize of " + quoted(name) + " failed with " + std::to_string(result));
    refused_.push_back(name);
    // Whatever the refused object registered goes with its terminate.
    plugin->terminate();
    plugin->release();
    return result;
}

// A released component keeps its place in the list with a flag, hence the test. One that is
// terminated but not yet released still counts as running.
std::vector<std::string> SimulatedHost::runningComponents() const {
    std::vector<std::string> names;
    for (const Component& c : components_)
        if (!c.released)
            names.push_back(c.name);
    return names;
}

void SimulatedHost::start() {
    if (started_ || shutDown_)
        return;
    // Set before the project opens, so a start called from inside a notification returns at once.
    started_ = true;
    if (options_.openProject && !project_)
        openProject();
    if (mixer_ && options_.announceMixer)
        mixer_->announce();
    core_.effects.add("ready");
}

// The order is project, terminate, release, modules, then the host's own objects. Each stage
// relies on the later ones still being there: components hear of the closing project while alive,
// and module code must stay loaded until its objects are released.
void SimulatedHost::shutdown() {
    if (shutDown_)
        return;
    // Set first: idle passes, commands, inside actions and opening a project all return early from
    // here on, even when a module asks for them during its terminate.
    shutDown_ = true;
    // Forced, so no receiver can keep the project open.
    closeProject(true);
    // Indices, not copies: a component terminated or released from inside
    // a call is not terminated or released again.
    std::vector<size_t> order;
    for (size_t i = 0; i < components_.size(); ++i)
        order.push_back(i);
    // By default the component loaded last goes first.
    if (!options_.releaseInLoadOrder)
        std::reverse(order.begin(), order.end());
    if (!options_.skipTerminate) {
        // All components are terminated before the first is released, so one that calls another
        // during terminate doesn't meet a released object.
        for (size_t i : order)
            terminateComponent(i);
        // Looked at after terminate, by which time a component should have unregistered
        // everything, and before the releases could hide what it forgot.
        collectLeftovers();
    }
    for (size_t i : order)
        releaseComponent(i);
    // Without terminate, the last release is what must take everything back.
    if (options_.skipTerminate)
        collectLeftovers();
    components_.clear();
    // In reverse order of loading, and only now that the components are released, since closing
    // may unload the code their release runs.
    for (auto it = modules_.rbegin(); it != modules_.rend(); ++it)
        closeModule(it->get());
    modules_.clear();
    // The host's own objects go; what stays alive was kept by a module.
    project_.reset();
    // The services go first because they reach the other parts through the host, and the transport
    // goes before the recording it was built on.
    services_.reset();
    mixer_.reset();
    transport_.reset();
    recording_.reset();
    for (const std::string& line : core_.live->describe()) {
        leftovers_.push_back("not released: " + line);
        core_.effects.add(leftovers_.back());
    }
}

void SimulatedHost::terminateComponent(size_t index) {
    Component& c = components_[index];
    if (c.terminated || c.released)
        return;
    // Marked before the call, so that a request coming back from inside terminate finds it done.
    c.terminated = true;
    c.plugin->terminate();
}

void SimulatedHost::releaseComponent(size_t index) {
    Component& c = components_[index];
    if (c.released)
        return;
    c.released = true;
    // The entry is emptied before the release, and not touched after it, because the release can
    // run module code that comes back to this list. The entry itself stays, so the indices held by
    // shutdown remain right.
    IPluginBase* plugin = c.plugin;
    c.plugin = nullptr;
    plugin->release();
}

void SimulatedHost::collectLeftovers() {
    std::vector<std::string> lines;
    for (IIdleHandler* h : idleHandlers_)
        lines.push_back("idle handler " + pointerText(h));
    for (IProjectNotification* n : notifications_)
        lines.push_back("project notification " + pointerText(n));
    for (ITransportDisplay* d : displays_)
        lines.push_back("transport display " + pointerText(d));
    for (const Slave& s : slaves_)
        lines.push_back("transport slave " + pointerText(s.slave));
    for (const std::string& line : core_.dependents.describe())
        lines.push_back(line);
    // Written only after all the lists have been read, since whoever watches the effects may
    // change them. The lists are then cleared, so the host makes no later call through these
    // pointers.
    for (const std::string& line : lines) {
        leftovers_.push_back("left attached: " + line);
        core_.effects.add(leftovers_.back());
    }
    idleHandlers_.clear();
    notifications_.clear();
    displays_.clear();
    slaves_.clear();
    core_.dependents.dropAll();
}

RegistrationCounts SimulatedHost::registrations() const {
    RegistrationCounts counts;
    counts.idleHandlers = idleHandlers_.size();
    counts.projectNotifications = notifications_.size();
    counts.transportDisplays = displays_.size();
    counts.transportSlaves = slaves_.size();
    counts.dependents = core_.dependents.size();
    counts.storageNotifications = project_ ? project_->storageNotifications().size() : 0;
    return counts;
}

// ---- Idle ---------------------------------------------------------------------

void SimulatedHost::idleOnce() {
    if (shutDown_)
        return;
    const int64_t time = clock_.now();
    // Only an outermost pass closes or reopens the project on schedule; a nested one runs while a
    // module's call is still in progress.
    if (nestingLevel_ == 0 && insideDepth_ == 0)
        churnProject(time);
    const int64_t elapsed = lastPass_ < 0 ? 0 : time - lastPass_;
    // Stored before anything else runs, so a nested pass doesn't count the same time again. With
    // the last pass at 960 and this one at 1000, elapsed is 40, and a nested pass at 1003 sees 3.
    lastPass_ = time;
    const bool moved = transport_->advance(elapsed);
    if (options_.animateMeters)
        mixer_->animate(time, transport_->playing());
    for (IIdleHandler* handler : std::vector<IIdleHandler*>(idleHandlers_))
        if (contains(idleHandlers_, handler))
            handler->onIdle();
    for (ITransportDisplay* display : std::vector<ITransportDisplay*>(displays_))
        if (contains(displays_, display))
            display->displayTick();
    if (moved) {
        for (const Slave& s : std::vector<Slave>(slaves_)) {
            auto it = std::find_if(slaves_.begin(), slaves_.end(), [&](const Slave& x) { return x.slave == s.slave; });
            // A negative lastReport means no report yet, so the first moving pass always reports.
            // With an interval of 100 ms and a report at 1000, passes at 1040 and 1080 are skipped
            // and the one at 1120 reports; the next interval runs from 1120.
            if (it == slaves_.end() || (it->lastReport >= 0 && time - it->lastReport < it->intervalMs))
                continue;
            // Noted before the call, as a nested pass could otherwise report again; the call may
            // also change slaves_ and leave the iterator invalid.
            it->lastReport = time;
            s.slave->scheduleTimeReport();
        }
    }
}

void SimulatedHost::runNestedIdle() {
    // A modal dialog runs a few passes of the idle loop, which may run
    // further commands and so nest deeper.
    constexpr int kPassesPerLevel = 3;
    // Bounds the recursion. With a depth of 2 and one command in each pass, the first command runs
    // 3 passes, each of these runs 3 more, and commands in those run none: 12 in all. A depth of 0
    // turns nesting off.
    if (nestingLevel_ >= options_.nestedIdleDepth || shutDown_)
        return;
    ++nestingLevel_;
    for (int i = 0; i < kPassesPerLevel && !shutDown_; ++i) {
        ++nestedPasses_;
        idleOnce();
        // Lets a real clock move on between passes. This loop doesn't advance a manual one.
        platform::sleepMs(1);
    }
    --nestingLevel_;
}

// ---- Acting inside the module's calls -------------------------------------------

void SimulatedHost::insideCall(HostCall call) {
    if (!insideChooser_ || shutDown_)
        return;
    for (InsideAction action : insideChooser_(call, insideDepth_))
        actInside(call, action);
}

void SimulatedHost::actInside(HostCall call, InsideAction action) {
    if (shutDown_)
        return;
    // While this is above zero, idleOnce leaves the scheduled closing and reopening of the project
    // alone.
    ++insideDepth_;
    core_.effects.add(std::string("inside ") + hostCallName(call) + ": " + insideActionName(action));
    switch (action) {
    case InsideAction::Idle:
        idleOnce();
        break;
    case InsideAction::Terminate:
        terminateExtensions();
        break;
    case InsideAction::Release:
        releaseExtensions();
        break;
    case InsideAction::CloseProject:
        // The close isn't forced, so a component may keep the project. The test of project_ stops
        // a missing project from being logged as kept open.
        if (project_ && !closeProject())
            core_.effects.add("project kept open by a component");
        break;
    case InsideAction::ReopenProject:
        // With no project open this simply opens one; if a component keeps the old one, nothing is
        // opened.
        if (project_ && !closeProject())
            core_.effects.add("project kept open by a component");
        else
            openProject();
        break;
    case InsideAction::ReannounceProject:
        announceProject();
        break;
    }
    --insideDepth_;
}

void SimulatedHost::terminateExtensions() {
    // Walks by index and reads the size each time, because terminate can come back into the host
    // and alter the list.
    for (size_t i = 0; i < components_.size(); ++i)
        if (components_[i].name == options_.extensionName)
            terminateComponent(i);
}

void SimulatedHost::releaseExtensions() {
    for (size_t i = 0; i < components_.size(); ++i) {
        if (components_[i].name != options_.extensionName)
            continue;
        // Terminate normally comes before the release, as at shutdown. Both steps mark the entry,
        // so shutdown doesn't repeat them.
        if (!options_.skipTerminate)
            terminateComponent(i);
        releaseComponent(i);
    }
}

// Repeats the opened and activated calls for a project that is already open, with no closing in
// between.
bool SimulatedHost::announceProject() {
    if (!project_)
        return false;
    // The host keeps the project alive while the receivers hear of it.
    HostRef<HostProject> keep = project_;
    HostProject* project = keep.get();
    forEachNotification([&](IProjectNotification* n) { n->projectOpened(project); });
    forEachNotification([&](IProjectNotification* n) { n->projectActivated(project); });
    return true;
}

int64_t SimulatedHost::moduleTime() {
    const int64_t time = clock_.now();
    if (!options_.jumpingClock)
        return time;
    // Forwards by three seconds on every 40th reading, back by 30 ms on
    // every 7th (a reading before the last one).
    ++clockReadings_;
    // The jumps add up. Readings 7, 14, 21, 28 and 35 bring the offset to -150 ms, and reading 40
    // takes it to 2850. Reading 280 is a multiple of both and changes it by 2970. The host's own
    // passes read the clock without the offset.
    if (clockReadings_ % 40 == 0)
        clockOffset_ += 3000;
    if (clockReadings_ % 7 == 0)
        clockOffset_ -= 30;
    return time + clockOffset_;
}

// With reopenProjectMs 400 and a first pass at 1000, the project closes at 1400, reopens at 1500
// (a quarter of the period later) and is due to close again at 1900. Negative times mean that
// nothing is scheduled.
void SimulatedHost::churnProject(int64_t time) {
    if (options_.reopenProjectMs <= 0 || !started_)
        return;
    if (nextProjectClose_ < 0)
        nextProjectClose_ = time + options_.reopenProjectMs;
    if (project_ && time >= nextProjectClose_) {
        // If a component keeps the project open, no reopening is planned and the next attempt
        // comes a full period later.
        if (closeProject())
            nextProjectOpen_ = time + std::max<int64_t>(1, options_.reopenProjectMs / 4);
        nextProjectClose_ = time + options_.reopenProjectMs;
    } else if (!project_ && nextProjectOpen_ >= 0 && time >= nextProjectOpen_) {
        openProject();
        nextProjectOpen_ = -1;
        nextProjectClose_ = time + options_.reopenProjectMs;
    }
}

void SimulatedHost::advance(int64_t milliseconds) {
    // At least 1 ms, or an idleMs of zero would keep the manual loop from ever ending.
    const int64_t step = std::max<int64_t>(1, options_.idleMs);
    if (clock_.manual()) {
        for (int64_t left = milliseconds; left > 0 && !shutDown_; left -= step) {
            // The last step is cut to what is left: 100 ms in steps of 40 gives passes at 40, 80
            // and 100.
            clock_.advance(std::min(step, left));
            idleOnce();
        }
        return;
    }
    const int64_t end = clock_.now() + milliseconds;
    while (clock_.now() < end && !shutDown_) {
        idleOnce();
        platform::sleepMs(static_cast<uint32_t>(step));
    }
}

// The time-out is in real time even with a manual clock, so a condition that never comes true
// still ends the wait. A manual clock gains a full step each round for about 1 ms of sleep.
bool SimulatedHost::runUntil(const std::function<bool()>& done, int64_t timeoutMs) {
    const uint64_t end = platform::monotonicMs() + static_cast<uint64_t>(std::max<int64_t>(0, timeoutMs));
    const int64_t step = std::max<int64_t>(1, options_.idleMs);
    while (!done()) {
        if (platform::monotonicMs() >= end || shutDown_)
            return done();
        if (clock_.manual())
            clock_.advance(step);
        idleOnce();
        platform::sleepMs(clock_.manual() ? 1 : static_cast<uint32_t>(step));
    }
    return true;
}

// ---- Registrations ----------------------------------------------------------------

tresult SimulatedHost::addIdleHandler(IIdleHandler* handler) { return addTo(idleHandlers_, handler); }
tresult SimulatedHost::removeIdleHandler(IIdleHandler* handler) { return removeFrom(idleHandlers_, handler); }
tresult SimulatedHost::addProjectNotification(IProjectNotification* n) { return addTo(notifications_, n); }
tresult SimulatedHost::removeProjectNotification(IProjectNotification* n) { return removeFrom(notifications_, n); }
tresult SimulatedHost::addTransportDisplay(ITransportDisplay* display) { return addTo(displays_, display); }
tresult SimulatedHost::removeTransportDisplay(ITransportDisplay* display) { return removeFrom(displays_, display); }

tresult SimulatedHost::addTransportSlave(ITransportSlave* slave) {
    if (!slave)
        return kInvalidArgument;
    if (std::any_of(slaves_.begin(), slaves_.end(), [&](const Slave& s) { return s.slave == slave; }))
        return kResultFalse;
    // In seconds: 0.0333 becomes 33 ms. Zero, a negative value or anything under half a
    // millisecond becomes 0, which means a report on every pass in which the transport moved.
    const double interval = slave->pollInterval();
    // The interval in whole milliseconds, rounded half up; only a positive
    // interval gets here, so floor(x + 0.5) is the nearest millisecond.
    slaves_.push_back({slave, interval > 0 ? static_cast<int64_t>(std::floor(interval * 1000.0 + 0.5)) : 0, -1});
    return kResultOk;
}

tresult SimulatedHost::removeTransportSlave(ITransportSlave* slave) {
    if (!slave)
        return kInvalidArgument;
    const auto it = std::find_if(slaves_.begin(), slaves_.end(), [&](const Slave& s) { return s.slave == slave; });
    if (it == slaves_.end())
        return kResultFalse;
    slaves_.erase(it);
    return kResultOk;
}

// Unlike the reports in idleOnce, these calls don't wait for the poll interval. Each slave learns
// the new position before it is asked to check markers.
void SimulatedHost::onTransportLocated(double seconds) {
    for (const Slave& s : std::vector<Slave>(slaves_)) {
        if (!std::any_of(slaves_.begin(), slaves_.end(), [&](const Slave& x) { return x.slave == s.slave; }))
            continue;
        s.slave->positionLocated(seconds);
        s.slave->scheduleMarkerCheck();
    }
}

// ---- Project ------------------------------------------------------------------

void SimulatedHost::forEachNotification(const std::function<void(IProjectNotification*)>& call) {
    for (IProjectNotification* n : std::vector<IProjectNotification*>(notifications_))
        if (contains(notifications_, n))
            call(n);
}

// Receivers that lack the interface are passed over silently. The reference from the query is held
// for the length of the call.
template <class I>
void SimulatedHost::forEachNotificationAs(const std::function<void(I*)>& call) {
    forEachNotification([&](IProjectNotification* n) {
        void* part = nullptr;
        if (n->queryInterface(I::iid.data(), &part) != kResultOk || !part)
            return;
        auto* typed = static_cast<I*>(part);
        call(typed);
        typed->release();
    });
}

bool SimulatedHost::openProject() {
    if (project_ || shutDown_)
        return false;
    // Stored, with its commit listener and the transport's length set, before any receiver hears
    // of it, so a receiver that calls back finds the project open.
    project_ = makeHostObject<HostProject>(core_, options_.project);
    project_->setCommitListener(
        [this](HostProject& project, const std::vector<HostUnknown*>& edited) { reportCommit(project, edited); });
    transport_->setLength(project_->length());
    HostProject* project = project_.get();
    forEachNotification([&](IProjectNotification* n) { n->projectOpened(project); });
    // A second round: each receiver registered for both has heard of the opening before anyone
    // hears of the activation.
    forEachNotification([&](IProjectNotification* n) { n->projectActivated(project); });
    return true;
}

// Returns false when no project is open as well as when a receiver keeps it, so callers that care
// test project_ first.
bool SimulatedHost::closeProject(bool force) {
    if (!project_)
        return false;
    HostProject* project = project_.get();
    if (!force) {
        bool keep = false;
        forEachNotificationAs<IProjectNotification2>(
            [&](IProjectNotification2* n) { keep = keep || n->canCloseProject(project) != kResultOk; });
        if (keep)
            return false;
    }
    forEachNotification([&](IProjectNotification* n) { n->projectDeactivated(project); });
    forEachNotification([&](IProjectNotification* n) { n->projectClosed(project); });
    // Storage notifications live in the project, not in the host's lists, so those still attached
    // have to be recorded before it goes.
    for (IProjectStorageNotification* left : project->close()) {
        leftovers_.push_back("left attached: storage notification " + pointerText(left));
        core_.effects.add(leftovers_.back());
    }
    // Dropped only after the receivers have heard, so the project is still there for their calls.
    project_.reset();
    return true;
}

bool SimulatedHost::saveProject() {
    if (!project_)
        return false;
    HostProject* project = project_.get();
    // Receivers with IProjectNotification2 hear first, then the storage notifications registered
    // with the project itself.
    forEachNotificationAs<IProjectNotification2>([&](IProjectNotification2* n) { n->projectSaved(project); });
    for (IProjectStorageNotification* s : std::vector<IProjectStorageNotification*>(project->storageNotifications()))
        s->projectStored(project);
    return true;
}

void SimulatedHost::notifyProjectChanged(int32_t kind) {
    if (!project_)
        return;
    HostProject* project = project_.get();
    forEachNotificationAs<IProjectNotification3>([&](IProjectNotification3* n) { n->projectChanged(project, kind); });
}

// A commit is one content change, however many elements it has, followed by one edit object per
// element. Three elements and two hooks give six editPerformed calls. Hooks need no registration
// of their own: they are found by querying the project receivers.
void SimulatedHost::reportCommit(HostProject& project, const std::vector<HostUnknown*>& edited) {
    if (&project != project_.get())
        return;
    notifyProjectChanged(kProjectContentChanged);
    for (HostUnknown* element : edited) {
        auto edit = makeHostObject<HostEdit>(core_, element);
        forEachNotificationAs<IProjectEditHook>([&](IProjectEditHook* hook) { hook->editPerformed(edit.get()); });
    }
}

// ---- Commands -----------------------------------------------------------------

bool SimulatedHost::hasCommand(const std::string& category, const std::string& command) const {
    return findHostCommand(category, command) != nullptr;
}

// True means that the command was found and run, not that it succeeded; a failed run shows in the
// refusal text, which may be null if the caller doesn't need it.
bool SimulatedHost::runCommand(const std::string& category, const std::string& command, std::string* refusal) {
    if (refusal)
        refusal->clear();
    const HostCommand* found = findHostCommand(category, command);
    if (!found || shutDown_)
        return false;
    // Asked before the run, which may change the state the reason depends on. It doesn't stop the
    // run: the command's own result decides, and "refused" stands in when no reason was given.
    const char* why = hostCommandRefusal(*found, *this);
    if (!found->run(*this) && refusal)
        *refusal = why ? why : "refused";
    return true;
}

// An unknown command gives an empty text, just as an acceptable one does, so executeCommand checks
// hasCommand first.
std::string SimulatedHost::commandRefusal(const std::string& category, const std::string& command) {
    const HostCommand* found = findHostCommand(category, command);
    const char* why = found ? hostCommandRefusal(*found, *this) : nullptr;
    return why ? why : "";
}

} // namespace Quillet
