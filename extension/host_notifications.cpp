// What the host tells the extension outside the idle call: the project's
// life and edits, and the transport's timing. Each only notes work down for
// onIdle.
#include <atomic>

#include "base/host_lookup.h"
#include "base/keep_alive.h"
#include "extension/kx_qel.h"

namespace Quillet {

namespace {

// displayTick calls of every instance of the module; every tenth, starting
// with the first, schedules a marker check.
std::atomic<uint32_t> gDisplayTicks{0};
constexpr uint32_t kTicksPerMarkerCheck = 10;

} // namespace

void KX_Qel::projectOpened(IHostProject* opened) {
    keptAliveCall(this, [&] {
        if (opened == nullptr)
            return;
        if (opened == project) {
            // The open project announced again: it is still the same one,
            // so its storage receiver, its generation (a step in progress
            // goes on and commits) and its queued requests stay as they
            // are. The console hears the full report as on any opening.
            reportAllPending = true;
            return;
        }
        if (project != nullptr) {
            // The next project opened without a close of this one: what was
            // asked for this one must not land in the next, as on a close.
            project->removeStorageNotification(static_cast<IProjectStorageNotification*>(this));
            trackRequests_.drop();
            markerRequests_.drop();
        }
        project = opened;
        ++projectGeneration_;
        // Edits a step applied to the project before belong to it alone.
        uncommitted_ = {};
        project->addStorageNotification(static_cast<IProjectStorageNotification*>(this));
        reportAllPending = true;
    });
}

void KX_Qel::projectClosed(IHostProject*) {
    keptAliveCall(this, [&] {
        if (project != nullptr) {
            IHostProject* closing = project;
            project = nullptr;
            ++projectGeneration_;
            // The project takes its uncommitted edits with it.
            uncommitted_ = {};
            closing->removeStorageNotification(static_cast<IProjectStorageNotification*>(this));
        }
        reportAllPending = false;
        projectNoticePending = false;
        // Renames, colours and markers asked for this project must not land
        // in the next one.
        trackRequests_.drop();
        markerRequests_.drop();
    });
}

void KX_Qel::projectActivated(IHostProject*) {}
void KX_Qel::projectDeactivated(IHostProject*) {}
tresult KX_Qel::canCloseProject(IHostProject*) { return kResultOk; }
void KX_Qel::projectSaved(IHostProject*) {}

void KX_Qel::projectChanged(IHostProject*, int32_t kind) {
    if (kind == kProjectContentChanged)
        projectNoticePending = true;
}

void KX_Qel::projectStored(IHostProject*) {}

tresult KX_Qel::editPerformed(IHostEdit* edit) {
    keptAliveCall(this, [&] {
        projectNoticePending = false;
        if (edit == nullptr)
            return;
        FInterfacePtr<IHostElement> element = queryHostInterface<IHostElement>(edit->editedObject());
        if (!element)
            return;
        const int32_t kind = element->elementKind();
        // Markers and the marker container change the marker list; the
        // project and its tracks do not.
        if (kind != kElementProject && kind != kElementTrack)
            markerState_.requestRescan();
    });
    return kResultOk;
}

void KX_Qel::transportStateChanged(int32_t) {}
void KX_Qel::scheduleTimeReport() { timeTextPending = true; }
void KX_Qel::scheduleMarkerCheck() { markerState_.requestCheck(); }
void KX_Qel::positionLocated(double) {}
void KX_Qel::cycleChanged(bool) {}
double KX_Qel::pollInterval() { return 0.1; }

void KX_Qel::displayTick() {
    const uint32_t tick = gDisplayTicks.fetch_add(1, std::memory_order_relaxed);
    if (tick % kTicksPerMarkerCheck == 0)
        scheduleMarkerCheck();
}

} // namespace Quillet
