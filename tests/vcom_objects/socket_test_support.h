// Test fixtures for the socket objects: a wake-up counter, a callback that
// records what process reports, a trace collector, and a fixture with a
// listener open on a free loopback port.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/loopback_client.h"
#include "tests/vcom/driver_code_compare.h"
#include "vcom/network_layer.h"
#include "vcom/objects/vcom_socket_mapper.h"
#include "vcom/objects/vcom_tcp_server_socket.h"
#include "vcom/objects/vcom_trace.h"
#include "vcom/vs_system.h"

namespace Quillet::testing_support::vcom_objects_tests {

// Counts wake-ups; the worker thread calls it.
class WakeupCounter final : public VCOM::IVComWakeupFunction {
public:
    VCOM::VComResult wakeup(uint16_t, VCOM::IVCom*) override {
        count_.fetch_add(1, std::memory_order_acq_rel);
        return VCOM::VCOM_RTN_SUCCESS;
    }
    // The wake-ups since the last call.
    int take() { return count_.exchange(0, std::memory_order_acq_rel); }

private:
    std::atomic<int> count_{0};
};

struct SocketCall {
    std::string name;
    int32_t socketId;
    int32_t first;  // connection (listenerConnection for onAccepted)
    int32_t second; // reason (onConnectionFailed), connection (onAccepted), else -1
    int step;       // the process call that reported it

    bool operator==(const SocketCall& other) const {
        return name == other.name && socketId == other.socketId && first == other.first && second == other.second;
    }
};

inline std::ostream& operator<<(std::ostream& out, const SocketCall& call) {
    return out << call.name << "(" << call.socketId << ", " << call.first << ", " << call.second << ") @" << call.step;
}

inline SocketCall call(const char* name, int32_t socketId, int32_t first, int32_t second = -1) {
    return SocketCall{name, socketId, first, second, 0};
}

// Records every callback; optionally reads a connection's ring empty on
// onReceived, as an owner does.
class RecordingCallback final : public VCOM::IVComCallback {
public:
    explicit RecordingCallback(VCOM::IVCom* owner) : owner_(owner) {}

    VCOM::VComResult onConnected(int32_t socketId, uint8_t connection) override {
        return note("onConnected", socketId, connection, -1);
    }
    VCOM::VComResult onConnectionFailed(int32_t socketId, uint8_t connection, uint8_t reason) override {
        return note("onConnectionFailed", socketId, connection, reason);
    }
    VCOM::VComResult onDisconnected(int32_t socketId, uint8_t connection) override {
        return note("onDisconnected", socketId, connection, -1);
    }
    VCOM::VComResult onAccepted(int32_t socketId, uint8_t listenerConnection, uint8_t connection) override {
        return note("onAccepted", socketId, listenerConnection, connection);
    }
    VCOM::VComResult onReceived(int32_t, uint8_t connection) override {
        ++receivedCalls;
        if (readOnReceived) {
            readAll(connection);
        }
        return VCOM::VCOM_RTN_SUCCESS;
    }
    VCOM::VComResult onSent(int32_t socketId, uint8_t connection) override {
        VCOM::IVCom* socket = owner_->getConnection(connection);
        auto* child = static_cast<VCOM::VComAbstractSocket*>(socket);
        sendCountAtSent.push_back(child != nullptr ? static_cast<int32_t>(child->sendCount()) : -1);
        return note("onSent", socketId, connection, -1);
    }

    // Reads the connection's ring until it is empty.
    void readAll(uint8_t connection) {
        VCOM::IVCom* socket = owner_->getConnection(connection);
        if (socket == nullptr) {
            return;
        }
        uint8_t chunk[3000];
        uint32_t count = 0;
        while (socket->read(chunk, sizeof chunk, &count) == VCOM::VCOM_RTN_CONTINUE) {
            received.insert(received.end(), chunk, chunk + count);
        }
    }

    // The calls other than onSent, in order.
    std::vector<SocketCall> connectionCalls() const {
        std::vector<SocketCall> result;
        for (const SocketCall& c : calls) {
            if (c.name != "onSent") {
                result.push_back(c);
            }
        }
        return result;
    }
    int count(const std::string& name) const {
        int n = 0;
        for (const SocketCall& c : calls) {
            n += c.name == name ? 1 : 0;
        }
        return n;
    }

