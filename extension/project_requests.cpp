// The idle steps that carry the console's project requests out: renaming
// and colouring tracks, adding markers at the song position.
#include <algorithm>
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

// The first min(length, 127) bytes of an 8-bit name as 16-bit text (empty
// when it cannot be converted).
String hostName(const char* name, int32_t length) {
    const int32_t kept = std::clamp(length, 0, kMaxTextLength);
    String text(name, kept, true);
    if (!text.convertToWide(0))
        text.assign(u"");
    return text;
}

} // namespace

// The uncommitted edits of one step, for the length of the step. An idle
// call nested in a host call may run a step of its own; the outer step's
// edits come back when it ends, unless the extension was terminated
// meanwhile (then they were committed, or their project has gone).
class UncommittedEditsScope {
public:
    explicit UncommittedEditsScope(KX_Qel& owner)
        : owner_(owner), saved_(owner.uncommitted_), binding_(owner.bindingGeneration_) {
        owner_.uncommitted_ = {};
    }
    ~UncommittedEditsScope() {
        owner_.uncommitted_ = owner_.bindingGeneration_ == binding_ ? saved_ : KX_Qel::UncommittedEdits{};
    }
    UncommittedEditsScope(const UncommittedEditsScope&) = delete;
    UncommittedEditsScope& operator=(const UncommittedEditsScope&) = delete;

    // An edit of project went to the host through edits.
    void edited(IHostProject* project, IEditService* edits) { owner_.uncommitted_ = {project, edits}; }
    // Commits what this step edited, unless a terminate has done it.
    void commit(uint32_t startedWith) {
        if (owner_.uncommitted_.project != nullptr && owner_.projectGeneration_ == startedWith)
            owner_.commitUncommittedEdits();
    }

private:
    KX_Qel& owner_;
    KX_Qel::UncommittedEdits saved_;
    uint32_t binding_;
};

void KX_Qel::commitUncommittedEdits() {
    const UncommittedEdits open = uncommitted_;
    // Forgotten first: a terminate inside the commit must not commit again.
    uncommitted_ = {};
    if (open.project != nullptr && open.edits != nullptr)
        open.edits->commitEdits(open.project, 0);
}

void KX_Qel::trackRequestStep() {
    if (!trackRequestsPending)
        return;
    trackRequestsPending = false;
    if (project == nullptr) {
        // Asked for while no project was open: no project can take them.
        dropTrackRequests();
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
    UncommittedEditsScope uncommitted(*this);
    // Only the requests queued when the step began; later ones wait for the
    // next call.
    size_t waiting = 0;
    {
        FScopedLock guard(trackRequestLock.get());
        waiting = trackRequests.size();
    }
    for (size_t n = 0; n < waiting && projectGeneration_ == startedWith; ++n) {
        TrackRequest request;
        {
            FScopedLock guard(trackRequestLock.get());
            if (trackRequests.empty())
                break;
            // Taken out before it is applied, so that an idle call nested in
            // a host call below cannot apply it once more.
            request = trackRequests.front();
            trackRequests.pop_front();
        }
        if (request.trackIndex >= 0 && static_cast<size_t>(request.trackIndex) < tracks.size()) {
            uncommitted.edited(open, edits.get());
            applyTrackRequest(request, tracks[static_cast<size_t>(request.trackIndex)], context, edits.get());
        }
    }
    uncommitted.commit(startedWith);
}

void KX_Qel::applyTrackRequest(const TrackRequest& request, IHostElement* track, IHostEditContext* context,
                               IEditService* edits) {
    const uint32_t startedWith = projectGeneration_;
    String name = hostName(request.name, request.nameLength);
    track->setElementName(context, name.wideText(), edits);
    if (projectGeneration_ != startedWith || request.colourIndex < 0 || request.colourIndex >= kTrackColourEntries)
        return;
    if (FInterfacePtr<IHostTrack> colourable = queryHostInterface<IHostTrack>(track))
        colourable->setTrackColour(context, colours[static_cast<size_t>(request.colourIndex)], edits);
}

void KX_Qel::markerRequestStep() {
    if (!markerRequestsPending)
        return;
    markerRequestsPending = false;
    if (project == nullptr) {
        dropMarkerRequests();
        return;
    }
    {
        FScopedLock guard(markerRequestLock.get());
        if (markerRequests.empty())
            return;
    }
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

    UncommittedEditsScope uncommitted(*this);
    bool added = false;
    while (projectGeneration_ == startedWith) {
        MarkerRecord request;
        {
            // Taken out before its host calls, as in the track step.
            FScopedLock guard(markerRequestLock.get());
            if (markerRequests.empty())
                break;
            request = markerRequests.front();
            markerRequests.pop_front();
        }
        FInterfacePtr<IHostMarker> marker = lookupHostService<IHostMarker>(locator);
        FInterfacePtr<IHostElement> element = queryHostInterface<IHostElement>(marker.get());
        if (!element)
            continue;
        const double seconds = position->currentPosition();
        if (seconds < 0.0 || projectGeneration_ != startedWith)
            continue;
        String name = hostName(request.name, request.nameLength);
        element->setElementName(context, name.wideText(), edits.get());
        if (projectGeneration_ != startedWith)
            break;
        element->setElementPosition(context, seconds, edits.get());
        if (projectGeneration_ != startedWith)
            break;
        // Counted as edited before the call: a terminate inside addMarker
        // commits the marker the host has just added.
        uncommitted.edited(open, edits.get());
        if (edits->addMarker(context, marker.get()) == kResultOk)
            added = true;
        else if (!added && projectGeneration_ == startedWith)
            uncommitted.edited(nullptr, nullptr);
    }
    uncommitted.commit(startedWith);
}

} // namespace Quillet
