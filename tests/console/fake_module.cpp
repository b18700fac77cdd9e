// FakeModule: the loopback listener, the console's frames recorded through the
// protocol's hooks, and the module's messages sent with its builders.
#include "tests/console/fake_module.h"

#include <span>

#include "platform/threads.h"
#include "protocol/byte_span.h"
#include "protocol/list_readers.h"
#include "protocol/value_encoding.h"
#include "tests/support/wait.h"

namespace Quillet::testing_support::console_tests {

using namespace Quillet::platform;

class FakeModule::SplitTarget final : public FrameSplitter::Sink {
public:
    explicit SplitTarget(FakeModule& module) : module_(module) {}
    void onFrame(std::span<const uint8_t> frame) override {
        module_.frames.emplace_back(frame.begin(), frame.end());
        module_.handleMessage(frame.data(), static_cast<uint32_t>(frame.size()));
    }

private:
    FakeModule& module_;
};

namespace {

constexpr uint8_t kLoopback[4] = {127, 0, 0, 1};

std::string textOf(const uint8_t* payload, uint32_t length) {
    char text[kTextCapacity];
    int32_t textLength = 0;
    uint32_t pos = 0;
    if (!readCountedText(byteSpan(payload, length), pos, text, &textLength) || pos != length)
        return "<malformed>";
    return std::string(text, static_cast<size_t>(textLength));
}

} // namespace

FakeModule::FakeModule() {
    socketsStartup();
    listener_ = sockCreateStreamV4();
    sockSetListenerAddressOption(listener_);
    if (sockBindV4(listener_, kLoopback, 0) != 0 || sockListen(listener_, 4) != 0) {
        sockClose(listener_);
        listener_ = kInvalidSocket;
        return;
    }
    sockSetNonBlocking(listener_, true);
    port_ = static_cast<uint16_t>(sockLocalPort(listener_));
}

FakeModule::~FakeModule() {
    dropConsole();
    stopListening();
    socketsCleanup();
}

void FakeModule::stopListening() {
    if (listener_ != kInvalidSocket) {
        sockClose(listener_);
        listener_ = kInvalidSocket;
    }
}

void FakeModule::dropConsole() {
    if (connection_ != kInvalidSocket) {
        sockClose(connection_);
        connection_ = kInvalidSocket;
    }
    splitter_.reset();
}

void FakeModule::pump(uint32_t timeoutMs) {
    SocketPollEntry entries[2];
    entries[0].socket = listener_;
    entries[0].wantRead = listener_ != kInvalidSocket;
    entries[1].socket = connection_;
    entries[1].wantRead = connection_ != kInvalidSocket;
    if (sockPoll(entries, timeoutMs * 1000u) <= 0)
        return;
    if (entries[0].readable) {
        for (;;) {
            const SocketHandle s = sockAccept(listener_, nullptr);
            if (s == kInvalidSocket)
                break;
            if (connection_ != kInvalidSocket) {
                sockClose(s);
                ++refused;
                continue;
            }
            sockSetNonBlocking(s, true);
            connection_ = s;
            ++accepted;
        }
    }
    if (entries[1].readable && connection_ == entries[1].socket) {
        uint8_t buffer[4096];
        for (;;) {
            const int32_t n = sockRecv(connection_, buffer);
            if (n > 0) {
                SplitTarget target(*this);
                splitter_.feed(buffer, static_cast<uint32_t>(n), target);
                continue;
            }
            if (n == 0) {
                ++orderlyCloses;
                dropConsole();
            } else if (sockLastError() != kWSAEWOULDBLOCK) {
                ++resets;
                dropConsole();
            }
            break;
        }
    }
}

bool FakeModule::transmit(const uint8_t* data, uint32_t length) {
    return sendBytes(std::vector<uint8_t>(data, data + length));
}

bool FakeModule::sendBytes(const std::vector<uint8_t>& bytes) {
    if (connection_ == kInvalidSocket)
        return false;
    size_t done = 0;
    bool failed = false;
    testing_support::waitUntil(
        [&] {
            while (done < bytes.size()) {
                const int32_t n = sockSend(connection_, std::span(bytes).subspan(done));
                if (n <= 0) {
                    failed = sockLastError() != kWSAEWOULDBLOCK;
                    return failed;
                }
                done += static_cast<size_t>(n);
            }
            return true;
        },
        2000);
    return !failed && done == bytes.size();
}

std::optional<bool> FakeModule::react(const Received& message) {
    const uint8_t* payload = message.payload.data();
    const auto length = static_cast<uint32_t>(message.payload.size());
    const auto control = static_cast<ControlIndex>(message.control);
    switch (message.message) {
    case Message::Hello:
        ++hellos;
        if (replyToHellos)
            sendHelloReply();
        return true;
    case Message::KeyPress:
        keyPresses.push_back(message.control);
        if (lightOnPress)
            sendLampOn(control);
        return true;
    case Message::KeyRelease:
        keyReleases.push_back(message.control);
        return true;
    case Message::MeterRequest:
        if (length != 2)
            return false;
        meterRequests.push_back(readNumberFirstWhole(payload));
        return true;
    case Message::MeterReset:
        ++meterResets;
        return true;
    case Message::MarkerAck:
        ++markerAcks;
        return true;
    case Message::LocateMarker:
        if (length != 2)
            return false;
        locatedMarkers.push_back(readNumberFirstWhole(payload));
        return true;
    case Message::AddMarker:
        addedMarkers.push_back(textOf(payload, length));
        return true;
    case Message::LocateTime:
        locateTimes.push_back(textOf(payload, length));
        return true;
    case Message::TrackList: {
        ++trackLists;
        TrackRequestQueue queue;
        const bool ok = TrackListReader(payload, length, &queue);
        trackRequests.insert(trackRequests.end(), queue.begin(), queue.end());
        return ok;
    }
    case Message::ColourTable: {
        ++colourTables;
        ColourEntryQueue list;
        const bool ok = ColourTableReader(payload, length, &list);
        colourEntries.insert(colourEntries.end(), list.begin(), list.end());
        return ok;
    }
    default:
        return std::nullopt;
    }
}

} // namespace Quillet::testing_support::console_tests
