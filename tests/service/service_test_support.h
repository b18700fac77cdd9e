// Fixtures for the connection service: a handler that records what the
// service calls, the service created through the class registry's creation
// function, a stub host that drives its idle calls, and views of the
// network layer's tables to show that nothing is left taken.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "module/interfaces/module_classes.h"
#include "service/ivcom_plus_handler.h"
#include "service/vcomplus_qel.h"
#include "tests/support/console_port_env.h"
#include "tests/service/stub_host.h"
#include "tests/support/loopback_client.h"
#include "vcom/network_layer_internal.h"
#include "vcom/objects/vcom_socket_mapper.h"
#include "vcom/socket_primitives.h"

namespace Quillet::testing_support::service_tests {

struct HandlerEvent {
    std::string name;
    int32_t socketId;
    int32_t first;  // connection (listenerConnection for onAccepted)
    int32_t second; // reason, connection (onAccepted), byte count (onReceiveData), else -1
    int pass;       // the idle pass in which it came

    bool operator==(const HandlerEvent& other) const {
        return name == other.name && socketId == other.socketId && first == other.first && second == other.second;
    }
};

inline std::ostream& operator<<(std::ostream& out, const HandlerEvent& e) {
    return out << e.name << "(" << e.socketId << ", " << e.first << ", " << e.second << ") @" << e.pass;
}

inline HandlerEvent event(const char* name, int32_t socketId, int32_t first, int32_t second = -1) {
    return HandlerEvent{name, socketId, first, second, 0};
}

// Records every call; the current idle pass comes from the test.
class RecordingHandler final : public IVComPlusHandler {
public:
    explicit RecordingHandler(const int* pass = nullptr) : pass_(pass) {}
    ~RecordingHandler() { detachFromConnectionService(this); }
    RecordingHandler(const RecordingHandler&) = delete;
    RecordingHandler& operator=(const RecordingHandler&) = delete;

    void onReceiveData(const uint8_t* data, uint32_t length, int32_t socketId, uint8_t connection) override {
        const std::vector<uint8_t> handed(data, data + length);
        received.insert(received.end(), data, data + length);
        note("onReceiveData", socketId, connection, static_cast<int32_t>(length));
        if (whileFirstDelivery && count("onReceiveData") == 1) {
            whileFirstDelivery();
        }
        // The bytes handed to this call stay what they were.
        if (std::vector<uint8_t>(data, data + length) != handed) {
            ++changedUnderHandler;
        }
    }
    void onConnected(int32_t socketId, uint8_t connection) override { note("onConnected", socketId, connection, -1); }
    void onConnectionFailed(int32_t socketId, uint8_t connection, uint8_t reason) override {
        note("onConnectionFailed", socketId, connection, reason);
    }
    void onDisconnected(int32_t socketId, uint8_t connection) override {
        note("onDisconnected", socketId, connection, -1);
    }
    void onAccepted(int32_t socketId, uint8_t listenerConnection, uint8_t connection) override {
        note("onAccepted", socketId, listenerConnection, connection);
    }
    void onDataAvailable(int32_t socketId, uint8_t connection) override {
        note("onDataAvailable", socketId, connection, -1);
    }
    void onSent(int32_t socketId, uint8_t connection) override { note("onSent", socketId, connection, -1); }

    int count(const std::string& name) const {
        int n = 0;
        for (const HandlerEvent& e : events) {
            n += e.name == name ? 1 : 0;
        }
        return n;
    }
    // Connection events only: accepted, connected, failed, disconnected.
    std::vector<HandlerEvent> connectionEvents() const {
        std::vector<HandlerEvent> result;
        for (const HandlerEvent& e : events) {
            if (e.name == "onAccepted" || e.name == "onConnected" || e.name == "onConnectionFailed" ||
                e.name == "onDisconnected") {
                result.push_back(e);
            }
        }
        return result;
    }
    int ended() const { return count("onDisconnected") + count("onConnectionFailed"); }

    std::vector<HandlerEvent> events;
    std::vector<uint8_t> received;
    // Runs inside the first onReceiveData, as a host's modal dialog runs the
    // idle loop inside a command.
    std::function<void()> whileFirstDelivery;
    // Runs inside every call, after it is recorded, with the operation's
    // name: what a host may do inside a handler's call.
    std::function<void(const std::string& name)> whileCalled;
    int changedUnderHandler = 0;

private:
    void note(const char* name, int32_t socketId, int32_t first, int32_t second) {
        events.push_back(HandlerEvent{name, socketId, first, second, pass_ != nullptr ? *pass_ : 0});
        if (whileCalled) {
            whileCalled(name);
        }
    }
    const int* pass_;
};

// A service made by the class registry's creation function.
inline VComPlus_Qel* createService() {
    FUnknown* made = createServiceInstance(nullptr);
    return made != nullptr ? static_cast<VComPlus_Qel*>(static_cast<IPluginBase*>(made)) : nullptr;
}

// What the network layer holds open, read under its internal lock.
struct LayerUse {
    int slots = 0;
    int records = 0;
};
inline LayerUse layerUse() {
    LayerUse use;
    VCOM::InternalLockGuard guard;
    const VCOM::SocketSlot* slots = VCOM::socketSlots();
    for (int32_t i = 0; i < VCOM::kSocketSlotCount; ++i) {
        use.slots += slots[i].inUse != 0 ? 1 : 0;
    }
    for (const VCOM::SocketRecord& record : VCOM::networkLayer().records) {
        use.records += record.state != VCOM::RecordState::Free ? 1 : 0;
    }
    return use;
}

// The service initialised in a stub host and serving on a free port, with
// one handler attached.
class ServiceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        setConsolePortVariable("0");
        service = createService();
        ASSERT_NE(service, nullptr);
        ASSERT_EQ(service->initialize(&host), kResultOk);
        ASSERT_TRUE(attachToConnectionService(&handler));
        idle();
        ASSERT_FALSE(service->startPending());
        const int32_t listening = service->listeningPort();
        ASSERT_GT(listening, 0);
        port = static_cast<uint16_t>(listening);
        pump = [this] { idle(); };
    }
    void TearDown() override {
        if (service != nullptr) {
            service->terminate();
            service->release();
        }
        setConsolePortVariable(nullptr);
    }

    void idle() {
        ++pass;
        host.idle();
    }
    bool pumpUntil(const std::function<bool()>& done, uint32_t timeoutMs = kDefaultWaitMs) {
        return testing_support::pumpUntil(pump, done, timeoutMs);
    }
    // Connects client and waits until the handler saw it connected.
    void connectAndWait(LoopbackClient& client) {
        const int before = handler.count("onConnected");
        ASSERT_TRUE(client.connect(port));
        ASSERT_TRUE(pumpUntil([&] { return handler.count("onConnected") > before; }));
    }
    bool connectionOpen() { return service->serverSocket()->getConnection(1) != nullptr; }

    StubHost host;
    VComPlus_Qel* service = nullptr;
    int pass = 0;
    RecordingHandler handler{&pass};
    uint16_t port = 0;
    Pump pump;
};

} // namespace Quillet::testing_support::service_tests
