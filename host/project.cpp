// The project's tracks, markers, edit contexts and storage receivers, with the
// checks on every operation a module reaches through the interfaces.
#include "host/project.h"
#include <algorithm>
#include <array>
#include <cstdio>
#include "host/host_text.h"
#include "module/interfaces/host_services.h"

namespace Quillet {
namespace {

// Keeps a project as reference-counted elements and changes them on two paths. A module's change
// to an element of the project passes checkChange, alters the element, adds an effect line and
// waits in pending_ until commit; renameTrack, addMarker and removeMarker skip the check and call
// commitNow themselves. The lists and pending_ hold references, while the back pointers from
// elements and contexts to the project do not, so the project's destructor clears those. Markers
// stay sorted by position because placeMarker runs on adoption and after each move.
std::string colourText(uint32_t colour) {
    char text[16];
    // Padding to eight digits keeps the alpha byte in its place: 0x00E00000 gives "#00E00000", ten
    // bytes with the terminator.
    std::snprintf(text, sizeof text, "#%08X", static_cast<unsigned>(colour));
    return text;
}

// Paired by index with kDemoMarkerPositions. The project constructor uses one index, wrapped by
// the length of this array, for both, so the two must stay equally long.
constexpr std::array<const char*, 8> kDemoMarkerNames{"Intro",    "Verse 1", "Chorus 1", "Verse 2",
                                                      "Chorus 2", "Bridge",  "Chorus 3", "Outro"};
constexpr std::array<double, 8> kDemoMarkerPositions{10.0, 30.0, 45.0, 60.0, 90.0, 120.0, 150.0, 180.0};

// The edit context a module passed, if it is one of project's while open.
HostEditContext* contextOf(IHostEditContext* context) {
    auto* own = hostCast<HostEditContext>(context);
    // A context can outlive its project when a module still holds it. forgetProject has then
    // nulled project(), so that test must come before isOpen().
    if (!own || !own->project() || !own->project()->isOpen())
        return nullptr;
    return own;
}

} // namespace

uint32_t demoTrackColour(int32_t index) {
    constexpr std::array<uint32_t, 8> kColours{0xFF0000F8, 0xFFE87000, 0xFFC8B800, 0xFF601888,
                                               0xFF0098F8, 0xFFF83098, 0xFFE00000, 0xFF20A870};
    // The index wraps, so index 8 gets the first colour again.
    return kColours[static_cast<size_t>(index) % kColours.size()];
}

// ---- HostList -------------------------------------------------------------

HostList::HostList(HostCore& core, std::string description) : HostObject(core.live, std::move(description)) {}

HostList::~HostList() {
    for (HostUnknown* item : items_)
        item->drop();
}

IHostElement* HostList::itemAt(int32_t index) {
    if (index < 0 || index >= itemCount())
        return nullptr;
    // The stored HostUnknown pointer is turned into the element interface through interfacePart,
    // because with several bases the two may lie at different addresses. No retain is made here.
    return static_cast<IHostElement*>(items_[static_cast<size_t>(index)]->interfacePart(IHostElement::iid.data()));
}

void HostList::append(HostUnknown* item) {
    item->retain();
    items_.push_back(item);
}

void HostList::insert(size_t index, HostUnknown* item) {
    item->retain();
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(index, items_.size())), item);
}

// The index counts places after the item has been taken out, so it is clamped to the shortened
// list. With A, B, C, moving A to 2 gives B, C, A. The list's reference travels with the pointer,
// so nothing is retained or dropped.
bool HostList::move(HostUnknown* item, size_t index) {
    const auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end())
        return false;
    items_.erase(it);
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(index, items_.size())), item);
    return true;
}

bool HostList::remove(HostUnknown* item) {
    const auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end())
        return false;
    items_.erase(it);
    // Dropped after the erase, so the list no longer holds the pointer if this was the last
    // reference.
    item->drop();
    return true;
}

// ---- HostEditContext --------------------------------------------------------

HostEditContext::HostEditContext(HostCore& core, HostProject* project, HostUnknown* scope)
    : HostObject(core.live, scope ? "edit context of " + scope->description() : std::string("edit context of project")),
      project_(project) {}

