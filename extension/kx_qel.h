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
#include "extension/link_watchdog.h"
#include "extension/locate_hold.h"
#include "extension/marker_state.h"
#include "extension/meter_state.h"
#include "extension/request_queue.h"
#include "module/interfaces/host_interfaces.h"
#include "protocol/console_command_hooks.h"
#include "protocol/frame_splitter.h"
#include "protocol/parameter_index.h"
#include "protocol/records.h"
#include "service/ivcom_plus_handler.h"

namespace Quillet {

inline constexpr int32_t kColourCount = 127;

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
    static constexpr int32_t kWatchdogMs = LinkWatchdog::kWatchdogMs;
    static constexpr int32_t kMeterRequestMs = MeterState::kMeterRequestMs;
    static constexpr int32_t kMarkerAckTimeoutMs = MarkerState::kMarkerAckTimeoutMs;
    static constexpr int32_t kLocateRepeatDelayMs = LocateHold::kRepeatDelayMs;
    static constexpr int32_t kLocateRepeatMs = LocateHold::kRepeatMs;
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

    // ---- The parts, read-only (for diagnostics and tests) -------------------
    const LinkWatchdog::Fields& watchdog() const { return watchdog_.fields(); }
    const LocateHold::Fields& locatePrevious() const { return locatePrevious_.fields(); }
    const LocateHold::Fields& locateNext() const { return locateNext_.fields(); }
    const MeterState::Fields& meters() const { return meters_.fields(); }
    const MarkerState::Fields& markerState() const { return markerState_.fields(); }
    const RequestQueue<TrackRequest>::Fields& trackRequests() const { return trackRequests_.fields(); }
    const RequestQueue<MarkerRecord>::Fields& markerRequests() const { return markerRequests_.fields(); }

    // The extension's own state, read-only (for diagnostics and tests): each
    // member refers to the field of the same name, so a view stays current.
    struct View {
        const std::array<IHostParameter*, ParameterIndex::kCount>& parameters;
        const bool& reportAllPending;
        const bool& projectNoticePending;
        const bool& attachPending;
        const bool& helloPending;
        const bool& timeTextPending;
        const bool& fastForwardHeld;
        const bool& fastRewindHeld;
        const std::array<uint32_t, kColourCount>& colours;
        IHostServiceLocator* const& locator;
        IHostProject* const& project;
        IHostObject* const& mixer;
        const int32_t& timeTextInterval;
    };
    View view() const {
        return {parameters,      reportAllPending, projectNoticePending,
                attachPending,   helloPending,     timeTextPending,
                fastForwardHeld, fastRewindHeld,   colours,
                locator,         project,          mixer,
                timeTextInterval};
    }

private:
    // ---- State (written only by the operations above) -----------------------
    std::atomic<int32_t> referenceCount{1};
    std::array<IHostParameter*, ParameterIndex::kCount> parameters{};
    bool reportAllPending = false;
    bool projectNoticePending = false;
    bool attachPending = false;
    bool helloPending = false;
    bool timeTextPending = false;
    // A change of the time display came within timeTextInterval of the last
    // report and was held back; an idle call reports it once the interval
    // has passed, so the console's time is never left behind when the
    // transport stops moving right after a change (a locate, a stop).
    bool timeTextHeldBack_ = false;
    // The console started a fast forward or rewind with its key and has not
    // released it yet.
    bool fastForwardHeld = false;
    bool fastRewindHeld = false;
    std::array<uint32_t, kColourCount> colours{};
    IHostServiceLocator* locator = nullptr; // one reference, until destruction
    IHostProject* project = nullptr;        // borrowed
    IHostObject* mixer = nullptr;           // borrowed
    int32_t timeTextInterval = kDefaultIntervalMs;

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
    // The project's markers (borrowed from it) and the edit context of
    // their container, null when it has none; project is open.
    void collectProjectMarkers(std::vector<IHostElement*>& found, IHostEditContext*& context);
    // Adds an entry for each of found that is a marker, in order; stops when
    // the project changes from startedWith during a host call.
    void addMarkerEntries(const std::vector<IHostElement*>& found, IHostEditContext* context, uint32_t startedWith);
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
    // or none) and set their pending flag; false when no project is open or
    // the queue's bound refuses them, or for a marker when the position
    // service is not active.
    bool queueTrackRequests(TrackRequestQueue& requests);
    bool queueMarkerRequest(const MarkerRecord& request);

    // Change observation (change_observation.cpp, parameter_reports.cpp).
    // A change notification for parameter: reported when it is bound, its
    // entry emptied when it goes away; nothing for a parameter not bound.
    void boundParameterChanged(IHostParameter* parameter, int32_t message);
    // A change notification for the mixer: the channel meters are unbound,
    // and bound again unless the mixer goes away.
    void mixerChanged(int32_t message);
    void unbindMeters(IUpdateHandler* updates);
    void bindMeters(IUpdateHandler* updates);
    void requestTimeText(IHostParameter* displayTime);
    // Whether a held-back time display change is due at now (the host's
    // idle time): timeTextInterval has passed since the last report, or the
    // clock went back.
    // The report of a held-back change is no request of its own: the time
    // of the last request stays, so the next change is judged as before.
    bool heldBackTimeTextDue(int64_t now) const;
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
    bool bound_ = false; // registered with the host or bound to it, perhaps in part
    // The parts; KX_Qel wires them to the host and the link.
    LinkWatchdog watchdog_;
    LocateHold locatePrevious_; // the locate-to-previous-marker key
    LocateHold locateNext_;     // the locate-to-next-marker key
    MeterState meters_;
    MarkerState markerState_;
    RequestQueue<TrackRequest> trackRequests_{"track", kMaxTrackRequests};
    RequestQueue<MarkerRecord> markerRequests_{"marker", kMaxMarkerRequests};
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
    // holds them); null when every edit is committed. A terminate from
    // inside one of the step's host calls commits them while the project is
    // still bound, so no applied edit is left open in the host's project; a
    // project closed or replaced takes them with it.
    struct UncommittedEdits {
        IHostProject* project = nullptr;
        IEditService* edits = nullptr;
    };
    UncommittedEdits uncommitted_;
    // Each edit call of a step is noted before it (a terminate inside it
    // commits it) and after it (an idle call nested in it may have
    // committed before the edit took place): the edits of open through
    // edits are uncommitted, unless the project has changed since
    // startedWith.
    void noteEdit(IHostProject* open, IEditService* edits, uint32_t startedWith);
    // The end of a step that began at project generation startedWith:
    // commits what is uncommitted, unless the project has changed since.
    void commitStepEdits(uint32_t startedWith);
    // Commits the edits in uncommitted_, if any, and forgets them.
    void commitUncommittedEdits();
};

} // namespace Quillet
