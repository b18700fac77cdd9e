// Socket slots and the five socket primitives, on loopback, without the
// network worker.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/loopback_client.h"
#include "tests/vcom/driver_code_compare.h"
#include "vcom/driver_codes.h"
#include "vcom/socket_primitives.h"

namespace Quillet::testing_support::vcom_tests {

using namespace Quillet::VCOM;

namespace {

// Drives listening, accepting, sending, receiving and closing over real loopback sockets, and
// watches the slot table that these calls share. A socket is named by its slot index, which the
// creating call hands out and the later calls take. Accept and receive answer DRV_PENDING instead
// of blocking, so the tests repeat them until something else comes back, with LoopbackClient as
// the peer. The fixture starts the socket layer and resets the table before each test, and closes
// what is open before shutting the layer down. slotsInUse counts taken slots with or without a
// socket, which shows whether a refused call left one behind.
int slotsInUse() {
    int n = 0;
    for (int32_t i = 0; i < kSocketSlotCount; ++i) {
        n += socketSlots()[i].inUse != 0 ? 1 : 0;
    }
    return n;
}

// The four IPv4 bytes go to the front of the 16-byte address field. Port 0 asks the system to
// choose a free port when the socket is bound.
SocketAddressRecord loopbackRecord(uint16_t port) {
    SocketAddressRecord record;
    record.family = kFamilyIPv4;
    std::memcpy(record.address, testing_support::kLoopback, 4);
    record.port = port;
    return record;
}

class SocketPrimitives : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(platform::socketsStartup(), 0);
        resetSocketSlots();
    }
    void TearDown() override {
        for (int32_t i = 0; i < kSocketSlotCount; ++i) {
            // A slot taken without a socket would be refused by vswsCloseSocket, so it is passed
            // over here and left to resetSocketSlots. The closing has to come before
            // socketsCleanup, while the socket layer is still up.
            if (socketSlotOpen(i)) {
                vswsCloseSocket(i);
            }
        }
        resetSocketSlots();
        platform::socketsCleanup();
    }

    // Opens a listener on an ephemeral loopback port.
    int32_t openListener(uint16_t* port) {
        // Stays negative if the listener cannot be made, which is what the callers test with
        // ASSERT_GE. The check below is an EXPECT because gtest's fatal assertions cannot be used
        // in a function that returns a value.
        int32_t slot = -1;
        EXPECT_EQ(vswsCreateListener(loopbackRecord(0), &slot), DRV_SUCCESS);
        *port = static_cast<uint16_t>(vswsSlotLocalPort(slot).value());
        return slot;
    }

    // Accepts the next connection, waiting while the accept would block.
    DriverCode acceptOne(int32_t listener, SocketAddressRecord* peer, int32_t* slot) {
        // If no connection arrives before waitUntil gives up, this is still DRV_PENDING, and the
        // caller's comparison reports the time-out.
        DriverCode result = DRV_PENDING;
        waitUntil([&] {
            result = vswsAcceptConnection(listener, peer, slot);
            return result != DRV_PENDING;
        });
        return result;
    }
};

TEST_F(SocketPrimitives, SlotsAreTakenFromZeroUpward) {
    EXPECT_EQ(takeSocketSlot(), 0);
    EXPECT_EQ(takeSocketSlot(), 1);
    // The lowest free slot is taken, not the next one in turn: with 0 freed and 1 still held, the
    // next take gives 0 and not 2.
    freeSocketSlot(0);
    EXPECT_EQ(takeSocketSlot(), 0);
    for (int32_t expected = 2; expected < kSocketSlotCount; ++expected) {
        EXPECT_EQ(takeSocketSlot(), expected);
    }
    EXPECT_EQ(takeSocketSlot(), -1);
    freeSocketSlot(-1); // out of range: nothing
    freeSocketSlot(kSocketSlotCount);
    EXPECT_EQ(slotsInUse(), kSocketSlotCount);
}

TEST_F(SocketPrimitives, ListenerOnlyForIPv4AndNeverLeavesASlotOnFailure) {
    // An unlikely value, so that the later check can tell "not written" from a -1 written on
    // failure.
    int32_t slot = -7;
    SocketAddressRecord record = loopbackRecord(0);
    for (int32_t family : {kFamilyIPv6, kFamilyNone, 5}) {
        record.family = family;
        EXPECT_EQ(vswsCreateListener(record, &slot), DRV_INVALID_ARGUMENT) << family;
    }
    EXPECT_EQ(vswsCreateListener(loopbackRecord(0), nullptr), DRV_INVALID_ARGUMENT);
    EXPECT_EQ(slot, -7);
    EXPECT_EQ(slotsInUse(), 0);
}

TEST_F(SocketPrimitives, ListenerOnAPortInUseIsRefusedAsWrongState) {
    uint16_t port = 0;
    const int32_t first = openListener(&port);
    ASSERT_GE(first, 0);
    int32_t slot = -1;
    // The port is already bound, and the bind error for an address in use is mapped to
    // DRV_WRONG_STATE. The slot for the second listener must be given back, leaving the count at
    // 1.
    EXPECT_EQ(vswsCreateListener(loopbackRecord(port), &slot), DRV_WRONG_STATE);
    EXPECT_EQ(slotsInUse(), 1);
}

