// The module's end of the console link, for testing the console on its own:
// a loopback listener that accepts one console at a time, records what the
// console sends through the protocol's hooks and sends the module's
// messages with its builders. Runs on the test's thread through pump().
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/sockets.h"
#include "protocol/frame_splitter.h"
#include "protocol/kx_message_handler.h"
#include "protocol/message_catalogue.h"

namespace Quillet::testing_support::console_tests {

class FakeModule : public KXMessageHandler {
public:
    // Listens on 127.0.0.1 at a free port.
    FakeModule();
    ~FakeModule() override;
    FakeModule(const FakeModule&) = delete;
    FakeModule& operator=(const FakeModule&) = delete;

    uint16_t port() const { return port_; }
    bool listening() const { return listener_ != platform::kInvalidSocket; }
    // Accepts a waiting console (a second one while one is connected is
    // closed at once, as the module does), reads what came in and
    // dispatches it. Waits at most timeoutMs for something to happen.
    void pump(uint32_t timeoutMs);
    bool hasConsole() const { return connection_ != platform::kInvalidSocket; }
    // Closes the console's connection (the console sees the module drop it).
    void dropConsole();
    void stopListening();

    // How the fake answers: a HelloReply to every hello, the lamp of every
    // pressed key.
    bool replyToHellos = false;
    bool lightOnPress = false;

    // What the console sent.
    int hellos = 0;
    int markerAcks = 0;
    int meterResets = 0;
    std::vector<int32_t> meterRequests; // intervals
    std::vector<int> keyPresses;        // controls, in order
    std::vector<int> keyReleases;
    std::vector<std::string> addedMarkers;
    std::vector<std::string> locateTimes;
    std::vector<int32_t> locatedMarkers;
    std::vector<TrackRequest> trackRequests;
    std::vector<ColourEntry> colourEntries;
    int trackLists = 0;
    int colourTables = 0;
    int accepted = 0;                         // consoles accepted so far
    int refused = 0;                          // consoles closed at once
    int orderlyCloses = 0;                    // the console closed its side
    int resets = 0;                           // the console reset the connection
    std::vector<std::vector<uint8_t>> frames; // every frame, raw

    // Every message the console sent, in order, as its hook received it.
    struct Received {
        Message message;
        int control = -1;             // category-2 messages
        std::vector<uint8_t> payload; // messages with payload
    };
    std::vector<Received> received;

    // Every hook of the message list notes its message in received, then
    // answers as react() says, or as the base hook does.
#define KX_FAKE_MODULE_HOOK(Name, category, subCategory, command, Form, ...)                                           \
    bool on##Name KX_HOOK_PARAMS(Form) override {                                                                      \
        note(Message::Name KX_HOOK_MORE_ARGS(Form));                                                                   \
        const std::optional<bool> answer = react(received.back());                                                     \
        return answer ? *answer : KXMessageHandler::on##Name KX_HOOK_ARGS(Form);                                       \
    }
    KX_MESSAGE_LIST(KX_FAKE_MODULE_HOOK)
#undef KX_FAKE_MODULE_HOOK

    // Sends to the connected console; false without one.
    bool transmit(const uint8_t* data, uint32_t length) override;
    // Sends bytes as they are (to split frames or add junk).
    bool sendBytes(const std::vector<uint8_t>& bytes);

private:
    void note(Message message) { received.push_back(Received{message, -1, {}}); }
    void note(Message message, ControlIndex control) {
        received.push_back(Received{message, static_cast<int>(control), {}});
    }
    void note(Message message, const uint8_t* payload, uint32_t length) {
        received.push_back(Received{message, -1, std::vector<uint8_t>(payload, payload + length)});
    }
    // What the fake does with the messages it answers itself (the fields
    // above, the hello reply, the pressed key's lamp) and its answer; no
    // answer for the others.
    std::optional<bool> react(const Received& message);

    // Records and dispatches the frames the splitter cuts out.
    class SplitTarget;

    platform::SocketHandle listener_ = platform::kInvalidSocket;
    platform::SocketHandle connection_ = platform::kInvalidSocket;
    uint16_t port_ = 0;
    FrameSplitter splitter_{kConsoleFrames};
};

} // namespace Quillet::testing_support::console_tests
