// The callbacks through which the host calls a module's objects: the
// component entry (IPluginBase), the idle call, project notifications, the
// edit hook, and the transport's slave and display receivers.
//
// Registration rule for every callback that the module hands to one of the
// host's managers (host_services.h): the host keeps the pointer without a
// reference until the matching remove call, and calls it only on its main
// thread. A receiver must be removed before its object is destroyed.
#pragma once
#include <cstdint>
#include "module/interfaces/funknown.h"

namespace Quillet {

class IHostProject;
class IHostEdit;

// The entry of a component that the host creates through the class factory.
class IPluginBase : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C0101, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x01);

    // context: the host's context; it answers IHostServiceLocator. Returns 0
    // when the component accepts the host, kResultFalse (1) when it refuses
    // it. The host may call terminate after a refusal; it then releases the
    // object.
    virtual tresult initialize(FUnknown* context) = 0;
    // Undoes everything initialize registered; 0.
    virtual tresult terminate() = 0;
};

// The periodic call on the host's main thread.
class IIdleHandler : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C0102, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x02);

    virtual void onIdle() = 0;
};

// Project life cycle. project is borrowed; it stays valid until
// projectClosed has returned.
class IProjectNotification : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C0103, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x03);

    virtual void projectOpened(IHostProject* project) = 0;
    virtual void projectClosed(IHostProject* project) = 0;
    // The project window came to the front / went behind another one.
    virtual void projectActivated(IHostProject* project) = 0;
    virtual void projectDeactivated(IHostProject* project) = 0;
};

// The host asks each receiver for this interface before it calls these.
class IProjectNotification2 : public IProjectNotification {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C0104, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x04);

    // 0: the project may close; any other result asks the host to keep it
    // open (a host may ignore that when it is shutting down).
    virtual tresult canCloseProject(IHostProject* project) = 0;
    virtual void projectSaved(IHostProject* project) = 0;
};

// Kinds of projectChanged.
constexpr int32_t kProjectContentChanged = 1; // an edit changed tracks, markers or names
constexpr int32_t kProjectLengthChanged = 2;  // the project grew (recording past its end)

class IProjectNotification3 : public IProjectNotification2 {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C0105, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x05);

    // kind: kProjectContentChanged, kProjectLengthChanged or another value,
    // which a receiver may ignore.
    virtual void projectChanged(IHostProject* project, int32_t kind) = 0;
};

// Registered with IHostProject::addStorageNotification; told when the
// project has been written to disk.
class IProjectStorageNotification : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C0106, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x06);

    virtual void projectStored(IHostProject* project) = 0;
};

// The host finds this by asking each registered IProjectNotification for
// it. After every committed edit the host first sends projectChanged
// (kProjectContentChanged) and then one editPerformed per edited object.
class IProjectEditHook : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C0107, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x07);

    // edit: borrowed, valid for this call only. The result is not looked at.
    virtual tresult editPerformed(IHostEdit* edit) = 0;
};

// States passed to ITransportSlave::transportStateChanged.
constexpr int32_t kTransportStopped = 0;
constexpr int32_t kTransportPlaying = 1;
constexpr int32_t kTransportRecording = 2;

// A receiver of transport timing. Its table begins with its own operations,
// not with FUnknown's: the host never queries, counts or releases it. The
// identifier exists only so that objects can refuse it in queryInterface.
class ITransportSlave {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C0108, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x08);

    // The transport stopped, started playing or started recording.
    virtual void transportStateChanged(int32_t state) = 0;
    // While the position moves: called at most once per pollInterval.
    virtual void scheduleTimeReport() = 0;
    // The position jumped (a locate): markers around it may differ.
    virtual void scheduleMarkerCheck() = 0;
    // The position was set to seconds by a locate.
    virtual void positionLocated(double seconds) = 0;
    // The cycle (loop) mode was switched.
    virtual void cycleChanged(bool on) = 0;
    // Seconds between two scheduleTimeReport calls; the host reads it once
    // when the slave is added. Values of 0 or below mean every idle pass.
    virtual double pollInterval() = 0;
};

// A receiver of the display refresh. Like ITransportSlave, no FUnknown
// slots: the host never queries, counts or releases it.
class ITransportDisplay {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C0109, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x09);

    // Once per idle pass of the host.
    virtual void displayTick() = 0;
};

} // namespace Quillet