TEST_F(SocketPrimitives, FullSlotTableRefusesListenerAndClosesAnAcceptedConnection) {
    uint16_t port = 0;
    const int32_t listener = openListener(&port);
    ASSERT_GE(listener, 0);
    // Takes all remaining slots without opening sockets in them.
    while (takeSocketSlot() >= 0) {
    }
    int32_t slot = -1;
    EXPECT_EQ(vswsCreateListener(loopbackRecord(0), &slot), DRV_NO_RESOURCE);

    LoopbackClient client;
    // The connect succeeds although no slot is free, because the system completes connections to a
    // listening socket before they are accepted.
    ASSERT_TRUE(client.connect(port));
    SocketAddressRecord peer;
    // The connection is lost, not left waiting: it is accepted from the system, no slot is found
    // for it, and it is closed, which the client notices next.
    EXPECT_EQ(acceptOne(listener, &peer, &slot), DRV_NO_RESOURCE);
    EXPECT_TRUE(client.waitPeerClosed());
    EXPECT_EQ(slotsInUse(), kSocketSlotCount);
}

TEST_F(SocketPrimitives, AcceptSendReceiveAndCloseOverLoopback) {
    uint16_t port = 0;
    const int32_t listener = openListener(&port);
    ASSERT_GE(listener, 0);
    int32_t slot = -1;
    SocketAddressRecord peer;
    EXPECT_EQ(vswsAcceptConnection(listener, &peer, &slot), DRV_PENDING); // nobody waits yet
    EXPECT_EQ(slotsInUse(), 1);

    LoopbackClient client;
    ASSERT_TRUE(client.connect(port));
    ASSERT_EQ(acceptOne(listener, &peer, &slot), DRV_SUCCESS);
    // The listener holds slot 0, so the connection gets the next one.
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(peer.family, kFamilyIPv4);
    EXPECT_EQ(std::memcmp(peer.address, testing_support::kLoopback, 4), 0);
    EXPECT_EQ(peer.port, client.localPort());

    const uint8_t hello[] = {'h', 'e', 'l', 'l', 'o'};
    uint32_t sent = 0;
    EXPECT_EQ(vswsSendBytes(slot, hello, sizeof hello, &sent), 5);
    EXPECT_EQ(sent, 5u);
    std::vector<uint8_t> got;
    ASSERT_TRUE(client.receiveExactly(5, &got));
    EXPECT_EQ(got, std::vector<uint8_t>(hello, hello + 5));

    uint8_t buffer[16];
    int32_t received = -1;
    // Pending means that the connection is open with nothing to read. The end of the connection is
    // a different answer, a result of 0, checked further down.
    EXPECT_EQ(vswsReceiveBytes(slot, buffer, sizeof buffer, &received), DRV_PENDING);
    ASSERT_TRUE(client.sendAll("abc", 3));
    DriverResult result = DRV_PENDING;
    ASSERT_TRUE(
        waitUntil([&] { return (result = vswsReceiveBytes(slot, buffer, sizeof buffer, &received)) != DRV_PENDING; }));
    EXPECT_EQ(result, 3);
    EXPECT_EQ(received, 3);
    EXPECT_EQ(std::memcmp(buffer, "abc", 3), 0);

    client.close();
    // The count pointer is optional; the result carries the same number.
    ASSERT_TRUE(
        waitUntil([&] { return (result = vswsReceiveBytes(slot, buffer, sizeof buffer, nullptr)) != DRV_PENDING; }));
    EXPECT_EQ(result, 0); // the peer closed its side

    EXPECT_EQ(vswsCloseSocket(slot), DRV_SUCCESS);
    EXPECT_FALSE(socketSlotOpen(slot));
    EXPECT_EQ(vswsCloseSocket(slot), DRV_INVALID_ARGUMENT);
    // The closed slot was given back and the refused second close changed nothing, so the
    // listener's slot is the one still taken.
    EXPECT_EQ(slotsInUse(), 1);
}

TEST_F(SocketPrimitives, SlotsThatAreNotOpenAndNullBuffersAreRefused) {
    uint8_t buffer[4] = {};
    const int32_t freeSlot = 5;
    // A slot can be taken and still have no socket; the primitives must refuse it just like a free
    // one or an index outside the table.
    const int32_t takenWithoutSocket = takeSocketSlot();
    for (int32_t slot : {-1, kSocketSlotCount, 1000, freeSlot, takenWithoutSocket}) {
        int32_t accepted = -1;
        EXPECT_EQ(vswsAcceptConnection(slot, nullptr, &accepted), DRV_INVALID_ARGUMENT) << slot;
        EXPECT_EQ(vswsSendBytes(slot, buffer, 4, nullptr), DRV_INVALID_ARGUMENT) << slot;
        EXPECT_EQ(vswsReceiveBytes(slot, buffer, 4, nullptr), DRV_INVALID_ARGUMENT) << slot;
        EXPECT_EQ(vswsCloseSocket(slot), DRV_INVALID_ARGUMENT) << slot;
        EXPECT_EQ(vswsSlotLocalPort(slot), DRV_INVALID_ARGUMENT) << slot;
    }
    uint16_t port = 0;
    const int32_t listener = openListener(&port);
    // The listener is a valid open slot, so the null pointers alone are the reason for these
    // refusals.
    EXPECT_EQ(vswsAcceptConnection(listener, nullptr, nullptr), DRV_INVALID_ARGUMENT);
    EXPECT_EQ(vswsSendBytes(listener, nullptr, 4, nullptr), DRV_INVALID_ARGUMENT);
    EXPECT_EQ(vswsReceiveBytes(listener, nullptr, 4, nullptr), DRV_INVALID_ARGUMENT);
    EXPECT_EQ(slotsInUse(), 2);
}

} // namespace
} // namespace Quillet::testing_support::vcom_tests
