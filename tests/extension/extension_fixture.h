// The extension and the connection service running inside the simulated
// host with its manual clock, and a console that talks to them over
// loopback. Waits for bytes pump the host's idle passes without moving its
// clock; time moves only through advance().
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "extension/kx_qel.h"
#include "host/simulated_host.h"
#include "module/interfaces/module_classes.h"
#include "protocol/kx_message_handler.h"
#include "protocol/message_catalogue.h"
#include "service/vcomplus_qel.h"
#include "tests/support/console_port_env.h"
#include "tests/support/loopback_client.h"

namespace Quillet::testing_support::extension_tests {

// One frame the console received, decoded by its key.
struct ReceivedFrame {
    std::string message; // catalogue name ("LampOn"); "?" for an unknown key
    int control = -1;    // category 2 only
    std::vector<uint8_t> payload;
    std::vector<uint8_t> bytes;
};

// Builds console frames with the protocol's own builders.
class FrameMaker final : public KXMessageHandler {
public:
    template <class Build>
    std::vector<uint8_t> make(Build build) {
        last_.clear();
        build(static_cast<KXMessageHandler&>(*this));
        return last_;
    }
    bool transmit(const uint8_t* data, uint32_t length) override {
        last_.assign(data, data + length);
        return true;
    }

private:
    std::vector<uint8_t> last_;
};

// A frame of any key and payload, also one no builder would make.
inline std::vector<uint8_t> rawFrame(uint8_t category, uint8_t subCategory, uint8_t command,
                                     const std::vector<uint8_t>& payload = {}) {
    std::vector<uint8_t> frame(payload.size() + 9);
    const uint8_t header[8] = {0xF0, 0x7D, 0x10, 0x52, 0x26, category, subCategory, command};
    for (size_t i = 0; i < 8; ++i)
        frame[i] = header[i];
    for (size_t i = 0; i < payload.size(); ++i)
        frame[8 + i] = payload[i];
    frame.back() = 0xF7;
    return frame;
}

inline std::vector<uint8_t> helloFrame() { return rawFrame(0x00, 0x00, 0x00); }
inline std::vector<uint8_t> keyPressFrame(int control) {
    return rawFrame(0x02, static_cast<uint8_t>(0x40 + control), 0x11);
}
inline std::vector<uint8_t> keyReleaseFrame(int control) {
    return rawFrame(0x02, static_cast<uint8_t>(0x40 + control), 0x10);
}

// GCC 12 at -O3 sees an overlapping copy of an impossible size in the string
// assignments below; only this function is spared the warning.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
// Cuts a byte run of F0 ... F7 frames into decoded frames.
inline std::vector<ReceivedFrame> decodeFrames(const std::vector<uint8_t>& bytes) {
    std::vector<ReceivedFrame> frames;
    size_t start = bytes.size();
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == 0xF0)
            start = i;
        if (bytes[i] != 0xF7 || start >= bytes.size())
            continue;
        ReceivedFrame frame;
        frame.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                           bytes.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        start = bytes.size();
        if (frame.bytes.size() < 9) {
            frame.message = "?";
        } else {
            const KeyEntry* entry = findKey(MessageKey{frame.bytes[5], frame.bytes[6], frame.bytes[7]});
            frame.message = entry != nullptr ? entry->name : "?";
            if (entry != nullptr && isControlMessage(entry->message))
                frame.control = static_cast<int>(entry->control);
            frame.payload.assign(frame.bytes.begin() + 8, frame.bytes.end() - 1);
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

class ExtensionTest : public ::testing::Test {
protected:
    void TearDown() override {
        console.close();
        if (host)
            shutDownHost();
        testing_support::setConsolePortVariable(nullptr);
    }

    static HostOptions defaultOptions() {
        HostOptions options;
        options.manualClock = true;
        options.animateMeters = false;
        options.idleMs = 10;
        return options;
    }

    // The host with the extension and the service (in registry order), the
    // project open, the listener started.
    void startHost(HostOptions options = defaultOptions()) {
        testing_support::setConsolePortVariable("0");
        options.manualClock = true;
        host = std::make_unique<SimulatedHost>(options);
        FUnknown* made = createExtensionInstance(nullptr);
        ASSERT_NE(made, nullptr);
        extension = static_cast<KX_Qel*>(static_cast<IPluginBase*>(made));
        ASSERT_EQ(host->addComponent(made, "Halvorn KX Extension"), kResultOk);
        ASSERT_EQ(host->addComponent(createServiceInstance(nullptr), "VComPlus Qel"), kResultOk);
        host->start();
        pump();
        ASSERT_NE(VComPlus_Qel::instance, nullptr);
        ASSERT_TRUE(testing_support::pumpUntil(pump, [] { return VComPlus_Qel::instance->listeningPort() > 0; }));
        port = static_cast<uint16_t>(VComPlus_Qel::instance->listeningPort());
        ASSERT_EQ(extension->service, VComPlus_Qel::instance);
    }

    // Connects the console, says hello and waits for the full report to
    // end (its marker list ends with the current marker); then forgets
    // what came.
    void linkConsole() {
        ASSERT_TRUE(console.connect(port));
        console.clearReceived();
        seen_ = 0;
        send(helloFrame());
        ASSERT_TRUE(waitFor([&] { return countOf("NoCurrentMarker") + countOf("CurrentMarker") > 0; }))
            << describeReceived();
        ASSERT_TRUE(extension->watchdog().connected);
        clearReceived();
    }

    void shutDownHost() {
        host->shutdown();
        extension = nullptr;
    }

    // ---- Console --------------------------------------------------------------
    void send(const std::vector<uint8_t>& bytes) { ASSERT_TRUE(console.sendAll(bytes, pump)); }
    // Sends and waits until the extension has handled everything: a hello
    // after the bytes is answered only once they were delivered.
    void sendAndSettle(const std::vector<uint8_t>& bytes) {
        std::vector<uint8_t> all = bytes;
        const std::vector<uint8_t> hello = helloFrame();
        all.insert(all.end(), hello.begin(), hello.end());
        settle(all);
    }
    // The barrier without other bytes.
    void settle() { settle(helloFrame()); }

    std::vector<ReceivedFrame> frames() {
        console.drain();
        std::vector<ReceivedFrame> all = decodeFrames(console.received());
        std::vector<ReceivedFrame> result;
        for (size_t i = seen_; i < all.size(); ++i)
            result.push_back(all[i]);
        return result;
    }
    // The received frames of one message (and control), in order, without
    // the barrier's HelloReply.
    std::vector<ReceivedFrame> framesOf(const std::string& message, int control = -1) {
        std::vector<ReceivedFrame> result;
        for (const ReceivedFrame& f : frames())
            if (f.message == message && (control < 0 || f.control == control))
                result.push_back(f);
        return result;
    }
    size_t countOf(const std::string& message, int control = -1) { return framesOf(message, control).size(); }
    void clearReceived() {
        console.drain();
        seen_ = decodeFrames(console.received()).size();
    }
    // GCC 12 at -O3 sees an overlapping copy of an impossible size in
    // std::string's insert at position 0 (behind " " + number); only this
    // function is spared the warning.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    std::string describeReceived() {
        std::string text;
        for (const ReceivedFrame& f : frames())
            text += f.message + (f.control >= 0 ? " " + std::to_string(f.control) : "") + "; ";
        return text;
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    bool waitFor(const std::function<bool()>& done, uint32_t timeoutMs = testing_support::kDefaultWaitMs) {
        return testing_support::pumpUntil(
            pump,
            [&] {
                console.drain();
                return done();
            },
            timeoutMs);
    }

    // ---- Host -------------------------------------------------------------------
    size_t effectCount(const std::string& text) const { return host->effects().count(text); }
    std::vector<std::string> takeEffects() { return host->effects().take(); }
    // Moves the host clock on in idle passes of idleMs.
    void advance(int64_t milliseconds) { host->advance(milliseconds); }

    std::unique_ptr<SimulatedHost> host;
    KX_Qel* extension = nullptr; // the host holds its reference
    LoopbackClient console;
    uint16_t port = 0;
    Pump pump = [this] { host->idleOnce(); };
    FrameMaker maker;

private:
    void settle(const std::vector<uint8_t>& bytes) {
        const size_t replies = countOf("HelloReply");
        send(bytes);
        ASSERT_TRUE(waitFor([&] { return countOf("HelloReply") > replies; })) << describeReceived();
    }

    size_t seen_ = 0;
};

// "command "Transport" "Record"", as the host logs it.
inline std::string commandEffect(const char* category, const char* command) {
    return std::string("command \"") + category + "\" \"" + command + "\"";
}

} // namespace Quillet::testing_support::extension_tests
