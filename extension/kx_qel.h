// KX_Qel: the console-link extension. It checks that it runs inside
// "Torvik Live" 1.0 or later, registers with the host's managers, binds the
// transport, mixer and recording parameters, and links the console (through
// the connection service) to them: console frames become host commands and
// queued project requests; host changes become lamps, texts and meter
// levels for the console.
//
// Threads: the host calls every operation on its main thread; the connection
// service calls the handler operations from within its own idle call on the
// same thread. The entry points only note work down (flags, queued records);
// onIdle carries it out in a fixed order.
//
// Every operation the host or the connection service calls catches whatever
// is thrown inside it; nothing leaves the module as an exception.
//
// The host may act from inside any call the extension makes to it (a modal
// dialog): terminate the extension, drop its last reference, close or
// announce the project, run the idle loop again. So every entry point holds
// a reference of its own for its length (the object is destroyed once the
// outermost call has returned), and after each host call a step looks at
// the binding and project generations before it goes on with what it held.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/flock.h"
#include "base/idependent.h"
#include "module/interfaces/host_interfaces.h"
#include "protocol/console_command_hooks.h"
#include "protocol/frame_splitter.h"
#include "protocol/parameter_index.h"
#include "protocol/records.h"
#include "service/ivcom_plus_handler.h"

