// ConsoleLink: the console's end of the link to the module.
//
// It connects to the module's TCP port, keeps the link alive with a Hello
// every second (the module drops a console that stays silent for 10 s),
// acknowledges every marker-list page, renews its meter request while meters
// are shown (a request lasts 10 s), answers the module's requests for its
// colour table and track list, and reconnects when the link drops. What the
// module reports is kept in a ConsoleState.
//
// Frames are built and parsed by KXMessageHandler: this class overrides the
// hooks of the messages the module sends and transmit, which writes to the
// socket. Everything runs on the thread that calls pump(); observers see
// every frame in either direction and every connection event.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/console_script.h"
#include "console/console_state.h"
#include "platform/sockets.h"
#include "protocol/frame_splitter.h"
#include "protocol/kx_message_handler.h"

namespace Quillet::Console {

inline constexpr uint16_t kDefaultPort = 49344;

enum class LinkState {
    Stopped,       // not started, or stopped
    Connecting,    // TCP connect under way
    AwaitingReply, // connected; no HelloReply yet
    Linked,        // connected and the module answers hellos
    NoReply,       // connected, but no HelloReply for replyTimeoutMs
    Disconnected,  // the link dropped or could not be made; retrying later
};

// "stopped", "connecting", "waiting for reply", "linked", "no reply",
// "disconnected".
const char* linkStateName(LinkState state);

enum class LinkEventKind {
    FrameSent,     // frame/length: the frame as written to the socket
    FrameReceived, // frame/length: a frame cut from the stream, before its hook runs
    Note,          // text: connecting, connected, dropped and why
};

struct LinkEvent {
    uint64_t timeMs = 0; // the link's clock
    LinkEventKind kind = LinkEventKind::Note;
    const uint8_t* frame = nullptr; // valid during the call only
    uint32_t length = 0;
    std::string text;
};

using LinkObserver = std::function<void(const LinkEvent& event)>;

// What passes the socket, for captures: the connection's local end when it
// comes up, every run of bytes as the socket took or gave it, and how the
// connection ended.
enum class WireEventKind {
    Connected,       // localAddress/localPort: this console's end
    Sent,            // data/length
    Received,        // data/length
    SendingEnded,    // this console ended its sending side (it closes next)
    ClosedByConsole, // this console closed (or dropped) the connection
    ClosedByModule,  // the module closed its side
    Reset,           // reset by the module, or a failed receive
};

struct WireEvent {
    WireEventKind kind = WireEventKind::Sent;
    const uint8_t* data = nullptr; // valid during the call only
    size_t length = 0;
    uint8_t localAddress[4] = {};
    uint16_t localPort = 0;
};

using WireTap = std::function<void(const WireEvent& event)>;

// What the console's user did, as the script step that does the same (for
// recording a session): reported by the action methods below when they
// sent what they were asked to, never for what the link does by itself
// (hellos, acknowledgements, renewals, the release of a tap).
using ActionTap = std::function<void(const ScriptStep& step)>;

struct LinkOptions {
    uint8_t address[4] = {127, 0, 0, 1};
    uint16_t port = kDefaultPort;
    uint32_t helloIntervalMs = 1000;
    uint32_t reconnectDelayMs = 1000;
    uint32_t connectTimeoutMs = 3000;
    uint32_t meterRenewMs = 5000;   // well within the module's 10 s
    uint32_t replyTimeoutMs = 3000; // no HelloReply for this long: NoReply
    bool sendHellos = true;
    bool acknowledgeMarkers = true;
    bool reconnect = true;
    // Milliseconds from a fixed point; empty: the system's monotonic clock.
    std::function<uint64_t()> clock;
};

// A track as this console has named and coloured it.
struct TrackEntry {
    std::string name; // UTF-8
    int32_t colour = 0;
};

class ConsoleLink : public KXMessageHandler {
public:
    explicit ConsoleLink(LinkOptions options = {});
    ~ConsoleLink() override;
    ConsoleLink(const ConsoleLink&) = delete;
    ConsoleLink& operator=(const ConsoleLink&) = delete;

