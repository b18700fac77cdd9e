// initialize and terminate: accepting the host, registering the receivers,
// binding the parameters that the console drives and shows, and undoing all
// of it.
#include <array>
#include <cstring>

#include "base/host_lookup.h"
#include "base/keep_alive.h"
#include "extension/host_acceptance.h"
#include "extension/kx_qel.h"

namespace Quillet {

namespace {

// The members of the host object "Transport", bound at indices 0..9.
constexpr std::array<const char*, 10> kTransportParameterNames{
    "record", "start", "stop", "cycle", "fastForward", "fastRewind", "forward", "rewind", "displayTime", "timeFormat"};

// The members of the recording service, bound at indices 11..14.
constexpr std::array<const char*, 4> kRecordingParameterNames{"remainingRecordTime", "recordingTime",
                                                              "recordingTimeTotal", "recordLocked"};

constexpr const char* kTransportObjectName = "Transport";
constexpr const char* kMixerObjectName = "QMX Mixer";
constexpr const char* kAllRecordEnableName = "allRecordEnable";

// The palette of the channel colours, 0xAARRGGBB; entry i of the colour
// table starts as palette entry i mod 8.
constexpr std::array<uint32_t, 8> kPalette{0xFF0000F8, 0xFFE87000, 0xFFC8B800, 0xFF601888,
                                           0xFF0098F8, 0xFFF83098, 0xFFE00000, 0xFF20A870};

// Deepest object tree searched below the mixer; host trees are a few
// levels deep, the limit only guards against a tree that loops.
constexpr int kMaxSearchDepth = 64;

// The member name of object, as a parameter (borrowed), or null.
IHostParameter* memberParameter(IHostObject* object, const char* name) {
    FUnknown* member = object->findMember(name);
    if (member == nullptr)
        return nullptr;
    FInterfacePtr<IHostParameter> parameter = queryHostInterface<IHostParameter>(member);
    // The host object keeps the member alive; the caller takes its own
    // reference when it keeps it.
    return parameter.get();
}

// Depth-first search below object: each child is asked first, then its
// children, in index order; the first hit wins.
IHostParameter* findParameterBelow(IHostObject* object, const char* name, int depth) {
    if (depth >= kMaxSearchDepth)
        return nullptr;
    const int32_t count = object->childCount();
    for (int32_t i = 0; i < count; ++i) {
        IHostObject* child = object->childAt(i);
        if (child == nullptr)
            continue;
        if (IHostParameter* hit = memberParameter(child, name))
            return hit;
        if (IHostParameter* hit = findParameterBelow(child, name, depth + 1))
            return hit;
    }
    return nullptr;
}

} // namespace

tresult KX_Qel::initialize(FUnknown* context) {
    return keptAliveCall<tresult>(this, kResultFalse, [&] { return bindToHost(context); });
}

tresult KX_Qel::bindToHost(FUnknown* context) {
    if (locator == nullptr && context != nullptr) {
        FInterfacePtr<IHostServiceLocator> found = queryHostInterface<IHostServiceLocator>(context);
        locator = found.detach();
    }
    if (locator == nullptr)
        return kResultFalse;

    FInterfacePtr<IHostIdentity> identity = queryHostInterface<IHostIdentity>(locator);
    if (!identity)
        return kResultFalse;
    const char* name = identity->productName();
    const char* version = identity->productVersion();
    (void)identity->productVendor();
    if (!isAcceptedHost(name, version))
        return kResultFalse;

    // From here on the host may hold pointers to this object, also when a
    // later step fails (or throws): the last release takes them back.
    bound_ = true;
    // The host may terminate the extension from inside any of the calls
    // below: then initialize stops and answers the refusal.
    const uint32_t binding = bindingGeneration_;
    registerReceivers();
    if (bindingGeneration_ != binding)
        return kResultFalse;
    FInterfacePtr<IUpdateHandler> updates = lookupHostService<IUpdateHandler>(locator);
    if (!updates) {
        // Without change notification nothing can be shown; registrations
        // are taken back at once, so a host that never calls terminate after
        // the refusal keeps no pointer to this object.
        unregisterReceivers();
        attachPending = false;
        bound_ = false;
        return kResultFalse;
    }

    if (FInterfacePtr<IHostObjectRoot> root = lookupHostService<IHostObjectRoot>(locator)) {
        bindMixer(root.get(), updates.get());
        bindTransport(root.get(), updates.get());
    }
    bindRecording(updates.get());
    if (bindingGeneration_ != binding)
        return kResultFalse;

    markerRequests_.createLock("KX_Qel markers");
    trackRequests_.createLock("KX_Qel tracks");
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = kPalette[i % kPalette.size()];
    return kResultOk;
}

void KX_Qel::registerReceivers() {
    // Nothing more is registered once a host call here has terminated the
    // extension (the host may announce its project from inside the first).
    if (FInterfacePtr<IProjectNotifier> notifier = lookupHostService<IProjectNotifier>(locator))
        notifier->addProjectNotification(static_cast<IProjectNotification3*>(this));
    if (!mayCallHost())
        return;
    if (FInterfacePtr<IIdleManager> idle = lookupHostService<IIdleManager>(locator))
        idle->addIdleHandler(static_cast<IIdleHandler*>(this));
    if (!mayCallHost())
        return;
    attachPending = true;
    if (FInterfacePtr<ITransportManager> transport = lookupHostService<ITransportManager>(locator)) {
        transport->addTransportDisplay(static_cast<ITransportDisplay*>(this));
        transport->addTransportSlave(static_cast<ITransportSlave*>(this));
    }
}

void KX_Qel::unregisterReceivers() {
    if (FInterfacePtr<ITransportManager> transport = lookupHostService<ITransportManager>(locator)) {
        transport->removeTransportDisplay(static_cast<ITransportDisplay*>(this));
        transport->removeTransportSlave(static_cast<ITransportSlave*>(this));
    }
    if (FInterfacePtr<IProjectNotifier> notifier = lookupHostService<IProjectNotifier>(locator))
        notifier->removeProjectNotification(static_cast<IProjectNotification3*>(this));
    if (FInterfacePtr<IIdleManager> idle = lookupHostService<IIdleManager>(locator))
        idle->removeIdleHandler(static_cast<IIdleHandler*>(this));
}

void KX_Qel::bindParameter(int32_t index, IHostParameter* parameter, IUpdateHandler* updates) {
    // Once terminated (perhaps within a host call of the binding), nothing
    // is bound again.
    if (!mayCallHost() || parameter == nullptr || index < 0 || index >= ParameterIndex::kCount ||
        parameters[index] != nullptr)
        return;
    parameter->addRef();
    parameters[index] = parameter;
    updates->attachDependent(parameter, static_cast<IDependent*>(this));
}

void KX_Qel::unbindParameters(int32_t first, int32_t last, IUpdateHandler* updates) {
    for (int32_t index = first; index <= last; ++index) {
        IHostParameter* parameter = parameters[index];
        if (parameter == nullptr)
            continue;
        parameters[index] = nullptr;
        updates->detachDependent(parameter, static_cast<IDependent*>(this));
        parameter->release();
    }
}

void KX_Qel::bindMixer(IHostObjectRoot* root, IUpdateHandler* updates) {
    IHostObject* found = root->findObject(kMixerObjectName, 0);
    if (found == nullptr)
        return;
    if (mixer == nullptr && mayCallHost()) {
        updates->attachDependent(found, static_cast<IDependent*>(this));
        mixer = found;
    }
    IHostParameter* all = memberParameter(found, kAllRecordEnableName);
    if (all == nullptr)
        all = findParameterBelow(found, kAllRecordEnableName, 0);
    bindParameter(ParameterIndex::kAllRecordEnable, all, updates);
}

void KX_Qel::bindTransport(IHostObjectRoot* root, IUpdateHandler* updates) {
    IHostObject* transport = root->findObject(kTransportObjectName, 0);
    if (transport == nullptr)
        return;
    for (size_t i = 0; i < kTransportParameterNames.size(); ++i)
        bindParameter(static_cast<int32_t>(i), memberParameter(transport, kTransportParameterNames[i]), updates);
}

void KX_Qel::bindRecording(IUpdateHandler* updates) {
    FInterfacePtr<IRecordingService> recording = lookupHostService<IRecordingService>(locator);
    if (!recording)
        return;
    FInterfacePtr<IHostObject> object = queryHostInterface<IHostObject>(recording.get());
    if (!object)
        return;
    for (size_t i = 0; i < kRecordingParameterNames.size(); ++i)
        bindParameter(ParameterIndex::kRemainingRecordTime + static_cast<int32_t>(i),
                      memberParameter(object.get(), kRecordingParameterNames[i]), updates);
}

tresult KX_Qel::terminate() {
    keptAliveCall(this, [this] {
        // Edits a step has applied go into the project while it is still
        // bound; the step whose host call led here stops at its next look.
        commitUncommittedEdits();
        ++bindingGeneration_;
        ++projectGeneration_;
        bound_ = false;
        detachFromConnectionService(this);
        attachPending = false;
        // The request locks stay until destruction: a step that holds one
        // while its host call terminates the extension still gives it back.
        // What waits in the queues was for the project forgotten below.
        trackRequests_.drop();
        markerRequests_.drop();
        locatePrevious_.clear();
        locateNext_.clear();
        fastForwardHeld = false;
        fastRewindHeld = false;
        if (FInterfacePtr<IUpdateHandler> updates = lookupHostService<IUpdateHandler>(locator)) {
            unbindParameters(0, ParameterIndex::kCount - 1, updates.get());
            if (mixer != nullptr) {
                updates->detachDependent(mixer, static_cast<IDependent*>(this));
                mixer = nullptr;
            }
        }
        // A host that terminates without closing the project first must not
        // keep the storage receiver either.
        if (project != nullptr) {
            IHostProject* open = project;
            project = nullptr;
            open->removeStorageNotification(static_cast<IProjectStorageNotification*>(this));
        }
        unregisterReceivers();
    });
    return kResultOk;
}

} // namespace Quillet