// Asks the project instead of answering with this context, so resolving a marker on the project's
// context gives the marker container's context. Null once the project has been forgotten.
IHostEditContext* HostEditContext::resolveContext(FUnknown* element) {
    HostUnknown* target = hostObjectOf(element);
    if (!target || !project_)
        return nullptr;
    return project_->contextFor(target);
}

// ---- ElementState -------------------------------------------------------------

bool ElementState::isKind(const char* kind) const {
    // A std::string must not be built from a null pointer, so this test comes first.
    if (!kind)
        return false;
    // The comparison is exact and case-sensitive. A track answers to "track" and to one of "audio"
    // and "midi".
    return std::find(kinds_.begin(), kinds_.end(), std::string(kind)) != kinds_.end();
}

// ---- HostTrack ------------------------------------------------------------

HostTrack::HostTrack(HostCore& core, int32_t number, bool audio, std::u16string name, uint32_t colour)
    : HostObject(core.live, "track " + std::to_string(number)),
      state_(kElementTrack, {"track", audio ? "audio" : "midi"}, std::move(name), 0.0),
      number_(number),
      audio_(audio),
      colour_(colour) {}

tresult HostTrack::elementName(char16_t* buffer, int32_t capacity) {
    return copyToBuffer(state_.name(), buffer, capacity);
}

// The checks come first, so a refused rename leaves the name, the effects and the pending edits as
// they were. A track that has outlived its project has a null back pointer and refuses too.
tresult HostTrack::setElementName(IHostEditContext* context, const char16_t* name, IEditService* editService) {
    HostProject* project = state_.project();
    if (!project || project->checkChange(context, editService) != kResultOk)
        return kInvalidArgument;
    state_.setName(terminatedUtf16(name));
    project->core().effects.add("rename track " + std::to_string(number_) + " " + quoted(utf16ToUtf8(state_.name())));
    project->noteEdit(this);
    // The track stays alive for its own call, whatever the host does inside.
    const HostRef<HostTrack> keep = HostRef<HostTrack>::share(this);
    // Called last, so whatever runs inside finds the new name, the effect and the pending edit in
    // place.
    project->core().madeCall(HostCall::Rename);
    return kResultOk;
}

// Keeps the order of a rename: check, change, effect, pending edit, then the call under a held
// reference. The colour is stored as given, alpha included.
tresult HostTrack::setTrackColour(IHostEditContext* context, uint32_t colour, IEditService* editService) {
    HostProject* project = state_.project();
    if (!project || project->checkChange(context, editService) != kResultOk)
        return kInvalidArgument;
    colour_ = colour;
    project->core().effects.add("colour track " + std::to_string(number_) + " " + colourText(colour));
    project->noteEdit(this);
    const HostRef<HostTrack> keep = HostRef<HostTrack>::share(this);
    project->core().madeCall(HostCall::Colour);
    return kResultOk;
}

// ---- HostMarker -----------------------------------------------------------

HostMarker::HostMarker(HostCore& core)
    : HostObject(core.live, "marker"), core_(&core), state_(kElementMarker, {"marker"}, u"", 0.0) {}

tresult HostMarker::elementName(char16_t* buffer, int32_t capacity) {
    return copyToBuffer(state_.name(), buffer, capacity);
}

// Unlike a track, a marker can be named before it belongs to a project, so the project to check
// against comes from the context. Once the marker has a project, a context of another project is
// refused.
tresult HostMarker::setElementName(IHostEditContext* context, const char16_t* name, IEditService* editService) {
    HostEditContext* own = contextOf(context);
    if (!own || own->project()->checkChange(context, editService) != kResultOk)
        return kInvalidArgument;
    HostProject* project = state_.project();
    if (project && project != own->project())
        return kInvalidArgument;
    state_.setName(terminatedUtf16(name));
    // A new marker is only being prepared; its addition is the effect.
    if (project) {
        core_->effects.add("rename marker " + std::to_string(number_) + " " + quoted(utf16ToUtf8(state_.name())));
        project->noteEdit(this);
        const HostRef<HostMarker> keep = HostRef<HostMarker>::share(this);
        core_->madeCall(HostCall::Rename);
    }
    return kResultOk;
}