    // Starts connecting now; with options.reconnect the link is made again
    // after every drop or failed attempt.
    void start();
    // Closes the connection and stops reconnecting. A connected link ends
    // its sending side first and waits (at most half a second) for the
    // module to close, so that the last frames it sent are not lost.
    void stop();
    // Closes the connection now, as if it had dropped (reconnects later when
    // options.reconnect is set).
    void dropConnection(const std::string& reason);

    // Waits at most timeoutMs for traffic or the next timer, then handles
    // what came in and what is due (connect attempts, hellos, meter
    // requests, key releases). Never fails; problems show in linkState().
    void pump(uint32_t timeoutMs);
    // Pumps until done() is true (checked before every pump) or timeoutMs
    // have passed on the link's clock; true when done() became true.
    bool pumpUntil(const std::function<bool()>& done, uint32_t timeoutMs);

    // ---- What the console's user does -------------------------------------
    // Each gives false, sending nothing, while not connected or when the
    // message refuses its arguments.
    bool pressKey(ControlIndex control);
    bool releaseKey(ControlIndex control);
    // Press now and release after holdMs.
    bool tapKey(ControlIndex control, uint32_t holdMs = 100);
    bool isHeld(ControlIndex control) const;
    bool locateToMarker(int32_t number);
    // The time as the host writes it (UTF-8, at most 127 bytes once in the
    // host's code page).
    bool locateToTime(const std::string& text);
    // A marker at the host's current position, named (UTF-8, 1..127 bytes).
    bool addMarker(const std::string& name);
    // Names and colours track index (0-based among the host's audio tracks,
    // 0..127): a TrackList of that one entry. The module sets the colour
    // only for colour 0..7; the name is always set, so it is remembered here.
    bool setTrack(int32_t index, const std::string& name, int32_t colour);
    const TrackEntry* track(int32_t index) const;
    // Meters: a MeterRequest for that interval (ms, 1..16383) now and again
    // every meterRenewMs while shown, also after a reconnect.
    bool showMeters(int32_t intervalMs);
    void hideMeters();
    bool metersShown() const { return metersShown_; }
    int32_t meterInterval() const { return meterInterval_; }
    bool resetMeters();
    // Stop or resume the hellos (a silent console lets the module's
    // watchdog drop it) and the marker acknowledgements.
    void setSendHellos(bool on);
    bool sendsHellos() const { return options_.sendHellos; }
    void setAcknowledgeMarkers(bool on);
    bool acknowledgesMarkers() const { return options_.acknowledgeMarkers; }
    // Any bytes, as they are (for testing the module with odd frames).
    bool sendRaw(const std::vector<uint8_t>& bytes);

    // ---- What the console knows --------------------------------------------
    // What the module reported on the connection that is up, or on the
    // last one until the next is made.
    const ConsoleState& state() const { return state_; }
    LinkState linkState() const;
    bool isConnected() const { return connected_; }
    // One line for people, naming the module's address in every state:
    // "linked to 127.0.0.1:49344", "disconnected from 127.0.0.1:49344
    // (closed by the module), retrying", ...
    std::string statusText() const;
    std::string peerText() const; // "127.0.0.1:49344"
    uint64_t connections() const { return connections_; }
    const std::string& lastDropReason() const { return lastDropReason_; }
    uint64_t now() const;
    uint64_t startedAt() const { return createdAt_; }
    const LinkOptions& options() const { return options_; }

    // Observers are called in the order they were added; the number returned
    // takes one away again.
    int addObserver(LinkObserver observer);
    void removeObserver(int id);
    // One tap on the socket's traffic (an empty one removes it).
    void setWireTap(WireTap tap) { wireTap_ = std::move(tap); }
    void setActionTap(ActionTap tap) { actionTap_ = std::move(tap); }

