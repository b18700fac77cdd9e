// The console's project requests wait in two bounded queues until the idle
// call applies them to the open project. A request that no open project can
// take goes: it is refused while no project is open, the queues are emptied
// when the project closes, and requests that meet no project at the idle
// call are dropped there.
#include "base/host_lookup.h"
#include "extension/kx_qel.h"

namespace Quillet {

bool KX_Qel::queueTrackRequests(TrackRequestQueue& requests) {
    // Without an open project there is nothing to rename or colour.
    if (project == nullptr)
        return false;
    return trackRequests_.push(requests.begin(), requests.end());
}

bool KX_Qel::queueMarkerRequest(const MarkerRecord& request) {
    // A marker needs a song position, so a project to put it in; a
    // terminated extension takes none.
    if (!mayCallHost())
        return false;
    FInterfacePtr<IPositionService> position = lookupHostService<IPositionService>(locator);
    if (!position || !position->isActive())
        return false;
    return markerRequests_.push(request);
}

} // namespace Quillet
