// The host's services. The context that the host passes to
// IPluginBase::initialize answers IHostServiceLocator; every other service
// comes from the locator.
//
// Registration calls (add.../remove... of the managers) follow the rule of
// host_callbacks.h: the host keeps the receiver without a reference until it
// is removed. They return 0; kResultFalse when the receiver is already added
// (add) or not added (remove); kInvalidArgument for null.
#pragma once
#include <cstdint>
#include "module/interfaces/funknown.h"
#include "module/interfaces/host_callbacks.h"
#include "module/interfaces/host_objects.h"
#include "module/interfaces/host_project.h"

namespace Quillet {

// Declared with the base types (base/idependent.h, base/istring.h); here
// they only pass through as pointers.
class IDependent;
class IStringResult;

// Asked of the context given to initialize. Its queryInterface also answers
// IHostIdentity.
class IHostServiceLocator : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C0501, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x51);

    // serviceId: the identifier of one of the interfaces of this header, of
    // IHostIdentity, ITimeDisplay or ITimeFormat (host_time.h), or of
    // IHostMarker. Stores the service with one reference for the caller and
    // returns 0; otherwise stores null and returns kNoInterface (also for a
    // service that this host does not offer). IHostMarker, ITimeDisplay and
    // ITimeFormat give a new object on every call; the others give the
    // host's single instance. kInvalidArgument when object is null.
    virtual tresult lookupService(const uint8_t* serviceId, void** object) = 0;
};

// The host's name and version, asked of the locator with queryInterface.
class IHostIdentity : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C0502, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x52);

    // 8-bit terminated texts, never null, valid while the host runs:
    // "Torvik Live", "Version 1.0.0", and the maker's name.
    virtual const char* productName() = 0;
    virtual const char* productVersion() = 0;
    virtual const char* productVendor() = 0;
};

// Receivers of project notifications. Receivers that also answer
// IProjectNotification2/3 or IProjectEditHook get those calls too.
class IProjectNotifier : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C0503, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x53);

    virtual tresult addProjectNotification(IProjectNotification* notification) = 0;
    virtual tresult removeProjectNotification(IProjectNotification* notification) = 0;
};

class IIdleManager : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C0504, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x54);

    // Handlers are called in the order they were added, once per idle pass.
    virtual tresult addIdleHandler(IIdleHandler* handler) = 0;
    virtual tresult removeIdleHandler(IIdleHandler* handler) = 0;
    // The host's clock in milliseconds, counting from the host's start;
    // never goes back.
    virtual int64_t currentTime() = 0;
};

class ITransportManager : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C0505, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x55);

    virtual tresult addTransportDisplay(ITransportDisplay* display) = 0;
    virtual tresult removeTransportDisplay(ITransportDisplay* display) = 0;
    virtual tresult addTransportSlave(ITransportSlave* slave) = 0;
    virtual tresult removeTransportSlave(ITransportSlave* slave) = 0;
};

// Change notification of host objects. object: a parameter, object, meter
// or element of this host. After attachDependent the host calls
// dependent->update(object, IDependent::kChanged) once for every change of
// object, and update(object, IDependent::kGoingAway) when the host drops
// it; the changed object passed is the object's FUnknown pointer, so ask it
// for the interface wanted. The host keeps its own reference on object while
// a dependent is attached, none on dependent. 0; kResultFalse when the pair
// is already attached (attach) or not attached (detach); kInvalidArgument
// for null or for an object that is not this host's.
class IUpdateHandler : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C0506, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x56);

    virtual tresult attachDependent(FUnknown* object, IDependent* dependent) = 0;
    virtual tresult detachDependent(FUnknown* object, IDependent* dependent) = 0;
};

// The host's top-level objects by name: "Transport", "QMX Mixer".
class IHostObjectRoot : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C0507, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x57);

    // name: exact 8-bit object name; flags: 0. Borrowed (the object lives as
    // long as the host); null when there is none.
    virtual IHostObject* findObject(const char* name, int32_t flags) = 0;
};

// The recording service. The object also answers IHostObject, whose members
// are the parameters "remainingRecordTime", "recordingTime",
// "recordingTimeTotal" (texts h:mm:ss, values in seconds) and
// "recordLocked" (switch).
class IRecordingService : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C0508, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x58);

    virtual bool isRecording() = 0;
};

// The song position of the open project.
class IPositionService : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C0509, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x59);

    // True while a project is open.
    virtual bool isActive() = 0;
    // Seconds; may be negative (pre-roll); -1.0 without a project.
    virtual double currentPosition() = 0;
    // Move the position to a marker's position / to a time, in seconds.
    // 0; kInvalidArgument (no move) for a negative value; kResultFalse
    // without a project.
    virtual tresult locateToMarker(double position) = 0;
    virtual tresult locateToTime(double seconds) = 0;
};

// Runs the host's commands by name, as its menus and keys do. Categories
// and commands are exact 8-bit texts: ("Transport", "Record"), ("Edit",
// "Record Enable All Tracks"), ("Mixer", "Meters: Reset") ...
class ICommandService : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C050A, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x5A);

    // 0 when the command exists and ran (also when it changed nothing);
    // kResultFalse for an unknown command; kInvalidArgument for null.
    virtual tresult executeCommand(const char* category, const char* command) = 0;
};

// The host's settings, as 8-bit key and value texts.
class IHostSettings : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C050B, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x5B);

    // keyAndValue holds the key (the host reads it through IString, which
    // the object must answer too) and receives the value with setText.
    // 0 when the key exists; kResultFalse (text unchanged) when it does not;
    // kInvalidArgument for null or an object without IString.
    virtual tresult readSetting(IStringResult* keyAndValue) = 0;
};

// Changes of the project that are not made through an element.
class IEditService : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C050C, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x5C);

    // Adds a new marker (from lookupService(IHostMarker), named and placed
    // through its IHostElement) to the marker container that context belongs
    // to; the marker gets the next free number. The container keeps its own
    // reference. 0; kInvalidArgument for a null or foreign context, a marker
    // that is not the host's or one that was added already.
    virtual tresult addMarker(IHostEditContext* context, FUnknown* marker) = 0;
    // Closes the edit: the project's receivers hear projectChanged
    // (kProjectContentChanged) and one editPerformed per element changed
    // since the last commit. flags: 0. 0 (also with nothing to commit);
    // kInvalidArgument when project is not the open project.
    virtual tresult commitEdits(IHostProject* project, int32_t flags) = 0;
};

} // namespace Quillet
