// The host's project: its elements (tracks, the marker container, markers),
// lists of elements, edit contexts and the edits that the host reports.
//
// Reference rule: pointers returned by these operations are borrowed and
// stay valid while the project is open (until projectClosed has returned).
// A new marker from IHostServiceLocator::lookupService(IHostMarker) is the
// exception: it carries a reference for the caller.
//
// Change rule: every operation that changes the project takes an edit
// context and the host's IEditService. A null context, a context of another
// project or a null edit service gives kInvalidArgument and changes nothing.
// A change is visible at once; IEditService::commitEdits closes the edit and
// tells the project's receivers (host_callbacks.h).
//
// Text rule: as in host_objects.h (capacity counts the terminating zero).
#pragma once
#include <cstdint>
#include "module/interfaces/funknown.h"

namespace Quillet {

class IEditService;
class IProjectStorageNotification;
class IHostElement;

// Values of IHostElement::elementKind.
constexpr int32_t kElementProject = 0;
constexpr int32_t kElementMarker = 1;
constexpr int32_t kElementTrack = 2;
constexpr int32_t kElementMarkerContainer = 3;

// Where a change applies. The project's own context comes from
// IHostProject::editContext; resolveContext narrows it to one element.
class IHostEditContext : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C0301, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x31);

    // The context for changes inside element (for example the marker
    // container). Borrowed; null when element is null or not part of this
    // context's project.
    virtual IHostEditContext* resolveContext(FUnknown* element) = 0;
};

// An ordered list of elements, in the host's order (markers in the order
// they were added, not sorted by position).
class IHostList : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C0302, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x32);

    virtual int32_t itemCount() = 0;
    // Borrowed; null when index is outside 0 .. itemCount() - 1.
    virtual IHostElement* itemAt(int32_t index) = 0;
};

// Anything of the project: the project itself, a track, the marker
// container, a marker.
class IHostElement : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C0303, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x33);

    // True when the element is of that kind; an element has several kinds
    // ("track" and "audio", "track" and "midi", "marker", "markers",
    // "project"). Null or an unknown name: false.
    virtual bool isKind(const char* kind) = 0;
    // kElementProject, kElementMarker, kElementTrack or kElementMarkerContainer.
    virtual int32_t elementKind() = 0;
    // The 16-bit name (text rule).
    virtual tresult elementName(char16_t* buffer, int32_t capacity) = 0;
    // name: terminated 16-bit text; null counts as empty (change rule).
    virtual tresult setElementName(IHostEditContext* context, const char16_t* name, IEditService* editService) = 0;
    // Position in seconds from the start of the project; 0 for elements
    // without a position (tracks, the project). The context may be null.
    virtual double elementPosition(IHostEditContext* context) = 0;
    // Negative positions give kInvalidArgument (and the change rule).
    virtual tresult setElementPosition(IHostEditContext* context, double seconds, IEditService* editService) = 0;
    // The element's sub-elements (the project's tracks, the container's
    // markers); borrowed; null for an element without any.
    virtual IHostList* elements() = 0;
};

// A marker of the project's marker container.
class IHostMarker : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C0304, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x34);

    // The marker's number, from 1; 0 for a new marker not yet added.
    virtual int32_t markerNumber() = 0;
};

// A track of the project.
class IHostTrack : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C0305, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x35);

    // colour: 0xAARRGGBB (change rule).
    virtual tresult setTrackColour(IHostEditContext* context, uint32_t colour, IEditService* editService) = 0;
    virtual uint32_t trackColour() = 0;
};

// One committed change, as IProjectEditHook::editPerformed reports it.
class IHostEdit : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C0306, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x36);

    // The element that the edit changed (it answers IHostElement); for a
    // removed marker, the marker container. Borrowed.
    virtual FUnknown* editedObject() = 0;
};

// The open project. The object also answers IHostElement (kind
// kElementProject), whose elements() are the project's tracks.
class IHostProject : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C0307, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x37);

    // The marker container (it answers IHostElement, kind
    // kElementMarkerContainer, whose elements() are the markers). Borrowed.
    virtual FUnknown* markerContainer() = 0;
    // The project's edit context; flags: 0. Borrowed; never null while the
    // project is open.
    virtual IHostEditContext* editContext(int32_t flags) = 0;
    // Storage receivers follow the registration rule of host_callbacks.h and
    // are removed in projectClosed at the latest (the host reports and drops
    // any that are left once the project has closed). 0; kResultFalse when
    // already added (add) or not added (remove); kInvalidArgument for null.
    virtual tresult addStorageNotification(IProjectStorageNotification* notification) = 0;
    virtual tresult removeStorageNotification(IProjectStorageNotification* notification) = 0;
};

} // namespace Quillet