tresult HostMarker::setElementPosition(IHostEditContext* context, double seconds, IEditService* editService) {
    HostEditContext* own = contextOf(context);
    // contextOf has to succeed before its project can be asked to check the change. Position 0 is
    // accepted, a negative one is refused.
    if (!own || seconds < 0 || own->project()->checkChange(context, editService) != kResultOk)
        return kInvalidArgument;
    HostProject* project = state_.project();
    if (project && project != own->project())
        return kInvalidArgument;
    state_.setPosition(seconds);
    if (project) {
        // placeMarker ranks the marker by its stored position, so setPosition must come before it.
        // A marker without a project has no place yet; adoptMarker gives it one.
        project->placeMarker(this);
        core_->effects.add("move marker " + std::to_string(number_) + " to " + formatSeconds(seconds));
        project->noteEdit(this);
    }
    return kResultOk;
}

// ---- HostMarkerContainer ----------------------------------------------------

HostMarkerContainer::HostMarkerContainer(HostCore& core)
    : HostObject(core.live, "marker container"),
      state_(kElementMarkerContainer, {"markers"}, u"Markers", 0.0),
      markers_(new HostList(core, "marker list")) {}

HostMarkerContainer::~HostMarkerContainer() { markers_->drop(); }

tresult HostMarkerContainer::elementName(char16_t* buffer, int32_t capacity) {
    return copyToBuffer(state_.name(), buffer, capacity);
}

// ---- HostEdit -------------------------------------------------------------

HostEdit::HostEdit(HostCore& core, HostUnknown* edited)
    : HostObject(core.live, "edit of " + edited->description()), edited_(edited) {
    // The edit holds its own reference until its destructor, so the edited element stays valid
    // even if it leaves the project meanwhile.
    edited_->retain();
}

HostEdit::~HostEdit() { edited_->drop(); }

// ---- HostProject ----------------------------------------------------------

HostProject::HostProject(HostCore& core, const DemoProjectOptions& options)
    : HostObject(core.live, "project " + quoted(options.name)),
      core_(&core),
      state_(kElementProject, {"project"}, utf8ToUtf16(options.name), 0.0),
      tracks_(new HostList(core, "track list")),
      container_(new HostMarkerContainer(core)),
      context_(new HostEditContext(core, this, nullptr)),
      markerContext_(new HostEditContext(core, this, container_)),
      length_(options.lengthSeconds) {
    // A plain pointer without a reference: the project already owns the container, and a counted
    // reference back would keep both alive for ever.
    container_->state().setProject(this);
    // Numbers start at 1 and run on through both loops. With the default 24 audio tracks, "MIDI 1"
    // becomes track 25, and its colour index 24 wraps to the first colour.
    int32_t number = 1;
    for (int32_t i = 0; i < options.audioTracks; ++i, ++number) {
        auto track = makeHostObject<HostTrack>(core, number, true, utf8ToUtf16("Audio " + std::to_string(i + 1)),
                                               demoTrackColour(i));
        track->state().setProject(this);
        // The list takes its own reference, which keeps the track alive after the local one ends.
        tracks_->append(track.get());
    }
    for (int32_t i = 0; i < options.otherTracks; ++i, ++number) {
        auto track = makeHostObject<HostTrack>(core, number, false, utf8ToUtf16("MIDI " + std::to_string(i + 1)),
                                               demoTrackColour(options.audioTracks + i));
        track->state().setProject(this);
        tracks_->append(track.get());
    }
    for (int32_t i = 0; i < options.markers; ++i) {
        // For i = 9, k is 1 and laps is 1, so the marker is named "Verse 1 (2)" and sits at 30 +
        // 200 = 230 seconds.
        const size_t k = static_cast<size_t>(i) % kDemoMarkerNames.size();
        // Past the list of names, the markers start again 200 seconds
        // later for each whole lap through it (a whole number of laps).
        const size_t laps = static_cast<size_t>(i) / kDemoMarkerNames.size();
        const double lap = static_cast<double>(laps) * 200.0;
        auto marker = makeHostObject<HostMarker>(core);
        std::string name = kDemoMarkerNames[k];
        if (i >= static_cast<int32_t>(kDemoMarkerNames.size()))
            name += " (" + std::to_string(i / static_cast<int32_t>(kDemoMarkerNames.size()) + 1) + ")";
        marker->state().setName(utf8ToUtf16(name));
        marker->state().setPosition(kDemoMarkerPositions[k] + lap);
        // Name and position are set beforehand because adoption sorts the marker in by position.
        // The demo positions rise with i, so the numbers start out in timeline order.
        adoptMarker(marker.get());
    }
}

