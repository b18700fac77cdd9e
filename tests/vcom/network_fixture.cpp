// Fixture of the network layer's tests.
#include "tests/vcom/network_fixture.h"

#include <cstring>

#include "platform/sockets.h"
#include "vcom/socket_primitives.h"
#include "vcom/vs_system.h"

namespace Quillet::testing_support::vcom_tests {

using namespace Quillet::VCOM;

// Brings the network layer up for a test, opens a loopback listener and, at the end, closes
// everything again while checking that no slot or record stays taken. SetUp runs startLayer and
// then openLoopbackListener; acceptConnection pairs a waiting accept with a client's connect and
// takes the result from CompletionLog. The helpers that read the layer's tables hold the internal
// lock, as the worker thread runs alongside. TearDown closes connections before the listener,
// since a listener with open connections refuses to close, and stops the layer last.
void startLayer() {
    ASSERT_EQ(platform::socketsStartup(), 0);
    ASSERT_EQ(vsInit(), VS_OK);
    ASSERT_EQ(vswsStart(), DRV_SUCCESS);
    ASSERT_EQ(vswsState(), kLayerRunning);
    CompletionLog::clear();
}

void stopLayer() {
    EXPECT_EQ(vswsStop(), DRV_SUCCESS);
    EXPECT_EQ(vswsState(), kLayerStopped);
    EXPECT_EQ(vsExit(), VS_OK);
    platform::socketsCleanup();
}

int slotsInUse() {
    InternalLockGuard lock;
    int n = 0;
    for (int32_t i = 0; i < kSocketSlotCount; ++i) {
        n += socketSlots()[i].inUse != 0 ? 1 : 0;
    }
    return n;
}

int recordsOpen() {
    InternalLockGuard lock;
    int n = 0;
    for (const SocketRecord& record : networkLayer().records) {
        n += record.state != RecordState::Free ? 1 : 0;
    }
    return n;
}

SocketRecord recordCopy(int32_t handle) {
    InternalLockGuard lock;
    return networkLayer().records[handle];
}

uint32_t workerThreadId() {
    VsThreadInfo info{};
    return vsThreadInfo(vswsWorkerThread(), &info) ? info.threadId : 0;
}

int32_t openLoopbackListener(uint16_t* port) {
    OpenParameters parameters;
    parameters.address.family = kFamilyIPv4;
    std::memcpy(parameters.address.address, kLoopback, 4);
    parameters.address.port = 0;
    const int32_t handle = vswsOpen(parameters, kCallbackMode, CompletionLog::record).raw();
    const int32_t local = handle >= 0 ? vswsLocalPort(handle).raw() : -1;
    *port = local > 0 ? static_cast<uint16_t>(local) : 0;
    return handle;
}

void NetworkLayerTest::SetUp() {
    startLayer();
    // A failed ASSERT in startLayer leaves only that function, so SetUp has to ask before it goes
    // on.
    if (HasFatalFailure()) {
        return;
    }
    listener_ = openLoopbackListener(&port_);
    ASSERT_GE(listener_, 0);
    ASSERT_NE(port_, 0);
}

void NetworkLayerTest::TearDown() {
    for (int32_t handle = 0; handle < kRecordCount; ++handle) {
        if (handle != listener_ && recordCopy(handle).state == RecordState::Open) {
            vswsClose(handle);
        }
    }
    if (listener_ >= 0) {
        EXPECT_EQ(vswsClose(listener_), DRV_SUCCESS);
    }
    EXPECT_EQ(slotsInUse(), 0);
    EXPECT_EQ(recordsOpen(), 0);
    stopLayer();
}

int32_t NetworkLayerTest::acceptConnection(LoopbackClient& client, SocketAddressRecord* peer, int32_t receiveBuffer) {
    static SocketAddressRecord unused;
    EXPECT_EQ(vswsAccept(listener_, peer != nullptr ? peer : &unused), DRV_PENDING);
    EXPECT_TRUE(client.connect(port_, receiveBuffer));
    const auto accepted = CompletionLog::next(listener_, kEventAcceptFinished);
    EXPECT_TRUE(accepted.has_value());
    return accepted ? accepted->value : toRaw(DRV_FAILED);
}

uint8_t* NetworkLayerTest::receiveBuffer(int32_t) {
    buffers_.push_back(std::make_unique<uint8_t[]>(kReceiveLength));
    return buffers_.back().get();
}

uint32_t NetworkLayerTest::fillSendBuffer(int32_t handle) {
    InternalLockGuard lock;
    const int32_t slot = networkLayer().records[handle].slot;
    platform::sockSetSendBufferSize(socketSlots()[slot].socket, 16384);
    static uint8_t filler[16384];
    uint32_t total = 0;
    for (int i = 0; i < 100000; ++i) {
        const DriverResult sent = vswsSendBytes(slot, filler, sizeof filler, nullptr);
        if (sent == DRV_PENDING) {
            break;
        }
        if (sent.failed() || sent.value() == 0) {
            ADD_FAILURE() << "filling the send buffer failed: " << sent;
            break;
        }
        total += static_cast<uint32_t>(sent.value());
    }
    return total;
}

} // namespace Quillet::testing_support::vcom_tests