    // ---- Hooks of the messages the module sends ------------------------------
    bool onHelloReply() override;
    bool onChannelCount(const uint8_t* payload, uint32_t length) override;
    bool onTrackListRequest() override;
    bool onColourTableRequest() override;
    bool onLampOff(ControlIndex control) override;
    bool onLampOn(ControlIndex control) override;
    bool onMeterLevels(const uint8_t* payload, uint32_t length) override;
    bool onMarkerList(const uint8_t* payload, uint32_t length) override;
    bool onMarkerListWide(const uint8_t* payload, uint32_t length) override;
    bool onMarkerListStart() override;
    bool onCurrentMarker(const uint8_t* payload, uint32_t length) override;
    bool onNoCurrentMarker() override;
    bool onTimeDisplay(const uint8_t* payload, uint32_t length) override;
    bool onRemainingRecordTime(const uint8_t* payload, uint32_t length) override;
    bool onRecordingTime(const uint8_t* payload, uint32_t length) override;
    bool onRecordingTimeTotal(const uint8_t* payload, uint32_t length) override;
    bool onPeerInfo(const uint8_t* payload, uint32_t length) override;

    // Queues the frame for the socket (copying it) while connected.
    bool transmit(const uint8_t* data, uint32_t length) override;

private:
    struct PendingRelease {
        ControlIndex control;
        uint64_t at;
    };

    void beginConnect();
    void finishConnect();
    void closeSocket();
    void closeGracefully();
    void scheduleReconnect(const std::string& reason);
    void runTimers();
    uint64_t msUntilNextTimer() const;
    void receive();
    void flush();
    // Hands the splitter's frames to handleFrame.
    class SplitTarget;
    void handleFrame(const uint8_t* frame, uint32_t length);
    // The splitter's dropped bytes since this connection was made.
    void noteDroppedBytes();
    void noteCurrentMarkerReport();
    void note(const std::string& text);
    void notify(LinkEventKind kind, const uint8_t* frame, uint32_t length);
    void tap(WireEventKind kind, const uint8_t* data = nullptr, size_t length = 0);
    void reportAction(StepKind kind, const std::function<void(ScriptStep&)>& fill = {});
    bool sendPress(ControlIndex control);
    bool sendRelease(ControlIndex control);
    bool readText(const uint8_t* payload, uint32_t length, std::string* into);
    bool receiveMarkerPage(const uint8_t* payload, uint32_t length, bool wide);

    LinkOptions options_;
    std::vector<std::pair<int, LinkObserver>> observers_;
    int nextObserverId_ = 1;
    WireTap wireTap_;
    ActionTap actionTap_;
    // How the connection that is up will be reported as ended.
    WireEventKind closeKind_ = WireEventKind::ClosedByConsole;
    platform::SocketHandle socket_ = platform::kInvalidSocket;
    bool started_ = false;
    bool connecting_ = false;
    bool connected_ = false;
    uint64_t createdAt_ = 0;
    uint64_t connectDeadline_ = 0;
    uint64_t nextConnectAt_ = 0;
    uint64_t nextHelloAt_ = 0;
    uint64_t nextMeterRequestAt_ = 0;
    uint64_t lastReplyAt_ = 0;
    uint64_t connectedAt_ = 0;
    uint64_t connections_ = 0;
    std::string lastDropReason_;
    std::string dropRequested_; // a send failed: drop at the next safe point
    FrameSplitter splitter_{kModuleFrames};
    uint64_t droppedAtConnect_ = 0;
    std::vector<uint8_t> outgoing_;
    ConsoleState state_;
    bool metersShown_ = false;
    int32_t meterInterval_ = 100;
    std::vector<PendingRelease> releases_;
    std::array<bool, kControlCount> held_{};
    std::map<int32_t, TrackEntry> tracks_;
    // The end of a marker list: the module reports the current marker once
    // the last page is out, but it also reports it at other times. A page
    // with room for any further entry was the last; after a full page the
    // list counts as complete once the current marker was reported and no
    // page followed for kMarkerListSettleMs.
    bool markerPageSeen_ = false;
    bool lastPageHadRoom_ = false;
    bool currentReportedAfterPage_ = false;
    uint64_t lastPageAt_ = 0;
};

} // namespace Quillet::Console
