// The host's project: tracks (audio and others) with names and colours, a
// marker container with numbered markers, edit contexts, the edits waiting
// for their commit and the project's storage receivers.
//
// Operations reached through the interfaces are the module's: they check the
// edit context and edit service, print their effect ("host: rename track 3
// ...") and note the edit for the next commit. The host's own operations
// (renameTrack, addMarker ...) change the project without an effect line and
// commit at once.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "host/host_core.h"
#include "module/interfaces/host_callbacks.h"
#include "module/interfaces/host_project.h"

namespace Quillet {

class HostProject;
class HostMarker;

class HostList : public HostObject<IHostList> {
public:
    HostList(HostCore& core, std::string description);
    ~HostList() override;
    int32_t itemCount() override { return static_cast<int32_t>(items_.size()); }
    IHostElement* itemAt(int32_t index) override;

    // The list takes its own reference.
    void append(HostUnknown* item);
    // At index (clamped to 0 .. itemCount); the list takes its own reference.
    void insert(size_t index, HostUnknown* item);
    // Moves an item of the list to index (clamped); false when not in it.
    bool move(HostUnknown* item, size_t index);
    // Drops the item; false when it is not in the list.
    bool remove(HostUnknown* item);
    const std::vector<HostUnknown*>& items() const { return items_; }

private:
    std::vector<HostUnknown*> items_;
};

class HostEditContext : public HostObject<IHostEditContext> {
public:
    // scope: the element the context is narrowed to, or null for the project.
    HostEditContext(HostCore& core, HostProject* project, HostUnknown* scope);
    IHostEditContext* resolveContext(FUnknown* element) override;

    HostProject* project() const { return project_; }
    void forgetProject() { project_ = nullptr; }

private:
    HostProject* project_;
};

// The part of every element: kinds, name, position, back pointer.
class ElementState {
public:
    ElementState(int32_t kind, std::vector<std::string> kinds, std::u16string name, double position)
        : kind_(kind), kinds_(std::move(kinds)), name_(std::move(name)), position_(position) {}

    bool isKind(const char* kind) const;
    int32_t kind() const { return kind_; }
    const std::u16string& name() const { return name_; }
    void setName(std::u16string name) { name_ = std::move(name); }
    double position() const { return position_; }
    void setPosition(double seconds) { position_ = seconds; }
    HostProject* project() const { return project_; }
    void setProject(HostProject* project) { project_ = project; }

private:
    int32_t kind_;
    std::vector<std::string> kinds_;
    std::u16string name_;
    double position_;
    HostProject* project_ = nullptr;
};

class HostTrack : public HostObject<IHostElement, IHostTrack> {
public:
    HostTrack(HostCore& core, int32_t number, bool audio, std::u16string name, uint32_t colour);

    bool isKind(const char* kind) override { return state_.isKind(kind); }
    int32_t elementKind() override { return kElementTrack; }
    tresult elementName(char16_t* buffer, int32_t capacity) override;
    tresult setElementName(IHostEditContext* context, const char16_t* name, IEditService* editService) override;
    double elementPosition(IHostEditContext*) override { return 0.0; }
    tresult setElementPosition(IHostEditContext*, double, IEditService*) override { return kNotImplemented; }
    IHostList* elements() override { return nullptr; }
    tresult setTrackColour(IHostEditContext* context, uint32_t colour, IEditService* editService) override;
    uint32_t trackColour() override { return colour_; }

    ElementState& state() { return state_; }
    int32_t number() const { return number_; }
    bool audio() const { return audio_; }
    uint32_t colour() const { return colour_; }
    void setColour(uint32_t colour) { colour_ = colour; }
    bool recordEnabled() const { return recordEnabled_; }
    void setRecordEnabled(bool on) { recordEnabled_ = on; }

private:
    ElementState state_;
    int32_t number_;
    bool audio_;
    uint32_t colour_;
    bool recordEnabled_ = false;
};

class HostMarker : public HostObject<IHostElement, IHostMarker> {
public:
    // A new marker: number 0, no project until it is added.
    explicit HostMarker(HostCore& core);

    bool isKind(const char* kind) override { return state_.isKind(kind); }
    int32_t elementKind() override { return kElementMarker; }
    tresult elementName(char16_t* buffer, int32_t capacity) override;
    tresult setElementName(IHostEditContext* context, const char16_t* name, IEditService* editService) override;
    double elementPosition(IHostEditContext*) override { return state_.position(); }
    tresult setElementPosition(IHostEditContext* context, double seconds, IEditService* editService) override;
    IHostList* elements() override { return nullptr; }
    int32_t markerNumber() override { return number_; }

    ElementState& state() { return state_; }
    int32_t number() const { return number_; }
    void setNumber(int32_t number) {
        number_ = number;
        setDescription("marker " + std::to_string(number));
    }

private:
    HostCore* core_;
    ElementState state_;
    int32_t number_ = 0;
};

class HostMarkerContainer : public HostObject<IHostElement> {
public:
    explicit HostMarkerContainer(HostCore& core);
    ~HostMarkerContainer() override;

