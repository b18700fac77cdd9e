// The console's project requests wait in two bounded queues until the idle
// call applies them to the open project. A request that no open project can
// take goes: it is refused while no project is open, the queues are emptied
// when the project closes, and requests that meet no project at the idle
// call are dropped there.
#include <cstdio>

#include "base/host_lookup.h"
#include "extension/kx_qel.h"
#include "service/vcomplus.h"

namespace Quillet {

namespace {

void traceRefusal(const char* queue, size_t waiting) {
    char line[112];
    std::snprintf(line, sizeof line, "KX_Qel: %zu %s requests wait; further ones are refused\n", waiting, queue);
    serviceTrace(line);
}

} // namespace

bool KX_Qel::queueTrackRequests(TrackRequestQueue& requests) {
    // Without an open project there is nothing to rename or colour.
    if (project == nullptr)
        return false;
    FScopedLock guard(trackRequestLock.get());
    if (trackRequests.size() + requests.size() > kMaxTrackRequests) {
        // One line per run of refusals, not one per refused list.
        if (!trackRefusalReported_)
            traceRefusal("track", trackRequests.size());
        trackRefusalReported_ = true;
        return false;
    }
    trackRefusalReported_ = false;
    trackRequests.insert(trackRequests.end(), requests.begin(), requests.end());
    trackRequestsPending = true;
    return true;
}

bool KX_Qel::queueMarkerRequest(const MarkerRecord& request) {
    // A marker needs a song position, so a project to put it in; a
    // terminated extension takes none.
    if (!mayCallHost())
        return false;
    FInterfacePtr<IPositionService> position = lookupHostService<IPositionService>(locator);
    if (!position || !position->isActive())
        return false;
    FScopedLock guard(markerRequestLock.get());
    if (markerRequests.size() >= kMaxMarkerRequests) {
        if (!markerRefusalReported_)
            traceRefusal("marker", markerRequests.size());
        markerRefusalReported_ = true;
        return false;
    }
    markerRefusalReported_ = false;
    markerRequests.push_back(request);
    markerRequestsPending = true;
    return true;
}

void KX_Qel::dropTrackRequests() {
    FScopedLock guard(trackRequestLock.get());
    trackRequests.clear();
    trackRequestsPending = false;
    trackRefusalReported_ = false;
}

void KX_Qel::dropMarkerRequests() {
    FScopedLock guard(markerRequestLock.get());
    markerRequests.clear();
    markerRequestsPending = false;
    markerRefusalReported_ = false;
}

} // namespace Quillet
