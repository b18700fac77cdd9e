// ConsoleLink: connecting and reconnecting, the keep-alive, the frames the
// console sends and the state it keeps from the frames the module sends.
#include "console/console_link.h"

#include <algorithm>

#include "console/text_utf8.h"
#include "platform/threads.h"
#include "protocol/byte_span.h"
#include "protocol/frame_format.h"
#include "protocol/list_readers.h"
#include "protocol/message_catalogue.h"
#include "protocol/value_encoding.h"

namespace Quillet::Console {

// Keeps the console's side of one TCP connection, driven by repeated calls of pump(), which runs
// the timers, waits on the socket, receives and sends. Received bytes pass through the splitter to
// handleFrame, and the message hooks then update state_. Outgoing frames go through transmit()
// into outgoing_, which flush() empties as far as the socket allows. A lost connection goes
// through closeSocket() and then scheduleReconnect(), and a later timer run connects again. A
// failed send in flush() is just noted in dropRequested_, because a frame may be in the middle of
// being handled.
class ConsoleLink::SplitTarget final : public FrameSplitter::Sink {
public:
    explicit SplitTarget(ConsoleLink& link) : link_(link) {}
    void onFrame(std::span<const uint8_t> frame) override {
        link_.handleFrame(frame.data(), static_cast<uint32_t>(frame.size()));
    }

private:
    ConsoleLink& link_;
};

namespace {

using namespace Quillet::platform;

// The console's own colour palette, sent when the module asks for it: the
// eight colours a track request can pick, as 0xRRGGBB.
constexpr uint32_t kPalette[8] = {
    0x0000F8, 0xE87000, 0xC8B800, 0x601888, 0x0098F8, 0xF83098, 0xE00000, 0x20A870,
};

constexpr uint32_t kReadChunk = 8192;
// How long a closing console waits for the module to close its side.
constexpr uint64_t kGracefulCloseMs = 500;

// The longest entry of a wide marker list: number, position text (count and
// 127 bytes), w and at most 127 unit bytes.
constexpr uint32_t kLongestMarkerEntry = 2 + 1 + 127 + 1 + 127;
// When the last page was nearly full, another may follow. The list then counts as complete once a
// current-marker report has come and this much time has passed since that page.
constexpr uint64_t kMarkerListSettleMs = 1000;

// A text for the wire: the host's code page, at most 127 bytes.
std::string wireText(const std::string& utf8) {
    std::string text = codePage1252FromUtf8(utf8);
    // The cut comes after the conversion because the limit counts bytes on the wire. The code page
    // has one byte per character, so no character is split.
    if (text.size() > static_cast<size_t>(kMaxTextLength))
        text.resize(static_cast<size_t>(kMaxTextLength));
    return text;
}

} // namespace

const char* linkStateName(LinkState state) {
    // clang-format off
    switch (state) {
    case LinkState::Stopped: return "stopped";
    case LinkState::Connecting: return "connecting";
    case LinkState::AwaitingReply: return "waiting for reply";
    case LinkState::Linked: return "linked";
    case LinkState::NoReply: return "no reply";
    case LinkState::Disconnected: return "disconnected";
    }
    // clang-format on
    return "?";
}

ConsoleLink::ConsoleLink(LinkOptions options) : options_(std::move(options)) {
    socketsStartup();
    createdAt_ = now();
}

ConsoleLink::~ConsoleLink() {
    // The wire tap can still be called from here, so whatever it refers to must outlive the link.
    // A connection still being set up has nothing to finish and is simply closed.
    if (connected_)
        closeGracefully();
    closeSocket();
    socketsCleanup();
}

// A clock given in the options drives the timers and the event times. closeGracefully() uses
// monotonicMs() directly, so its limit runs in real time whatever that clock does.
uint64_t ConsoleLink::now() const { return options_.clock ? options_.clock() : monotonicMs(); }

std::string ConsoleLink::peerText() const {
    return std::to_string(options_.address[0]) + '.' + std::to_string(options_.address[1]) + '.' +
           std::to_string(options_.address[2]) + '.' + std::to_string(options_.address[3]) + ':' +
           std::to_string(options_.port);
}

void ConsoleLink::note(const std::string& text) {
    LinkEvent event;
    event.timeMs = now();
    event.kind = LinkEventKind::Note;
    event.text = text;
    for (const auto& entry : observers_)
        entry.second(event);
}

int ConsoleLink::addObserver(LinkObserver observer) {
    // The observer gets the current number and the counter then moves on, so numbers are not
    // reused and removing an old one has no effect.
    observers_.emplace_back(nextObserverId_, std::move(observer));
    return nextObserverId_++;
}

void ConsoleLink::removeObserver(int id) {
    for (auto it = observers_.begin(); it != observers_.end(); ++it) {
        if (it->first == id) {
            observers_.erase(it);
            return;
        }
    }
}

void ConsoleLink::notify(LinkEventKind kind, const uint8_t* frame, uint32_t length) {
    LinkEvent event;
    event.timeMs = now();
    event.kind = kind;
    // The event points at the caller's bytes, so an observer that wants to keep a frame has to
    // copy it.
    event.frame = frame;
    event.length = length;
    // The loop walks the list itself, so an observer must not add or remove observers while it is
    // being called.
    for (const auto& entry : observers_)
        entry.second(event);
}

void ConsoleLink::tap(WireEventKind kind, const uint8_t* data, size_t length) {
    if (!wireTap_)
        return;
    WireEvent event;
    event.kind = kind;
    event.data = data;
    event.length = length;
    if (kind == WireEventKind::Connected) {
        SocketPeer local;
        // If the address cannot be read, the event still goes out with its address fields as they
        // were initialised.
        if (sockLocalAddress(socket_, &local) == 0 && local.family == 4) {
            for (int i = 0; i < 4; ++i)
                event.localAddress[i] = local.address[i];
            event.localPort = local.port;
        }
    }
    wireTap_(event);
}

// ---- Connection ---------------------------------------------------------------

void ConsoleLink::start() {
    started_ = true;
    // Starting again while connected or connecting changes nothing. Otherwise the attempt begins
    // at once, without waiting for nextConnectAt_.
    if (!connected_ && !connecting_)
        beginConnect();
}

void ConsoleLink::stop() {
    // Cleared first, so that no timer run reconnects and linkState() reports Stopped afterwards.
    started_ = false;
    if (connected_ || connecting_) {
        if (connected_)
            closeGracefully();
        closeSocket();
        note("closed by this console");
    }
    releases_.clear();
}

void ConsoleLink::closeGracefully() {
    // Closing with the module's frames still unread would reset the
    // connection, and the module could lose the console's last frames.
    // So: send what is queued, end the sending side, and read (and drop)
    // until the module closes its side or the time is up.
    const uint64_t deadline = monotonicMs() + kGracefulCloseMs;
    uint8_t buffer[kReadChunk];
    while (!outgoing_.empty() && monotonicMs() < deadline) {
        const int32_t n = sockSend(socket_, outgoing_);
        if (n > 0) {
            tap(WireEventKind::Sent, outgoing_.data(), static_cast<size_t>(n));
            // The socket may take just a part: of 100 queued bytes with 60 taken, the other 40
            // stay for the next round.
            outgoing_.erase(outgoing_.begin(), outgoing_.begin() + n);
        } else if (sockLastError() == kWSAEWOULDBLOCK)
            sleepMs(1);
        else
            break;
    }
    sockShutdownSend(socket_);
    tap(WireEventKind::SendingEnded);
    // Until the module closes too; a module that does not is left behind.
    closeKind_ = WireEventKind::Reset;
    while (monotonicMs() < deadline) {
        SocketPollEntry entry;
        entry.socket = socket_;
        entry.wantRead = true;
        // The wait is in microseconds, here 10 ms, so the deadline is checked often even when the
        // module stays silent.
        if (sockPoll({&entry, 1}, 10000) < 0)
            break;
        if (!entry.readable)
            continue;
        const int32_t n = sockRecv(socket_, buffer);
        if (n > 0)
            tap(WireEventKind::Received, buffer, static_cast<size_t>(n));
        // Reading 0 bytes means that the module has closed its side as well. Without that, by
        // error or time-out, the kind stays Reset when closeSocket() reports it.
        if (n == 0)
            closeKind_ = WireEventKind::ClosedByConsole;
        if (n == 0 || (n < 0 && sockLastError() != kWSAEWOULDBLOCK))
            break;
    }
}

void ConsoleLink::dropConnection(const std::string& reason) {
    if (!connected_ && !connecting_)
        return;
    closeSocket();
    scheduleReconnect(reason);
}

void ConsoleLink::closeSocket() {
    // Must come before connected_ is cleared, so that a connection reported as opened is also
    // reported as closed, with the reason kind the caller has set.
    if (connected_)
        tap(closeKind_);
    if (socket_ != kInvalidSocket) {
        sockClose(socket_);
        socket_ = kInvalidSocket;
    }
    connected_ = false;
    connecting_ = false;
    // Nothing waiting here passes to the next connection: unsent bytes, a half-received frame,
    // held keys and the timed releases of taps all end with this one.
    outgoing_.clear();
    splitter_.reset();
    held_.fill(false);
    releases_.clear();
    // Clears the reason too, so a caller that still needs it has to copy it beforehand.
    dropRequested_.clear();
    noteDroppedBytes();
}

void ConsoleLink::scheduleReconnect(const std::string& reason) {
    lastDropReason_ = reason;
    // Set even when reconnecting is off; runTimers() decides whether to use it. A drop at 5000
    // with a delay of 2000 makes the next attempt due at 7000.
    nextConnectAt_ = now() + options_.reconnectDelayMs;
    if (started_ && options_.reconnect)
        note("disconnected (" + reason + "), retrying in " + std::to_string(options_.reconnectDelayMs) + " ms");
    else
        note("disconnected (" + reason + ")");
}

void ConsoleLink::beginConnect() {
    // Brings the link to a known empty state, whatever the previous attempt left behind.
    closeSocket();
    note("connecting to " + peerText());
    socket_ = sockCreateStreamV4();
    if (socket_ == kInvalidSocket) {
        scheduleReconnect("no socket, error " + std::to_string(sockLastError()));
        return;
    }
    // Must precede the connect, which then returns at once instead of blocking. The outcome is
    // picked up by pump() as a writable or exceptional socket.
    sockSetNonBlocking(socket_, true);
    sockSetNoDelay(socket_, true);
    connecting_ = true;
    connectDeadline_ = now() + options_.connectTimeoutMs;
    if (sockConnectV4(socket_, options_.address, options_.port) == 0) {
        finishConnect();
        return;
    }
    const int32_t error = sockLastError();
    // These two errors mean that the attempt is under way, and connectDeadline_ limits it from
    // here on. Any other error ends it now.
    if (error != kWSAEWOULDBLOCK && error != kWSAEINPROGRESS) {
        closeSocket();
        scheduleReconnect(error == kWSAECONNREFUSED ? "connection refused"
                                                    : "connect failed, error " + std::to_string(error));
    }
}

void ConsoleLink::finishConnect() {
    connecting_ = false;
    connected_ = true;
    ++connections_;
    connectedAt_ = now();
    // The kind reported if the link is closed from this side. receive() and closeGracefully()
    // replace it when the connection ends in another way.
    closeKind_ = WireEventKind::ClosedByConsole;
    // Comes before the hello and the meter request below, so the tap sees the connection before
    // its first bytes.
    tap(WireEventKind::Connected);
    lastReplyAt_ = 0;
    // Markers, lamps, levels and counters start afresh, so nothing reported over an earlier
    // connection is shown as current.
    state_ = ConsoleState{};
    // The splitter's count runs on across connections, so its value now is the zero point: 12 here
    // and 15 later give 3 dropped bytes for this connection.
    droppedAtConnect_ = splitter_.droppedBytes();
    markerPageSeen_ = false;
    lastPageHadRoom_ = false;
    currentReportedAfterPage_ = false;
    note("connected to " + peerText());
    if (options_.sendHellos) {
        sendHello();
        nextHelloAt_ = now() + options_.helloIntervalMs;
    }
    // metersShown_ and the interval outlast a connection, so meters switched on before a drop, or
    // while there was no link, are asked for again here.
    if (metersShown_) {
        sendMeterRequest(meterInterval_);
        nextMeterRequestAt_ = now() + options_.meterRenewMs;
    }
}

LinkState ConsoleLink::linkState() const {
    if (connecting_)
        return LinkState::Connecting;
    if (!connected_)
        return started_ ? LinkState::Disconnected : LinkState::Stopped;
    const uint64_t t = now();
    // The reply count is tested as well because a clock from the options may start at 0, which
    // would make a real reply at that time look like none. With a time-out of 3000, a connection
    // made at 1000 without a reply becomes NoReply at 4000.
    if (lastReplyAt_ == 0 && state_.helloReplies == 0)
        return t - connectedAt_ >= options_.replyTimeoutMs ? LinkState::NoReply : LinkState::AwaitingReply;
    // Hello replies alone renew lastReplyAt_, so a module that sends other frames but no replies
    // still turns to NoReply.
    return t - lastReplyAt_ >= options_.replyTimeoutMs ? LinkState::NoReply : LinkState::Linked;
}

std::string ConsoleLink::statusText() const {
    const LinkState s = linkState();
    // clang-format off
    switch (s) {
    case LinkState::Stopped: return "stopped, not connected to " + peerText();
    case LinkState::Connecting: return "connecting to " + peerText();
    case LinkState::AwaitingReply: return "connected to " + peerText() + ", waiting for the module's reply";
    case LinkState::Linked: return "linked to " + peerText();
    case LinkState::NoReply: return "connected to " + peerText() + ", but the module does not reply";
    case LinkState::Disconnected:
        return "disconnected from " + peerText() + " (" + lastDropReason_ + ")" + (options_.reconnect ? ", retrying" : "");
    }
    // clang-format on
    return "?";
}

// ---- Pumping --------------------------------------------------------------------

uint64_t ConsoleLink::msUntilNextTimer() const {
    const uint64_t t = now();
    uint64_t next = UINT64_MAX;
    // A time already past counts as 0 instead of wrapping round to a huge unsigned value: at 100,
    // a timer due at 90 gives 0 and one due at 130 gives 30.
    auto consider = [&](uint64_t at) { next = std::min(next, at > t ? at - t : 0); };
    if (connecting_)
        consider(connectDeadline_);
    if (!connected_ && !connecting_ && started_ && options_.reconnect)
        consider(nextConnectAt_);
    if (connected_ && options_.sendHellos)
        consider(nextHelloAt_);
    if (connected_ && metersShown_)
        consider(nextMeterRequestAt_);
    for (const PendingRelease& r : releases_)
        consider(r.at);
    if (currentReportedAfterPage_ && !state_.markerListComplete)
        consider(lastPageAt_ + kMarkerListSettleMs);
    // Without a timer this is UINT64_MAX, which pump() cuts down to its own time-out. A timer
    // added to runTimers() needs its condition here too, or pump() may sleep past it.
    return next;
}

void ConsoleLink::runTimers() {
    const uint64_t t = now();
    if (!dropRequested_.empty()) {
        // Copied because closeSocket() clears dropRequested_.
        const std::string reason = dropRequested_;
        closeSocket();
        scheduleReconnect(reason);
    }
    if (connecting_ && t >= connectDeadline_) {
        closeSocket();
        scheduleReconnect("connect timed out");
    }
    if (!connected_ && !connecting_ && started_ && options_.reconnect && t >= nextConnectAt_)
        beginConnect();
    // What follows sends frames or belongs to a live connection. A send that fails there leaves
    // connected_ set, and the next timer run carries out the drop.
    if (!connected_)
        return;
    if (currentReportedAfterPage_ && !state_.markerListComplete && t >= lastPageAt_ + kMarkerListSettleMs)
        state_.markerListComplete = true;
    // The next hello counts from the planned time, which keeps the rhythm. Due at 1000 with an
    // interval of 500 and run at 1008, the next is due at 1500; run at 5000, it is due at 5001.
    if (options_.sendHellos && t >= nextHelloAt_) {
        sendHello();
        // After a long stall send one hello, not a burst.
        nextHelloAt_ = std::max(nextHelloAt_ + options_.helloIntervalMs, t + 1);
    }
    if (metersShown_ && t >= nextMeterRequestAt_) {
        sendMeterRequest(meterInterval_);
        // Counts from now rather than from the planned time, so a late request just shifts the
        // following ones.
        nextMeterRequestAt_ = t + options_.meterRenewMs;
    }
    for (size_t i = 0; i < releases_.size();) {
        if (releases_[i].at <= t) {
            const ControlIndex control = releases_[i].control;
            // Removed before sending, so the release is tried once even if the send is refused.
            // The index stays put because the next entry has moved into this place.
            releases_.erase(releases_.begin() + static_cast<std::ptrdiff_t>(i));
            sendRelease(control);
        } else {
            ++i;
        }
    }
}

void ConsoleLink::pump(uint32_t timeoutMs) {
    // Due work is done first, so the wait worked out below covers just what is still ahead.
    runTimers();
    const uint64_t wait = std::min<uint64_t>(timeoutMs, msUntilNextTimer());
    // There is nothing to poll between connections, so the time is slept away. The second timer
    // run can then start an attempt that came due meanwhile.
    if (socket_ == kInvalidSocket) {
        if (wait > 0)
            sleepMs(static_cast<uint32_t>(wait));
        runTimers();
        return;
    }
    SocketPollEntry entry;
    entry.socket = socket_;
    entry.wantRead = connected_;
    // A connect attempt that succeeds makes the socket writable. Once connected, writability is
    // asked for only while bytes are queued, since an idle socket is nearly always writable and
    // the poll would return at once, over and over.
    entry.wantWrite = connecting_ || !outgoing_.empty();
    entry.wantExcept = connecting_;
    // Milliseconds become the microseconds that the poll takes: 20 gives 20000.
    const int32_t ready = sockPoll({&entry, 1}, static_cast<uint32_t>(wait) * 1000u);
    if (ready == kSocketError) {
        dropConnection("wait failed, error " + std::to_string(sockLastError()));
        return;
    }
    if (connecting_) {
        // Tested before writability, so an attempt marked as failed is not taken for a connection.
        if (entry.exceptional) {
            closeSocket();
            scheduleReconnect("connection refused");
        } else if (entry.writable) {
            finishConnect();
        }
    } else if (connected_) {
        if (entry.readable)
            receive();
        // Checked again because receive() may just have closed the connection.
        if (connected_ && entry.writable)
            flush();
    }
    runTimers();
}

bool ConsoleLink::pumpUntil(const std::function<bool()>& done, uint32_t timeoutMs) {
    const uint64_t deadline = now() + timeoutMs;
    for (;;) {
        // Tested before the time, so even a time-out of 0 gives the condition one chance.
        if (done())
            return true;
        const uint64_t t = now();
        if (t >= deadline)
            return false;
        // Slices of at most 20 ms let a condition that changes without network traffic be noticed
        // soon. The deadline follows now(), so a clock from the options has to advance for the
        // wait to run out.
        pump(static_cast<uint32_t>(std::min<uint64_t>(deadline - t, 20)));
    }
}

void ConsoleLink::receive() {
    uint8_t buffer[kReadChunk];
    // Reads until the socket has no more. Both conditions are looked at again each round because
    // handling a frame can close the link or fail to send an answer.
    while (connected_ && dropRequested_.empty()) {
        const int32_t n = sockRecv(socket_, buffer);
        if (n > 0) {
            tap(WireEventKind::Received, buffer, static_cast<size_t>(n));
            SplitTarget target(*this);
            splitter_.feed(buffer, static_cast<uint32_t>(n), target);
            noteDroppedBytes();
            continue;
        }
        if (n == 0) {
            // Set before closeSocket(), which reports this kind to the tap.
            closeKind_ = WireEventKind::ClosedByModule;
            closeSocket();
            scheduleReconnect("closed by the module");
            return;
        }
        const int32_t error = sockLastError();
        if (error == kWSAEWOULDBLOCK)
            return;
        closeKind_ = WireEventKind::Reset;
        closeSocket();
        scheduleReconnect(error == kWSAECONNRESET ? "reset by the module"
                                                  : "receive failed, error " + std::to_string(error));
        return;
    }
}

void ConsoleLink::noteDroppedBytes() { state_.bytesDropped = splitter_.droppedBytes() - droppedAtConnect_; }

void ConsoleLink::handleFrame(const uint8_t* frame, uint32_t length) {
    // One read can hold several frames. If handling one of them closes the link, the rest are
    // ignored.
    if (!connected_)
        return;
    ++state_.framesReceived;
    // Observers get the frame before the hooks run, so state_ does not yet reflect it. Refused
    // frames are reported as well and count in both counters.
    notify(LinkEventKind::FrameReceived, frame, length);
    if (!handleMessage(frame, length))
        ++state_.framesRefused;
}

bool ConsoleLink::transmit(const uint8_t* data, uint32_t length) {
    // Once a drop is pending, new frames are refused rather than queued on a connection about to
    // be closed.
    if (!connected_ || data == nullptr || length == 0 || !dropRequested_.empty())
        return false;
    outgoing_.insert(outgoing_.end(), data, data + length);
    ++state_.framesSent;
    // Announced before the flush, so observers see the frame before the wire tap sees its bytes.
    notify(LinkEventKind::FrameSent, data, length);
    flush();
    // True means accepted for sending, not delivered. If the flush failed, that shows in
    // dropRequested_ and the frame is lost with the connection.
    return true;
}

void ConsoleLink::flush() {
    while (!outgoing_.empty() && socket_ != kInvalidSocket) {
        const int32_t n = sockSend(socket_, outgoing_);
        if (n > 0) {
            tap(WireEventKind::Sent, outgoing_.data(), static_cast<size_t>(n));
            outgoing_.erase(outgoing_.begin(), outgoing_.begin() + n);
            continue;
        }
        const int32_t error = sockLastError();
        // The remaining bytes stay queued, and pump() asks for writability as long as there are
        // some.
        if (n < 0 && error == kWSAEWOULDBLOCK)
            return;
        // Closing here could pull the socket from under a frame being
        // handled; the drop happens at the next timer run.
        dropRequested_ = "send failed, error " + std::to_string(error);
        outgoing_.clear();
        return;
    }
}

// ---- Actions ------------------------------------------------------------------------

void ConsoleLink::reportAction(StepKind kind, const std::function<void(ScriptStep&)>& fill) {
    if (!actionTap_)
        return;
    ScriptStep step;
    step.kind = kind;
    if (fill)
        fill(step);
    actionTap_(step);
}

bool ConsoleLink::sendPress(ControlIndex control) {
    // Sends and records the key without reporting an action. tapKey() relies on this to be
    // reported as one Tap, and runTimers() likewise uses sendRelease() so that the timed release
    // adds no step of its own.
    if (!isValidControl(control) || !sendKeyPress(control))
        return false;
    held_[static_cast<size_t>(control)] = true;
    return true;
}

bool ConsoleLink::sendRelease(ControlIndex control) {
    if (!isValidControl(control) || !sendKeyRelease(control))
        return false;
    held_[static_cast<size_t>(control)] = false;
    return true;
}

bool ConsoleLink::pressKey(ControlIndex control) {
    if (!sendPress(control))
        return false;
    reportAction(StepKind::Press, [&](ScriptStep& s) { s.control = control; });
    return true;
}

bool ConsoleLink::releaseKey(ControlIndex control) {
    if (!sendRelease(control))
        return false;
    reportAction(StepKind::Release, [&](ScriptStep& s) { s.control = control; });
    return true;
}

bool ConsoleLink::tapKey(ControlIndex control, uint32_t holdMs) {
    if (!sendPress(control))
        return false;
    // The release goes out in the first timer run at or after this time, so it depends on pump()
    // being called: pressed at 1000 with 80 ms, it is due at 1080. If the connection closes
    // earlier, it is discarded.
    releases_.push_back(PendingRelease{control, now() + holdMs});
    reportAction(StepKind::Tap, [&](ScriptStep& s) {
        s.control = control;
        s.number = static_cast<int32_t>(holdMs);
    });
    return true;
}

bool ConsoleLink::isHeld(ControlIndex control) const {
    return isValidControl(control) && held_[static_cast<size_t>(control)];
}

bool ConsoleLink::locateToMarker(int32_t number) {
    if (!sendLocateMarker(number))
        return false;
    // The step holds the number shifted by kMarkerNumberBase, whereas the frame was built from the
    // number as passed.
    reportAction(StepKind::LocateMarker, [&](ScriptStep& s) { s.number = number + kMarkerNumberBase; });
    return true;
}

bool ConsoleLink::locateToTime(const std::string& text) {
    const std::string wire = wireText(text);
    if (!sendLocateTime(wire.data(), static_cast<int32_t>(wire.size())))
        return false;
    // The step keeps the caller's UTF-8 text, not the converted and perhaps shortened bytes that
    // were sent.
    reportAction(StepKind::LocateTime, [&](ScriptStep& s) { s.text = text; });
    return true;
}

bool ConsoleLink::addMarker(const std::string& name) {
    const std::string wire = wireText(name);
    if (!sendAddMarker(wire.data(), static_cast<int32_t>(wire.size())))
        return false;
    reportAction(StepKind::AddMarker, [&](ScriptStep& s) { s.text = name; });
    return true;
}

bool ConsoleLink::setTrack(int32_t index, const std::string& name, int32_t colour) {
    if (index < 0 || index > kMaxSevenBit || colour < 0 || colour > kMaxSevenBit || !connected_)
        return false;
    const std::string wire = wireText(name);
    TrackRequest request;
    request.trackIndex = index;
    request.colourIndex = colour;
    // Relies on wireText() having cut the name to kMaxTextLength.
    std::copy(wire.begin(), wire.end(), request.name);
    request.nameLength = static_cast<int32_t>(wire.size());
    TrackRequestQueue queue{request};
    // sendTrackList() takes what it has sent off the queue, so a request still in it counts as not
    // sent.
    if (!sendTrackList(&queue) || !queue.empty())
        return false;
    // Remembered after the send succeeded, so that onTrackListRequest() can repeat it, also over a
    // later connection. A new setting for the same index replaces the old one.
    tracks_[index] = TrackEntry{name, colour};
    reportAction(StepKind::Track, [&](ScriptStep& s) {
        s.number = index + 1;
        s.text = name;
        s.number2 = colour;
    });
    return true;
}

const TrackEntry* ConsoleLink::track(int32_t index) const {
    const auto it = tracks_.find(index);
    return it == tracks_.end() ? nullptr : &it->second;
}

bool ConsoleLink::showMeters(int32_t intervalMs) {
    if (!fitsNumber(intervalMs) || intervalMs < 1)
        return false;
    // Set before sending, so that a call without a connection returns false but finishConnect()
    // still makes the request later.
    metersShown_ = true;
    meterInterval_ = intervalMs;
    nextMeterRequestAt_ = now() + options_.meterRenewMs;
    if (!sendMeterRequest(intervalMs))
        return false;
    reportAction(StepKind::MetersOn, [&](ScriptStep& s) { s.number = intervalMs; });
    return true;
}

void ConsoleLink::hideMeters() {
    // The module's request runs out by itself.
    metersShown_ = false;
    reportAction(StepKind::MetersOff);
}

bool ConsoleLink::resetMeters() {
    if (!sendMeterReset())
        return false;
    reportAction(StepKind::MeterReset);
    return true;
}

void ConsoleLink::setSendHellos(bool on) {
    // Switching on makes a hello due at once. When hellos were already on, the running schedule is
    // kept.
    if (on && !options_.sendHellos)
        nextHelloAt_ = now();
    options_.sendHellos = on;
    reportAction(StepKind::Hellos, [&](ScriptStep& s) { s.flag = on; });
}

void ConsoleLink::setAcknowledgeMarkers(bool on) {
    options_.acknowledgeMarkers = on;
    reportAction(StepKind::Acks, [&](ScriptStep& s) { s.flag = on; });
}

bool ConsoleLink::sendRaw(const std::vector<uint8_t>& bytes) {
    // The bytes go out as given, without a check that they form a frame, yet transmit() counts and
    // announces them as one frame.
    if (bytes.empty() || !transmit(bytes.data(), static_cast<uint32_t>(bytes.size())))
        return false;
    reportAction(StepKind::Send, [&](ScriptStep& s) { s.bytes = bytes; });
    return true;
}

// ---- Hooks ----------------------------------------------------------------------------

bool ConsoleLink::onHelloReply() {
    ++state_.helloReplies;
    lastReplyAt_ = now();
    return true;
}

bool ConsoleLink::onChannelCount(const uint8_t* payload, uint32_t length) {
    // The base class judges the payload first, and a refusal leaves the state as it was.
    if (!KXMessageHandler::onChannelCount(payload, length))
        return false;
    state_.channelCount = payload[0];
    return true;
}

bool ConsoleLink::onTrackListRequest() {
    // The names and colours set from this console, as a console keeps its
    // channel names.
    TrackRequestQueue queue;
    for (const auto& [index, entry] : tracks_) {
        TrackRequest request;
        request.trackIndex = index;
        request.colourIndex = entry.colour;
        const std::string wire = wireText(entry.name);
        std::copy(wire.begin(), wire.end(), request.name);
        request.nameLength = static_cast<int32_t>(wire.size());
        queue.push_back(request);
    }
    // Called once even when no track was set, so the request is passed on with an empty queue.
    // After that it repeats until the queue is empty, which needs each successful call to remove
    // at least one entry.
    bool sent = sendTrackList(&queue);
    while (sent && !queue.empty())
        sent = sendTrackList(&queue);
    return sent;
}

bool ConsoleLink::onColourTableRequest() {
    ColourEntryQueue list;
    for (int32_t i = 0; i < 8; ++i) {
        // Split into red, green and blue from the top byte down: 0xE87000 gives 232, 112 and 0.
        const uint32_t rgb = kPalette[i];
        list.push_back(ColourEntry{i, static_cast<int32_t>((rgb >> 16) & 0xFF), static_cast<int32_t>((rgb >> 8) & 0xFF),
                                   static_cast<int32_t>(rgb & 0xFF)});
    }
    return sendColourTable(&list);
}

bool ConsoleLink::onLampOff(ControlIndex control) {
    if (!isValidControl(control))
        return false;
    state_.lamps[static_cast<size_t>(control)] = false;
    // Tells a lamp reported as off from one the module has not mentioned yet.
    state_.lampKnown[static_cast<size_t>(control)] = true;
    return true;
}

bool ConsoleLink::onLampOn(ControlIndex control) {
    if (!isValidControl(control))
        return false;
    state_.lamps[static_cast<size_t>(control)] = true;
    state_.lampKnown[static_cast<size_t>(control)] = true;
    return true;
}

bool ConsoleLink::onMeterLevels(const uint8_t* payload, uint32_t length) {
    // n, n levels, n second levels, m, m stereo levels, m second ones.
    if (payload == nullptr || length < 2)
        return false;
    const uint32_t n = payload[0];
    // Makes sure that the m byte behind both channel lists exists before it is read.
    if (length < 2 + 2 * n)
        return false;
    const uint32_t m = payload[1 + 2 * n];
    // The length must fit exactly: n = 2 and m = 1 need 2 + 4 + 2 = 8 bytes, with m at index 5 and
    // the stereo levels at 6 and 7.
    if (length != 2 + 2 * n + 2 * m)
        return false;
    // Extra channels are left out, but the offsets below still use n and m as sent, since the
    // second levels start after the full first list.
    const uint32_t channels = std::min<uint32_t>(n, kMeterChannels);
    for (uint32_t i = 0; i < channels; ++i) {
        state_.levels[i] = payload[1 + i] & 0x7F;
        state_.secondLevels[i] = payload[1 + n + i] & 0x7F;
    }
    const uint8_t* stereo = payload + 2 + 2 * n;
    for (uint32_t i = 0; i < std::min<uint32_t>(m, kStereoSides); ++i) {
        state_.stereoLevels[i] = stereo[i] & 0x7F;
        state_.stereoSecondLevels[i] = stereo[m + i] & 0x7F;
    }
    state_.meterChannelsReported = static_cast<int32_t>(n);
    ++state_.meterFrames;
    return true;
}

bool ConsoleLink::receiveMarkerPage(const uint8_t* payload, uint32_t length, bool wide) {
    MarkerRecordQueue records;
    const bool ok =
        wide ? MarkerListWideReader(payload, length, &records) : MarkerListReader(payload, length, &records);
    markerPageSeen_ = true;
    // An entry takes at most 2 + 1 + 127 + 1 + 127 = 258 bytes. A page with more than that free
    // could have held another one, so it is taken for the last page.
    lastPageHadRoom_ = ok && length + kLongestMarkerEntry < kPayloadCapacity;
    // A current-marker report counts as the end of the list only if it comes after the latest
    // page.
    currentReportedAfterPage_ = false;
    lastPageAt_ = now();
    // A further page reopens a list that had already been taken as complete.
    state_.markerListComplete = false;
    // An unreadable page adds no markers and does not count in markerPages, and it cannot be taken
    // for the last page either.
    if (ok) {
        for (const MarkerRecord& r : records) {
            ConsoleMarker marker;
            marker.number = r.number;
            marker.positionText = utf8FromCodePage1252(r.positionText, r.positionTextLength);
            marker.name =
                wide ? utf8FromBigEndianUnits(r.name, r.nameLength) : utf8FromCodePage1252(r.name, r.nameLength);
            state_.markers.push_back(std::move(marker));
        }
        ++state_.markerPages;
    }
    // Every page is confirmed, readable or not, so that the module goes on.
    if (options_.acknowledgeMarkers)
        sendMarkerAck();
    return ok;
}

bool ConsoleLink::onMarkerList(const uint8_t* payload, uint32_t length) {
    return receiveMarkerPage(payload, length, false);
}

bool ConsoleLink::onMarkerListWide(const uint8_t* payload, uint32_t length) {
    return receiveMarkerPage(payload, length, true);
}

bool ConsoleLink::onMarkerListStart() {
    state_.markers.clear();
    state_.markerListComplete = false;
    state_.markerPages = 0;
    ++state_.markerLists;
    // Until the new list's first page arrives, a current-marker report says nothing about its end.
    // This also keeps lastPageHadRoom_ from the previous list out of play.
    markerPageSeen_ = false;
    currentReportedAfterPage_ = false;
    return true;
}

void ConsoleLink::noteCurrentMarkerReport() {
    // A report may also come without a list being sent, and then it must not complete anything.
    if (!markerPageSeen_)
        return;
    currentReportedAfterPage_ = true;
    // After a page with room the list is complete at once. Otherwise runTimers() completes it if
    // no further page arrives within the settling time.
    if (lastPageHadRoom_)
        state_.markerListComplete = true;
}

bool ConsoleLink::onCurrentMarker(const uint8_t* payload, uint32_t length) {
    if (!KXMessageHandler::onCurrentMarker(payload, length))
        return false;
    state_.currentMarker = readNumberMasked(payload);
    state_.currentMarkerKnown = true;
    noteCurrentMarkerReport();
    return true;
}

bool ConsoleLink::onNoCurrentMarker() {
    state_.currentMarker = kNoMarker;
    // With kNoMarker this records that the module has reported no current marker, as opposed to
    // having reported nothing so far.
    state_.currentMarkerKnown = true;
    noteCurrentMarkerReport();
    return true;
}

bool ConsoleLink::readText(const uint8_t* payload, uint32_t length, std::string* into) {
    const std::span<const uint8_t> bytes = byteSpan(payload, length);
    // The shape is checked before anything is read, and *into keeps its old text when the payload
    // is refused.
    if (!payloadHasShape(PayloadShape::Text, bytes))
        return false;
    char text[kTextCapacity];
    int32_t textLength = 0;
    uint32_t pos = 0;
    if (!readCountedText(bytes, pos, text, &textLength))
        return false;
    *into = utf8FromCodePage1252(text, textLength);
    return true;
}

bool ConsoleLink::onTimeDisplay(const uint8_t* payload, uint32_t length) {
    if (!KXMessageHandler::onTimeDisplay(payload, length))
        return false;
    char text[kTextCapacity];
    int32_t textLength = 0;
    uint32_t pos = 0;
    if (!readCountedText(byteSpan(payload, length), pos, text, &textLength))
        return false;
    state_.timeText = utf8FromCodePage1252(text, textLength);
    // readCountedText() has moved pos past the text, so the number is read from right behind it.
    state_.timeValue = readNumberMasked(payload + pos);
    state_.timeKnown = true;
    return true;
}

bool ConsoleLink::onRemainingRecordTime(const uint8_t* payload, uint32_t length) {
    return readText(payload, length, &state_.remainingRecordTime);
}

bool ConsoleLink::onRecordingTime(const uint8_t* payload, uint32_t length) {
    return readText(payload, length, &state_.recordingTime);
}

bool ConsoleLink::onRecordingTimeTotal(const uint8_t* payload, uint32_t length) {
    return readText(payload, length, &state_.recordingTimeTotal);
}

bool ConsoleLink::onPeerInfo(const uint8_t* payload, uint32_t length) {
    if (!KXMessageHandler::onPeerInfo(payload, length))
        return false;
    for (size_t i = 0; i < 4; ++i)
        state_.peerInfo[i] = payload[i];
    state_.peerInfoKnown = true;
    return true;
}

} // namespace Quillet::Console