    bool isKind(const char* kind) override { return state_.isKind(kind); }
    int32_t elementKind() override { return kElementMarkerContainer; }
    tresult elementName(char16_t* buffer, int32_t capacity) override;
    tresult setElementName(IHostEditContext*, const char16_t*, IEditService*) override { return kNotImplemented; }
    double elementPosition(IHostEditContext*) override { return 0.0; }
    tresult setElementPosition(IHostEditContext*, double, IEditService*) override { return kNotImplemented; }
    IHostList* elements() override { return markers_; }

    ElementState& state() { return state_; }
    HostList& markers() { return *markers_; }

private:
    ElementState state_;
    HostList* markers_;
};

// The committed edits, as the host reports them to edit hooks.
class HostEdit : public HostObject<IHostEdit> {
public:
    HostEdit(HostCore& core, HostUnknown* edited);
    ~HostEdit() override;
    FUnknown* editedObject() override { return edited_->unknown(); }

private:
    HostUnknown* edited_;
};

struct DemoProjectOptions {
    std::string name = "Demo Project";
    int32_t audioTracks = 24;
    int32_t otherTracks = 2;
    int32_t markers = 8;
    double lengthSeconds = 300.0;
};

class HostProject : public HostObject<IHostProject, IHostElement> {
public:
    // Called by commit with the elements changed since the last commit.
    using CommitListener = std::function<void(HostProject& project, const std::vector<HostUnknown*>& edited)>;

    HostProject(HostCore& core, const DemoProjectOptions& options);
    ~HostProject() override;

    // IHostProject
    FUnknown* markerContainer() override { return container_->unknown(); }
    IHostEditContext* editContext(int32_t) override { return open_ ? context_ : nullptr; }
    tresult addStorageNotification(IProjectStorageNotification* notification) override;
    tresult removeStorageNotification(IProjectStorageNotification* notification) override;
    // IHostElement
    bool isKind(const char* kind) override { return state_.isKind(kind); }
    int32_t elementKind() override { return kElementProject; }
    tresult elementName(char16_t* buffer, int32_t capacity) override;
    tresult setElementName(IHostEditContext* context, const char16_t* name, IEditService* editService) override;
    double elementPosition(IHostEditContext*) override { return 0.0; }
    tresult setElementPosition(IHostEditContext*, double, IEditService*) override { return kNotImplemented; }
    IHostList* elements() override { return tracks_; }

    void setCommitListener(CommitListener listener) { commitListener_ = std::move(listener); }
    HostCore& core() const { return *core_; }
    bool isOpen() const { return open_; }
    // Closing invalidates the edit contexts; storage receivers still added
    // are returned (and forgotten).
    std::vector<IProjectStorageNotification*> close();
    const std::vector<IProjectStorageNotification*>& storageNotifications() const { return storage_; }
    double length() const { return length_; }
    void setLength(double seconds) { length_ = seconds; }

    // The edit context for changes inside element: the marker container's
    // own context for the container and its markers, the project's for the
    // project and its tracks; null for anything else or when closed.
    IHostEditContext* contextFor(HostUnknown* element) const;
    // Checks a module's change: the context must be one of this open
    // project, the edit service the host's. 0 or kInvalidArgument.
    tresult checkChange(IHostEditContext* context, IEditService* editService) const;
    // Notes an element for the next commit (once per commit).
    void noteEdit(HostUnknown* element);
    // The module's commit: prints "commit" and reports the noted edits.
    void commit();

    // Host-side operations (no effect line; each commits at once).
    std::vector<HostTrack*> tracks() const;
    std::vector<HostTrack*> audioTracks() const;
    // number: 1 .. number of tracks; null otherwise.
    HostTrack* track(int32_t number) const;
    std::vector<HostMarker*> markers() const;
    HostMarker* marker(int32_t number) const;
    std::vector<double> markerPositions() const;
    bool renameTrack(int32_t number, const std::u16string& name);
    // Returns the new marker's number.
    int32_t addMarker(double seconds, const std::u16string& name);
    bool removeMarker(int32_t number);
    void setAllRecordEnabled(bool on);

    // A marker from the module (lookupService(IHostMarker)) joins the
    // container: it gets the next number and its place by position. False
    // when it is already part of a project.
    bool adoptMarker(HostMarker* marker);
    // Moves a marker of the container to its place by position, as real
    // hosts keep their markers: after those before it or at the same
    // position, before those after it.
    void placeMarker(HostMarker* marker);

private:
    void commitNow();

    HostCore* core_;
    ElementState state_;
    HostList* tracks_;
    HostMarkerContainer* container_;
    HostEditContext* context_;
    HostEditContext* markerContext_;
    std::vector<IProjectStorageNotification*> storage_;
    std::vector<HostUnknown*> pending_;
    CommitListener commitListener_;
    double length_;
    int32_t nextMarkerNumber_ = 1;
    bool open_ = true;
};

// The colours of new tracks, 0xAARRGGBB, used in turn.
uint32_t demoTrackColour(int32_t index);

} // namespace Quillet
