// The idle steps that carry the console's project requests out: renaming
// and colouring tracks, adding markers at the song position.
#include <span>
#include <vector>

#include "base/fstring.h"
#include "base/host_lookup.h"
#include "extension/kx_qel.h"
#include "protocol/value_encoding.h"

namespace Quillet {

namespace {

constexpr int32_t kTrackColourEntries = 8;

// The project's audio tracks in list order (borrowed).
std::vector<IHostElement*> audioTracks(IHostElement* projectElement) {
    std::vector<IHostElement*> tracks;
    IHostList* elements = projectElement->elements();
    if (elements == nullptr)
        return tracks;
    const int32_t count = elements->itemCount();
    for (int32_t i = 0; i < count; ++i) {
        IHostElement* element = elements->itemAt(i);
        if (element != nullptr && element->isKind("track") && element->isKind("audio"))
            tracks.push_back(element);
    }
    return tracks;
}

// An 8-bit name of a request's record (at most 127 bytes) as 16-bit text
// (empty when it cannot be converted).
String hostName(std::span<const char> name) {
    String text(name.data(), static_cast<int32_t>(name.size()), true);
    if (!text.convertToWide(0))
        text.assign(u"");
    return text;
}

} // namespace

void KX_Qel::commitStepEdits(uint32_t startedWith) {
    // An edit made by an idle call nested in one of the step's host calls
    // counts too: one commit takes every edit of the project.
    if (uncommitted_.project != nullptr && projectGeneration_ == startedWith)
        commitUncommittedEdits();
}

void KX_Qel::commitUncommittedEdits() {
    const UncommittedEdits open = uncommitted_;
    // Forgotten first: a terminate inside the commit must not commit again.
    uncommitted_ = {};
    if (open.project != nullptr && open.edits != nullptr)
        open.edits->commitEdits(open.project, 0);
}

void KX_Qel::trackRequestStep() {
    if (!trackRequests_.takePending())
        return;
    if (project == nullptr) {
        // Asked for while no project was open: no project can take them.
        trackRequests_.drop();
        return;
    }
    // The host may close the project (and open another), or terminate the
    // extension, within any of its calls below: then the tracks, the
    // context and the edits belong to a project that has gone, and the step
    // stops without a commit. The request lock lives as long as the
    // extension, so a guard taken here is always given back.
    const uint32_t startedWith = projectGeneration_;
    IHostProject* const open = project;
    FInterfacePtr<IHostElement> projectElement = queryHostInterface<IHostElement>(open);
    if (!projectElement || projectGeneration_ != startedWith)
        return;
    IHostEditContext* context = open->editContext(0);
    FInterfacePtr<IEditService> edits = lookupHostService<IEditService>(locator);
    if (context == nullptr || !edits || projectGeneration_ != startedWith)
        return;

    const std::vector<IHostElement*> tracks = audioTracks(projectElement.get());
    if (projectGeneration_ != startedWith)
        return;
    // Only the requests queued when the step began; later ones wait for the
    // next call.
    const size_t waiting = trackRequests_.waiting();
    for (size_t n = 0; n < waiting && projectGeneration_ == startedWith; ++n) {
        // Taken out before it is applied, so that an idle call nested in a
        // host call below cannot apply it once more.
        TrackRequest request;
        if (!trackRequests_.take(request))
            break;
        if (request.trackIndex >= 0 && static_cast<size_t>(request.trackIndex) < tracks.size()) {
            applyTrackRequest(request, tracks[static_cast<size_t>(request.trackIndex)], context, edits.get());
        }
    }
    commitStepEdits(startedWith);
}

void KX_Qel::applyTrackRequest(const TrackRequest& request, IHostElement* track, IHostEditContext* context,
                               IEditService* edits) {
    const uint32_t startedWith = projectGeneration_;
    IHostProject* const open = project;
    String name = hostName(recordText(request.name, request.nameLength));
    noteEdit(open, edits, startedWith);
    track->setElementName(context, name.wideText(), edits);
    noteEdit(open, edits, startedWith);
    if (projectGeneration_ != startedWith || request.colourIndex < 0 || request.colourIndex >= kTrackColourEntries)
        return;
    if (FInterfacePtr<IHostTrack> colourable = queryHostInterface<IHostTrack>(track)) {
        colourable->setTrackColour(context, colours[static_cast<size_t>(request.colourIndex)], edits);
        noteEdit(open, edits, startedWith);
    }
}

void KX_Qel::noteEdit(IHostProject* open, IEditService* edits, uint32_t startedWith) {
    if (projectGeneration_ == startedWith)
        uncommitted_ = {open, edits};
}

void KX_Qel::markerRequestStep() {
    if (!markerRequests_.takePending())
        return;
    if (project == nullptr) {
        markerRequests_.drop();
        return;
    }
    if (markerRequests_.waiting() == 0)
        return;
    // As in the track step: a project closed, or the extension terminated,
    // within a host call below stops the step, and nothing is committed to
    // the next project.
    const uint32_t startedWith = projectGeneration_;
    IHostProject* const open = project;
    FUnknown* container = open->markerContainer();
    FInterfacePtr<IPositionService> position = lookupHostService<IPositionService>(locator);
    IHostEditContext* projectContext = projectGeneration_ == startedWith ? open->editContext(0) : nullptr;
    FInterfacePtr<IEditService> edits = lookupHostService<IEditService>(locator);
    if (container == nullptr || !position || projectContext == nullptr || !edits || projectGeneration_ != startedWith)
        return;
    IHostEditContext* context = projectContext->resolveContext(container);
    if (context == nullptr || projectGeneration_ != startedWith)
        return;

    bool added = false;
    while (projectGeneration_ == startedWith) {
        // Taken out before its host calls, as in the track step.
        MarkerRecord request;
        if (!markerRequests_.take(request))
            break;
        FInterfacePtr<IHostMarker> marker = lookupHostService<IHostMarker>(locator);
        FInterfacePtr<IHostElement> element = queryHostInterface<IHostElement>(marker.get());
        if (!element)
            continue;
        const double seconds = position->currentPosition();
        if (seconds < 0.0 || projectGeneration_ != startedWith)
            continue;
        String name = hostName(recordText(request.name, request.nameLength));
        element->setElementName(context, name.wideText(), edits.get());
        if (projectGeneration_ != startedWith)
            break;
        element->setElementPosition(context, seconds, edits.get());
        if (projectGeneration_ != startedWith)
            break;
        const UncommittedEdits before = uncommitted_;
        noteEdit(open, edits.get(), startedWith);
        if (edits->addMarker(context, marker.get()) == kResultOk) {
            added = true;
            noteEdit(open, edits.get(), startedWith);
        } else if (!added && projectGeneration_ == startedWith) {
            uncommitted_ = before;
        }
    }
    commitStepEdits(startedWith);
}

} // namespace Quillet