namespace Quillet {

inline constexpr int32_t kMeterChannels = 64;
inline constexpr int32_t kStereoSides = 2;
inline constexpr int32_t kColourCount = 127;
inline constexpr int32_t kDefaultIntervalMs = 20; // time-text and meter interval until the console sets one

// One locate direction's key hold (previous or next marker): the key's
// command runs once on the press, then repeats while it stays held.
struct LocateHold {
    bool held = false;      // the console holds the key
    bool repeating = false; // past the delay, in the repeat phase
    int32_t delay = 0;      // time left before the held key starts repeating
    int32_t repeat = 0;     // time left until the next repeat
};

// The meter levels the console asked for and the timing of their frames.
struct MeterState {
    bool metersActive = false;                  // the console wants meter levels
    bool meterResetPending = false;             // clear and re-read all levels
    int32_t meterRequestTime = 0;               // time left of the console's request
    int32_t meterCountdown = 0;                 // time left until the next meter frame
    int32_t meterInterval = kDefaultIntervalMs; // time between two meter frames
    // Levels 0..127 of audio channels 1..64 and of the stereo output's sides.
    std::array<int32_t, kMeterChannels> primaryLevels{};
    std::array<int32_t, kMeterChannels> secondaryLevels{};
    std::array<int32_t, kStereoSides> stereoPrimaryLevels{};
    std::array<int32_t, kStereoSides> stereoSecondaryLevels{};
};

// The project's marker list, its sending to the console page by page, and
// the marker last reported as current.
struct MarkerState {
    bool rescanMarkersPending = false;      // rebuild the list
    bool markerCheckPending = false;        // recompute the current marker
    bool sendMarkersPending = false;        // send the list
    bool refreshMarkerTextsPending = false; // rewrite the position texts
    bool markerAwaitingAck = false;         // a page was sent, not yet confirmed
    int32_t markerAckTimeout = 0;           // time left to wait for the confirmation
    std::vector<MarkerEntry> markers;
    MarkerRecordQueue markerSendQueue; // records still to be sent
    int32_t currentMarker = -1;
};

class KX_Qel : public IPluginBase,
               public IProjectNotification3,
               public IIdleHandler,
               public IProjectStorageNotification,
               public IProjectEditHook,
               public IVComPlusHandler,
               public IDependent,
               public ITransportSlave,
               public ITransportDisplay,
               public ConsoleCommandHooks {
public:
    // Times, in milliseconds.
    static constexpr int32_t kWatchdogMs = 10000;
    static constexpr int32_t kMeterRequestMs = 10000;
    static constexpr int32_t kMarkerAckTimeoutMs = 5000;
    static constexpr int32_t kLocateRepeatDelayMs = 500;
    static constexpr int32_t kLocateRepeatMs = 100;
    // Longest time one idle call counts, and the time counted without a clock.
    static constexpr int32_t kMaxElapsedMs = 1000;
    static constexpr int32_t kElapsedWithoutClockMs = 20;
    // Most requests each project-request queue holds; a request beyond that
    // is refused, and the first refusal of a run prints a trace line.
    static constexpr size_t kMaxTrackRequests = 1024;
    static constexpr size_t kMaxMarkerRequests = 256;

    // Count 1, held by the creator; nothing bound.
    KX_Qel();

    // ---- FUnknown / IPluginBase ---------------------------------------------
    // FUnknown and IPluginBase give the object; the three project
    // notification identifiers its notification part; IIdleHandler,
    // IDependent and IProjectEditHook their parts; each with one added
    // reference and 0. Anything else: null and kNoInterface (the storage,
    // handler, transport and message parts are handed out only directly).
    // kInvalidArgument for a null object.
    tresult queryInterface(const uint8_t* interfaceId, void** object) override;
    uint32_t addRef() override;
    // The release that reaches 0 destroys the object and returns 0; the
    // count then stays far below 0, so that references taken and given back
    // while the destructor runs cannot destroy it a second time.
    uint32_t release() override;
    // 0 when the host is accepted and bound; 1 when it is refused (wrong
    // name or version, no locator, no update handler). A refusal leaves
    // nothing registered; a later call tries again.
    tresult initialize(FUnknown* context) override;
    // Detaches from the connection service and from every bound object,
    // unregisters every receiver, forgets the project and the queued
    // requests; a step in progress stops at its next look at the
    // generations. The request locks stay until destruction. Safe after a
    // refusal, twice, and from inside a host call the extension makes. 0.
    tresult terminate() override;

    // The class's own operations, after those of IPluginBase.
    virtual ~KX_Qel();
    // A system-exclusive run (0xF7 included) from the receive split: hands
    // it to handleMessage.
    virtual void onSystemExclusive(const uint8_t* data, uint32_t length);
    // A channel message from the receive split: dropped.
    virtual void onChannelMessage(uint8_t type, uint8_t channel, uint8_t first, uint8_t second);
    virtual void reservedOperation1();
    virtual void reservedOperation2();
    // Reports the change of the parameter at index (0..146) to the console,
    // or stores its meter level; nothing for a null parameter or an index
    // outside the table.
    virtual void reportParameter(int32_t index, IHostParameter* parameter);

    // ---- IProjectNotification3 / storage / edit hook -------------------------
    void projectOpened(IHostProject* project) override;
    void projectClosed(IHostProject* project) override;
    void projectActivated(IHostProject* project) override;
    void projectDeactivated(IHostProject* project) override;
    tresult canCloseProject(IHostProject* project) override; // 0
    void projectSaved(IHostProject* project) override;
    void projectChanged(IHostProject* project, int32_t kind) override;
    void projectStored(IHostProject* project) override;
    tresult editPerformed(IHostEdit* edit) override; // 0

    // ---- IIdleHandler / IDependent ------------------------------------------
    void onIdle() override;
    void update(FUnknown* changed, int32_t message) override;

    // ---- ITransportSlave / ITransportDisplay --------------------------------
    void transportStateChanged(int32_t state) override;
    void scheduleTimeReport() override;
    void scheduleMarkerCheck() override;
    void positionLocated(double seconds) override;
    void cycleChanged(bool on) override;
    double pollInterval() override; // 0.1 s
    void displayTick() override;

    // ---- IVComPlusHandler -----------------------------------------------------
    // Cuts the bytes into frames and channel messages; a frame cut off at the
    // end of one delivery is completed by the next one.
    void onReceiveData(const uint8_t* data, uint32_t length, int32_t socketId, uint8_t connection) override;
    // A new connection: a full state report is due, and whatever the last
    // console held is released.
    void onConnected(int32_t socketId, uint8_t connection) override;
    // The console's connection (1) ended, closed or reset by the console
    // (a failure) or by the module: whatever the console held is released.
    void onConnectionFailed(int32_t socketId, uint8_t connection, uint8_t reason) override;
    void onDisconnected(int32_t socketId, uint8_t connection) override;

    // ---- KXMessageHandler ---------------------------------------------------
    // Sends a frame to the console (connection 1): false while the console
    // is not linked, for null data or length 0, or while not attached to the
    // connection service; otherwise the service's send, which copies.
    bool transmit(const uint8_t* data, uint32_t length) override;

    // Console requests that bind the console to the project.
    bool onHello() override;
    bool onTrackList(const uint8_t* payload, uint32_t length) override;
    bool onColourTable(const uint8_t* payload, uint32_t length) override;
    bool onNumberedTitle(const uint8_t* payload, uint32_t length) override;
    // The console keys and requests that run host commands are the hooks of
    // ConsoleCommandHooks (protocol/console_commands.cpp); they act through
    // the ConsoleCommandTarget operations below. The two key hooks are
    // wrapped to note which winds the console holds (console_holds.cpp).
    bool onKeyPress(ControlIndex control) override;
    bool onKeyRelease(ControlIndex control) override;

    // The meter level 0..127 of a meter parameter's display text; -1 for a
    // null parameter or a value above every step of the scale.
    static int32_t meterLevel(IHostParameter* parameter);

    // ---- State (read by diagnostics; written only by the operations above) --
    std::atomic<int32_t> referenceCount{1};
    std::array<IHostParameter*, ParameterIndex::kCount> parameters{};
    bool connected = false;
    bool reportAllPending = false;
    bool projectNoticePending = false;
    bool markerRequestsPending = false;
    bool attachPending = false;
    bool helloPending = false;
    bool trackRequestsPending = false;
    bool timeTextPending = false;
    int32_t watchdogTime = 0;
    LocateHold locatePrevious; // the locate-to-previous-marker key
    LocateHold locateNext;     // the locate-to-next-marker key
    // The console started a fast forward or rewind with its key and has not
    // released it yet.
    bool fastForwardHeld = false;
    bool fastRewindHeld = false;
    MeterState meters;
    std::array<uint32_t, kColourCount> colours{};
    IHostServiceLocator* locator = nullptr; // one reference, until destruction
    IHostProject* project = nullptr;        // borrowed
    MarkerRecordQueue markerRequests;
    std::unique_ptr<FLock> markerRequestLock;
    IHostObject* mixer = nullptr; // borrowed
    TrackRequestQueue trackRequests;
    std::unique_ptr<FLock> trackRequestLock;
    MarkerState markerState;
    int32_t timeTextInterval = kDefaultIntervalMs;

private:
    // Binding (host_binding.cpp).
    tresult bindToHost(FUnknown* context);
    void registerReceivers();
    void unregisterReceivers();
    void bindMixer(IHostObjectRoot* root, IUpdateHandler* updates);
    void bindTransport(IHostObjectRoot* root, IUpdateHandler* updates);
    void bindRecording(IUpdateHandler* updates);
    // Stores parameter (one reference taken) at index and attaches to it;
    // nothing when the entry is taken already or parameter is null.
    void bindParameter(int32_t index, IHostParameter* parameter, IUpdateHandler* updates);
    // Detaches, releases and clears the entries first..last.
    void unbindParameters(int32_t first, int32_t last, IUpdateHandler* updates);

    // Idle steps (idle_processing.cpp, project_requests.cpp, marker_list.cpp).
    void runIdle();
    int32_t measureElapsed(IIdleManager* idle);
    void attachStep();
    void helloReplyStep();
    void fullReportStep();
    void projectNoticeStep();
    void trackRequestStep();
    void applyTrackRequest(const TrackRequest& request, IHostElement* track, IHostEditContext* context,
                           IEditService* edits);
    void markerRequestStep();
    void markerRebuildStep();
    void markerTextRefreshStep();
    void markerSendStep();
    void markerAckTimeoutStep(int32_t elapsed);
    void currentMarkerStep();
    void timeTextStep();
    void meterResetStep();
    void meterStep(int32_t elapsed);
    void locateRepeatStep(LocateHold& hold, const CommandName& command, int32_t elapsed);
    void watchdogStep(int32_t elapsed);
    // The time format for marker texts: "timeFormat" when bound, else 1.
    int32_t markerTimeFormat() const;

    // Project-request queues (request_queues.cpp). Queue the requests (all
    // or none) and set their pending flag; false when the bound refuses
    // them, or for a marker when the position service is not active.
    bool queueTrackRequests(TrackRequestQueue& requests);
    bool queueMarkerRequest(const MarkerRecord& request);
    // Empty a queue and clear its pending flag.
    void dropTrackRequests();
    void dropMarkerRequests();

    // Change observation (change_observation.cpp, parameter_reports.cpp).
    void unbindMeters(IUpdateHandler* updates);
    void bindMeters(IUpdateHandler* updates);
    void requestTimeText(IHostParameter* displayTime);
    void sendLamp(ControlIndex control, bool on);
    void sendRecordTimeText(int32_t index, IHostParameter* parameter);

    // ---- ConsoleCommandTarget (console_command_target.cpp) -------------------
    bool runCommand(const CommandName& command, bool run) override;
    bool parameterValue(int32_t index, int32_t& value) override;
    void locateMarker(int32_t number) override;
    bool locateTime(const char* text) override;
    bool noteMarkerRequest(const MarkerRecord& request) override;
    void setLocateHold(ControlIndex control, bool held) override;
    void requestMeters(int32_t interval) override;
    void acknowledgeMarkerPage() override;
    void setTimeTextInterval(int32_t interval) override;
    // Runs a host command; false when there is no locator or command
    // service, or once terminated.
    bool runHostCommand(const char* category, const char* command);

    // Console holds (console_holds.cpp). Releases every key the console
    // holds as its release would (repeats stop, winds end), with one trace
    // line when there was one; for the end of a link or a new link.
    void releaseConsoleHolds();
    // Whether the extension may act on the host: initialised, not
    // terminated since.
    bool mayCallHost() const { return bound_; }
    // What a new connection starts with (onConnected).
    void startNewLink();

    FrameSplitter splitter_{kConsoleFrames};
    bool bound_ = false;                // registered with the host or bound to it, perhaps in part
    bool trackRefusalReported_ = false; // since the last accepted request
    bool markerRefusalReported_ = false;
    // Moves on with every project opened or closed, so that a step whose
    // host call closed the project (and opened another, perhaps at the same
    // address) can tell.
    uint32_t projectGeneration_ = 0;
    // Moves on with every terminate, so that a step whose host call
    // terminated the extension stops there.
    uint32_t bindingGeneration_ = 0;
    // Host commands run so far; tells a key hook whether its command ran.
    uint32_t commandsRun_ = 0;
    // The project and edit service of edits that a track or marker step has
    // applied and not yet committed (both borrowed from the step, which
    // holds them); null outside such a step. A terminate from inside one of
    // the step's host calls commits them while the project is still bound,
    // so no applied edit is left open in the host's project.
    struct UncommittedEdits {
        IHostProject* project = nullptr;
        IEditService* edits = nullptr;
    };
    UncommittedEdits uncommitted_;
    friend class UncommittedEditsScope;
    // Commits the edits in uncommitted_, if any, and forgets them.
    void commitUncommittedEdits();
};

} // namespace Quillet
