// A running network layer with a listener on an ephemeral loopback port,
// for the network layer's tests. Tear-down closes what a test left open and
// checks that no socket slot or record is left taken.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "tests/vcom/completion_log.h"
#include "tests/support/loopback_client.h"
#include "vcom/network_layer.h"
#include "vcom/network_layer_internal.h"

namespace Quillet::testing_support::vcom_tests {

using namespace Quillet::VCOM;

// Starts the system tables and the layer; stops and releases them.
void startLayer();
void stopLayer();

int slotsInUse();
int recordsOpen();
// A copy of a record, taken under the internal lock.
SocketRecord recordCopy(int32_t handle);
// The worker thread's system identifier.
uint32_t workerThreadId();
// Opens a loopback listener on an ephemeral port reporting to CompletionLog.
int32_t openLoopbackListener(uint16_t* port);

class NetworkLayerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Connects client (with a receive buffer size when given), waits for
    // the accept completion and returns its value (a handle, or the code).
    int32_t acceptConnection(LoopbackClient& client, SocketAddressRecord* peer = nullptr, int32_t receiveBuffer = 0);
    // A receive buffer of kReceiveLength bytes that lives as long as the test.
    uint8_t* receiveBuffer(int32_t handle);
    // Fills the socket send buffer of a connection (bytes the layer did not
    // send; the client must read them first). Returns the byte count.
    uint32_t fillSendBuffer(int32_t handle);

    int32_t listener_ = -1;
    uint16_t port_ = 0;

private:
    std::vector<std::unique_ptr<uint8_t[]>> buffers_;
};

} // namespace Quillet::testing_support::vcom_tests