    int step = 0;
    bool readOnReceived = true;
    int receivedCalls = 0;
    std::vector<SocketCall> calls;
    std::vector<uint8_t> received;
    std::vector<int32_t> sendCountAtSent;

private:
    VCOM::VComResult note(const char* name, int32_t socketId, int32_t first, int32_t second) {
        calls.push_back(SocketCall{name, socketId, first, second, step});
        return VCOM::VCOM_RTN_SUCCESS;
    }

    VCOM::IVCom* owner_;
};

// Collects the socket objects' trace lines while it lives.
class TraceCollector {
public:
    TraceCollector() {
        lines().clear();
        VCOM::setVComTraceHook(&collect);
    }
    ~TraceCollector() { VCOM::setVComTraceHook(nullptr); }
    TraceCollector(const TraceCollector&) = delete;
    TraceCollector& operator=(const TraceCollector&) = delete;

    bool contains(const std::string& text) const {
        for (const std::string& line : lines()) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> collected;
        return collected;
    }

private:
    static void collect(const char* line) { lines().emplace_back(line); }
};

// The network layer running and a listener for one connection (or
// maxConnections) open on a free port of every local IPv4 address, driven like its owner would: a
// wake-up lets it process its events.
class ListenerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        VCOM::vsInit();
        ASSERT_EQ(VCOM::vswsStart(), 0);
        ASSERT_EQ(VCOM::VComSocketMapper::instance().count(), 0);
        server = std::make_unique<VCOM::VComTcpServerSocket>(maxConnections);
        ASSERT_EQ(server->setup(0, &wakeups), VCOM::VCOM_RTN_SUCCESS);
        VCOM::VComSocketAddress any;
        ASSERT_EQ(any.setIPv4Text("0.0.0.0"), 0);
        ASSERT_EQ(server->open(any, 0), VCOM::VCOM_RTN_PENDING);
        const int32_t local = VCOM::vswsLocalPort(server->driverHandle()).raw();
        ASSERT_GT(local, 0);
        port = static_cast<uint16_t>(local);
        callback = std::make_unique<RecordingCallback>(server.get());
        pump = [this] { processIfWoken(); };
    }
    void TearDown() override {
        server.reset();
        EXPECT_EQ(VCOM::VComSocketMapper::instance().count(), 0);
        VCOM::vswsStop();
        VCOM::vsExit();
    }

    void processIfWoken() {
        if (wakeups.take() > 0) {
            ++callback->step;
            server->process(callback.get());
        }
    }
    bool pumpUntil(const std::function<bool()>& done, uint32_t timeoutMs = kDefaultWaitMs) {
        return testing_support::pumpUntil(pump, done, timeoutMs);
    }
    // Connects client and waits until the listener reported it.
    void connectAndWait(LoopbackClient& client) {
        const size_t before = callback->count("onConnected");
        ASSERT_TRUE(client.connect(port));
        ASSERT_TRUE(pumpUntil([&] { return static_cast<size_t>(callback->count("onConnected")) > before; }));
    }
    // Connects client after the calls so far are cleared, and checks that
    // it comes as connection 1: onAccepted, then onConnected.
    void connectAsConnectionOne(LoopbackClient& client) {
        callback->calls.clear();
        connectAndWait(client);
        const std::vector<SocketCall> expected = {call("onAccepted", 0, 0, 1), call("onConnected", 0, 1)};
        EXPECT_EQ(callback->connectionCalls(), expected);
    }
    VCOM::VComAbstractSocket* child(uint8_t connection) {
        return static_cast<VCOM::VComAbstractSocket*>(server->getConnection(connection));
    }

    uint32_t maxConnections = 1; // a derived fixture may set another before SetUp
    WakeupCounter wakeups;
    std::unique_ptr<VCOM::VComTcpServerSocket> server;
    std::unique_ptr<RecordingCallback> callback;
    uint16_t port = 0;
    Pump pump;
};

} // namespace Quillet::testing_support::vcom_objects_tests