HostProject::~HostProject() {
    // Elements a module still holds must not reach a project that is gone.
    for (HostTrack* track : tracks())
        track->state().setProject(nullptr);
    for (HostMarker* marker : markers())
        marker->state().setProject(nullptr);
    container_->state().setProject(nullptr);
    // A context that a module keeps beyond this point has no project, so contextOf turns it away
    // instead of following a dangling pointer.
    context_->forgetProject();
    markerContext_->forgetProject();
    // Edits still waiting are discarded without a report to the listener; only the references
    // taken by noteEdit are given back.
    for (HostUnknown* edit : pending_)
        edit->drop();
    markerContext_->drop();
    context_->drop();
    container_->drop();
    tracks_->drop();
}

// Stores the bare pointer without taking a reference here, so the receiver has to stay alive until
// it is removed or handed back by close. Adding the same one again answers kResultFalse and keeps
// a single entry.
tresult HostProject::addStorageNotification(IProjectStorageNotification* notification) {
    if (!notification)
        return kInvalidArgument;
    if (std::find(storage_.begin(), storage_.end(), notification) != storage_.end())
        return kResultFalse;
    storage_.push_back(notification);
    return kResultOk;
}

tresult HostProject::removeStorageNotification(IProjectStorageNotification* notification) {
    if (!notification)
        return kInvalidArgument;
    const auto it = std::find(storage_.begin(), storage_.end(), notification);
    if (it == storage_.end())
        return kResultFalse;
    storage_.erase(it);
    return kResultOk;
}

tresult HostProject::elementName(char16_t* buffer, int32_t capacity) {
    return copyToBuffer(state_.name(), buffer, capacity);
}

tresult HostProject::setElementName(IHostEditContext* context, const char16_t* name, IEditService* editService) {
    if (checkChange(context, editService) != kResultOk)
        return kInvalidArgument;
    state_.setName(terminatedUtf16(name));
    core_->effects.add("rename project " + quoted(utf16ToUtf8(state_.name())));
    noteEdit(this);
    const HostRef<HostProject> keep = HostRef<HostProject>::share(this);
    core_->madeCall(HostCall::Rename);
    return kResultOk;
}

// Clearing open_ is enough to invalidate the contexts, since contextOf and contextFor both test
// it. Tracks, markers and pending edits stay as they are. The swap empties storage_, so a second
// close returns an empty vector.
std::vector<IProjectStorageNotification*> HostProject::close() {
    open_ = false;
    std::vector<IProjectStorageNotification*> left;
    left.swap(storage_);
    return left;
}

IHostEditContext* HostProject::contextFor(HostUnknown* element) const {
    if (!open_ || !element)
        return nullptr;
    if (element == container_)
        return markerContext_;
    if (element == this)
        return context_;
    // Membership is decided by address in the current list, so a removed marker, or one still
    // being prepared, gets null although it is a HostMarker.
    for (HostUnknown* item : container_->markers().items())
        if (item == element)
            return markerContext_;
    for (HostUnknown* item : tracks_->items())
        if (item == element)
            return context_;
    return nullptr;
}

// contextOf has already refused a closed or forgotten project, which leaves the match with this
// one. Both of the project's contexts pass, whichever element is being changed. The service must
// be a host object that also answers for IEditService, so some other host object is refused.
tresult HostProject::checkChange(IHostEditContext* context, IEditService* editService) const {
    HostEditContext* own = contextOf(context);
    HostUnknown* service = hostObjectOf(editService);
    if (!own || own->project() != this || !service || !service->interfacePart(IEditService::iid.data()))
        return kInvalidArgument;
    return kResultOk;
}

// Renaming and then colouring one track queues it once, with one reference, at the place of its
// first edit. That reference keeps an element valid for the listener even if it is removed before
// the commit.
void HostProject::noteEdit(HostUnknown* element) {
    if (std::find(pending_.begin(), pending_.end(), element) != pending_.end())
        return;
    element->retain();
    pending_.push_back(element);
}

void HostProject::commit() {
    // The effect is added even when no edit is pending; the listener is then not called.
    core_->effects.add("commit");
    commitNow();
}

