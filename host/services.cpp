// The host's service objects (project notifier, idle manager, transport,
// updates, object root, position, commands, settings, edits) and their locator.
#include "host/services.h"
#include "base/istring.h"
#include "host/host_text.h"
#include "host/project.h"
#include "host/simulated_host.h"
#include "host/time_service.h"

namespace Quillet {
namespace {

// Lets a module reach the simulated host through small service objects. HostServiceSet keeps a
// table from interface id to a maker of references, and HostLocator, the object handed to modules
// as their context, looks an id up there and queries the result for the caller. The service
// classes keep no state of their own beyond a pointer to SimulatedHost, which owns the
// registrations, the project and the settings. Calls that can set off further actions (locating,
// commands, markers, commits) do their work first and report to the core with madeCall last.
class ProjectNotifierService : public HostObject<IProjectNotifier> {
public:
    explicit ProjectNotifierService(SimulatedHost& host)
        : HostObject(host.core().live, "project notifier"), host_(&host) {}
    tresult addProjectNotification(IProjectNotification* n) override { return host_->addProjectNotification(n); }
    tresult removeProjectNotification(IProjectNotification* n) override { return host_->removeProjectNotification(n); }

private:
    SimulatedHost* host_;
};

class IdleManagerService : public HostObject<IIdleManager> {
public:
    explicit IdleManagerService(SimulatedHost& host) : HostObject(host.core().live, "idle manager"), host_(&host) {}
    tresult addIdleHandler(IIdleHandler* h) override { return host_->addIdleHandler(h); }
    tresult removeIdleHandler(IIdleHandler* h) override { return host_->removeIdleHandler(h); }
    // Goes through moduleTime and not the host's clock, so a module sees the jumps of the
    // jumpingClock option. Each reading counts towards the next jump.
    int64_t currentTime() override { return host_->moduleTime(); }

private:
    SimulatedHost* host_;
};

class TransportManagerService : public HostObject<ITransportManager> {
public:
    explicit TransportManagerService(SimulatedHost& host)
        : HostObject(host.core().live, "transport manager"), host_(&host) {}
    tresult addTransportDisplay(ITransportDisplay* d) override { return host_->addTransportDisplay(d); }
    tresult removeTransportDisplay(ITransportDisplay* d) override { return host_->removeTransportDisplay(d); }
    tresult addTransportSlave(ITransportSlave* s) override { return host_->addTransportSlave(s); }
    tresult removeTransportSlave(ITransportSlave* s) override { return host_->removeTransportSlave(s); }

private:
    SimulatedHost* host_;
};

class UpdateHandlerService : public HostObject<IUpdateHandler> {
public:
    explicit UpdateHandlerService(SimulatedHost& host) : HostObject(host.core().live, "update handler"), host_(&host) {}
    tresult attachDependent(FUnknown* object, IDependent* d) override { return host_->dependents().attach(object, d); }
    tresult detachDependent(FUnknown* object, IDependent* d) override { return host_->dependents().detach(object, d); }

private:
    SimulatedHost* host_;
};

class ObjectRootService : public HostObject<IHostObjectRoot> {
public:
    explicit ObjectRootService(SimulatedHost& host) : HostObject(host.core().live, "object root"), host_(&host) {}
    // Compares the text of the name with the transport's and the mixer's object. No reference is
    // added here for the caller, and a null or unknown name gives null.
    IHostObject* findObject(const char* name, int32_t) override {
        if (!name)
            return nullptr;
        for (HostNode* node : {host_->transport().object(), host_->mixer().object()})
            if (std::string(node->objectName()) == name)
                return node;
        return nullptr;
    }

private:
    SimulatedHost* host_;
};

class PositionService : public HostObject<IPositionService> {
public:
    explicit PositionService(SimulatedHost& host) : HostObject(host.core().live, "position service"), host_(&host) {}
    bool isActive() override { return host_->project() != nullptr; }
    // Without a project the answer is -1.0, which can't be mistaken for a real place, since locate
    // refuses negative values.
    double currentPosition() override { return host_->project() ? host_->transport().position() : -1.0; }
    tresult locateToMarker(double position) override { return locate("locate marker ", position); }
    tresult locateToTime(double seconds) override { return locate("locate time ", seconds); }

private:
    // Both locate calls end here and differ only in the text of the effect line. The range is
    // checked before the project, so -1 gives kInvalidArgument even when no project is open.
    tresult locate(const char* effect, double seconds) {
        if (seconds < 0)
            return kInvalidArgument;
        if (!host_->project())
            return kResultFalse;
        // Written before the transport moves, so that effects caused by the move follow this line
        // in the log.
        host_->effects().add(effect + formatSeconds(seconds));
        host_->transport().locate(seconds);
        host_->core().madeCall(HostCall::Locate);
        return kResultOk;
    }
    SimulatedHost* host_;
};

class CommandService : public HostObject<ICommandService> {
public:
    explicit CommandService(SimulatedHost& host) : HostObject(host.core().live, "command service"), host_(&host) {}
    // Null names give kInvalidArgument, while an unknown command and a refused one both give
    // kResultFalse; only the effect line tells those two apart.
    tresult executeCommand(const char* category, const char* command) override {
        if (!category || !command)
            return kInvalidArgument;
        const std::string names = quoted(category) + " " + quoted(command);
        if (!host_->hasCommand(category, command)) {
            host_->effects().add("unknown command " + names);
            host_->core().madeCall(HostCall::Command);
            return kResultFalse;
        }
        // The line comes first, so that the command's own effects follow it;
        // a command the host refuses says why on it.
        const std::string refusal = host_->commandRefusal(category, command);
        host_->effects().add("command " + names + (refusal.empty() ? "" : " refused: " + refusal));
        std::string refused;
        // The result rests on this run and not on the text fetched above: runCommand asks for the
        // reason again and fills the string when the command fails.
        host_->runCommand(category, command, &refused);
        // Idle passes run here while the module is still inside its own executeCommand call, so
        // its idle handler can be entered before this returns.
        host_->runNestedIdle();
        host_->core().madeCall(HostCall::Command);
        return refused.empty() ? kResultOk : kResultFalse;
    }

private:
    SimulatedHost* host_;
};

class SettingsService : public HostObject<IHostSettings> {
public:
    explicit SettingsService(SimulatedHost& host) : HostObject(host.core().live, "settings"), host_(&host) {}
    // The one argument carries the key in and the value out: a string holding "MultiTrackMode"
    // comes back holding "StereoMode" under the host's initial settings. An unknown key leaves the
    // text as it was.
    tresult readSetting(IStringResult* keyAndValue) override {
        if (!keyAndValue)
            return kInvalidArgument;
        void* part = nullptr;
        if (keyAndValue->queryInterface(IString::iid.data(), &part) != kResultOk || !part)
            return kInvalidArgument;
        auto* text = static_cast<IString*>(part);
        const char* key = text->getNarrowText();
        // The key is copied before the release, as the pointer belongs to the string object. A
        // null text is looked up as an empty key.
        const std::string name = key ? key : "";
        text->release();
        const auto it = host_->settings().find(name);
        if (it == host_->settings().end())
            return kResultFalse;
        keyAndValue->setText(it->second.c_str());
        return kResultOk;
    }

private:
    SimulatedHost* host_;
};

class EditService : public HostObject<IEditService> {
public:
    explicit EditService(SimulatedHost& host) : HostObject(host.core().live, "edit service"), host_(&host) {}
    tresult addMarker(IHostEditContext* context, FUnknown* marker) override {
        HostProject* project = host_->project();
        auto* own = hostCast<HostMarker>(marker);
        // The order matters: adoptMarker comes last, so nothing is adopted when there is no
        // project, the marker is not one of the host's own or the context fails checkChange. The
        // caller gets the same code for all of these.
        if (!project || !own || project->checkChange(context, this) != kResultOk || !project->adoptMarker(own))
            return kInvalidArgument;
        project->noteEdit(own);
        // Last, since whoever watches the effects may close the project.
        host_->effects().add("add marker " + quoted(utf16ToUtf8(own->state().name())) + " at " +
                             formatSeconds(own->state().position()));
        host_->core().madeCall(HostCall::AddMarker);
        return kResultOk;
    }
    tresult commitEdits(IHostProject* project, int32_t) override {
        HostProject* open = host_->project();
        // The caller's interface pointer is turned back into the host's object before comparing,
        // so only the project that is open now can be committed.
        if (!open || hostObjectOf(project) != open)
            return kInvalidArgument;
        open->commit();
        // The project may go inside the call; it is not touched after.
        host_->core().madeCall(HostCall::Commit);
        return kResultOk;
    }

private:
    SimulatedHost* host_;
};

// Turns a typed reference into one to the common base, with a count of its own, so the temporary
// from makeHostObject can go.
template <class T>
HostRef<HostUnknown> shared(const HostRef<T>& object) {
    return HostRef<HostUnknown>::share(object.get());
}

} // namespace

// ---- HostLocator ------------------------------------------------------------

HostLocator::HostLocator(SimulatedHost& host) : HostObject(host.core().live, "service locator"), host_(&host) {}

// The result is nulled before the id is checked, so a failed lookup leaves no stale pointer. A
// withheld service looks just like one that doesn't exist.
tresult HostLocator::lookupService(const uint8_t* serviceId, void** object) {
    if (!object)
        return kInvalidArgument;
    *object = nullptr;
    if (!serviceId || !host_->offers(serviceId))
        return kNoInterface;
    HostRef<HostUnknown> service = host_->services().lookup(serviceId);
    if (!service)
        return kNoInterface;
    // The query adds the caller's reference, and the local one goes on return. For an object made
    // by this lookup, the caller's is then the one that keeps it alive.
    return service->query(serviceId, object);
}

const char* HostLocator::productName() { return host_->options().productName.c_str(); }
const char* HostLocator::productVersion() { return host_->options().productVersion.c_str(); }
const char* HostLocator::productVendor() { return host_->options().productVendor.c_str(); }

// ---- HostServiceSet ---------------------------------------------------------

HostServiceSet::HostServiceSet(SimulatedHost& host) : host_(&host), locator_(makeHostObject<HostLocator>(host)) {
    // Registers an object that is the same for every lookup. The lambda holds a bare pointer,
    // which stays valid because singletons_ keeps a reference; the entry also points at the id
    // itself, so the id must outlive the set.
    const auto single = [this](const TuidBytes& iid, const HostRef<HostUnknown>& object) {
        singletons_.push_back(object);
        HostUnknown* raw = object.get();
        entries_.push_back({&iid, [raw] { return HostRef<HostUnknown>::share(raw); }});
    };
    single(IHostIdentity::iid, shared(locator_));
    single(IProjectNotifier::iid, shared(makeHostObject<ProjectNotifierService>(host)));
    single(IIdleManager::iid, shared(makeHostObject<IdleManagerService>(host)));
    single(ITransportManager::iid, shared(makeHostObject<TransportManagerService>(host)));
    single(IUpdateHandler::iid, shared(makeHostObject<UpdateHandlerService>(host)));
    single(IHostObjectRoot::iid, shared(makeHostObject<ObjectRootService>(host)));
    single(IPositionService::iid, shared(makeHostObject<PositionService>(host)));
    single(ICommandService::iid, shared(makeHostObject<CommandService>(host)));
    single(IHostSettings::iid, shared(makeHostObject<SettingsService>(host)));
    single(IEditService::iid, shared(makeHostObject<EditService>(host)));
    // Fetched from the host at each lookup, because this object belongs to Recording; the set
    // holds no reference to it.
    entries_.push_back(
        {&IRecordingService::iid, [this] { return HostRef<HostUnknown>::share(host_->recording().object()); }});
    // A new marker for each lookup. The local reference ends with the lambda, and the shared one
    // carries the object out.
    entries_.push_back({&IHostMarker::iid, [this] {
                            auto marker = makeHostObject<HostMarker>(host_->core());
                            return HostRef<HostUnknown>::share(marker.get());
                        }});
    entries_.push_back({&ITimeDisplay::iid, [this] {
                            auto display = makeHostObject<HostTimeDisplay>(host_->core());
                            return HostRef<HostUnknown>::share(display.get());
                        }});
    entries_.push_back({&ITimeFormat::iid, [this] {
                            auto format = makeHostObject<HostTimeFormat>(host_->core());
                            return HostRef<HostUnknown>::share(format.get());
                        }});
}

HostServiceSet::~HostServiceSet() = default;

// Knows nothing of withheld services; that check is made in lookupService, before it calls this.
HostRef<HostUnknown> HostServiceSet::lookup(const uint8_t* iid) const {
    for (const Entry& entry : entries_)
        if (tuidEqual(iid, entry.iid->data()))
            return entry.make();
    return HostRef<HostUnknown>();
}

} // namespace Quillet