// Reports everything in pending_, so a host operation that ends here also delivers edits a module
// has noted but not yet committed.
void HostProject::commitNow() {
    std::vector<HostUnknown*> edited;
    // The swap gives the listener a fixed list. Edits noted while it runs go into the emptied
    // pending_ and wait for the next commit.
    edited.swap(pending_);
    if (!edited.empty() && commitListener_)
        commitListener_(*this, edited);
    // The references from noteEdit are given back only after the listener has returned, and also
    // when no listener is set.
    for (HostUnknown* element : edited)
        element->drop();
}

// Copies bare pointers in list order and takes no references. The copy can be walked while the
// list changes, but a pointer is good only as long as something else holds the track.
std::vector<HostTrack*> HostProject::tracks() const {
    std::vector<HostTrack*> all;
    for (HostUnknown* item : tracks_->items())
        if (auto* track = dynamic_cast<HostTrack*>(item))
            all.push_back(track);
    return all;
}

std::vector<HostTrack*> HostProject::audioTracks() const {
    std::vector<HostTrack*> audio;
    for (HostTrack* track : tracks())
        if (track->audio())
            audio.push_back(track);
    return audio;
}

HostTrack* HostProject::track(int32_t number) const {
    for (HostTrack* track : tracks())
        if (track->number() == number)
            return track;
    return nullptr;
}

std::vector<HostMarker*> HostProject::markers() const {
    std::vector<HostMarker*> all;
    for (HostUnknown* item : container_->markers().items())
        if (auto* marker = dynamic_cast<HostMarker*>(item))
            all.push_back(marker);
    return all;
}

// Searches by number, not by index: the list is sorted by position while numbers follow the order
// of adoption. Numbers of removed markers are not given out again, so they find nothing.
HostMarker* HostProject::marker(int32_t number) const {
    for (HostMarker* marker : markers())
        if (marker->number() == number)
            return marker;
    return nullptr;
}

std::vector<double> HostProject::markerPositions() const {
    std::vector<double> positions;
    for (HostMarker* marker : markers())
        positions.push_back(marker->state().position());
    return positions;
}

bool HostProject::renameTrack(int32_t number, const std::u16string& name) {
    HostTrack* found = track(number);
    if (!found)
        return false;
    found->state().setName(name);
    noteEdit(found);
    commitNow();
    return true;
}

bool HostProject::adoptMarker(HostMarker* marker) {
    // Tested before a number is taken, so a refused marker uses none up.
    if (marker->state().project())
        return false;
    marker->setNumber(nextMarkerNumber_++);
    marker->state().setProject(this);
    // The marker first goes to the end, because placeMarker can only move an item that is already
    // in the list.
    container_->markers().append(marker);
    placeMarker(marker);
    return true;
}

// Counts the other markers at or before this position, which is the index HostList::move expects
// once the marker is taken out. With others at 10, 30 and 45 and this one at 30, the count is 2,
// so it lands behind the equal one.
void HostProject::placeMarker(HostMarker* marker) {
    size_t index = 0;
    for (HostMarker* other : markers())
        if (other != marker && other->state().position() <= marker->state().position())
            ++index;
    container_->markers().move(marker, index);
}

int32_t HostProject::addMarker(double seconds, const std::u16string& name) {
    auto marker = makeHostObject<HostMarker>(*core_);
    marker->state().setName(name);
    marker->state().setPosition(seconds);
    adoptMarker(marker.get());
    noteEdit(marker.get());
    commitNow();
    return marker->number();
}

bool HostProject::removeMarker(int32_t number) {
    HostMarker* found = marker(number);
    if (!found)
        return false;
    // The list may hold the last reference, so this one keeps the marker alive for the setProject
    // call after the removal.
    HostRef<HostMarker> keep = HostRef<HostMarker>::share(found);
    container_->markers().remove(found);
    // Without a back pointer the marker counts as unadded, so adoptMarker would accept it again
    // and give it a new number.
    found->state().setProject(nullptr);
    // The container is noted instead of the marker, which no longer belongs to the project.
    noteEdit(container_);
    commitNow();
    return true;
}

// Tracks that are not audio keep their flag, and no edit is noted or committed here.
void HostProject::setAllRecordEnabled(bool on) {
    for (HostTrack* track : audioTracks())
        track->setRecordEnabled(on);
}

} // namespace Quillet
