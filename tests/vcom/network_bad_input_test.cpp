// Bad input to the network layer: requests while stopped, handles out of
// range, free or of the wrong type, null arguments and open parameters the
// layer cannot serve. Each gives its code and leaves no socket, slot or
// record behind.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/vcom/network_fixture.h"
#include "vcom/vs_system.h"

namespace Quillet::testing_support::vcom_tests {

using namespace Quillet::VCOM;

namespace {

// Sends requests that must fail to the network layer and checks both the code returned and that
// nothing was left behind. The codes show an order of checks: a stopped layer answers wrong state
// even for impossible handles, while a running one tells apart a handle out of range, a free one
// and an open one of the wrong kind. One table of requests serves the stopped and the running
// tests. The buffer and the address are shared by its entries only so that their pointers are
// valid.
uint8_t gBuffer[kReceiveLength];
SocketAddressRecord gAddress;

struct Request {
    const char* name;
    std::function<DriverResult(int32_t handle)> call;
};

const Request kRequests[] = {
    {"accept", [](int32_t h) { return vswsAccept(h, &gAddress); }},
    {"send", [](int32_t h) { return vswsSend(h, gBuffer, 10); }},
    {"receive", [](int32_t h) { return vswsReceive(h, gBuffer); }},
    {"close", [](int32_t h) -> DriverResult { return vswsClose(h); }},
    {"local port", [](int32_t h) { return vswsLocalPort(h); }},
};

OpenParameters loopbackParameters() {
    OpenParameters parameters;
    parameters.address.family = kFamilyIPv4;
    std::memcpy(parameters.address.address, testing_support::kLoopback, 4);
    return parameters;
}

TEST(NetworkStopped, EveryRequestIsRefusedAsWrongState) {
    auto check = [](const char* when) {
        EXPECT_EQ(vswsState(), kLayerStopped) << when;
        for (const Request& request : kRequests) {
            for (int32_t handle : {0, 63, -1, 64}) {
                EXPECT_EQ(request.call(handle), DRV_WRONG_STATE) << when << " " << request.name << " " << handle;
            }
        }
        EXPECT_EQ(vswsOpen(loopbackParameters(), kCallbackMode, nullptr), DRV_WRONG_STATE) << when;
        OpenParameters noFamily = loopbackParameters();
        noFamily.address.family = kFamilyNone;
        EXPECT_EQ(vswsOpen(noFamily, 0, nullptr), DRV_INVALID_ARGUMENT) << when; // the family comes first
        EXPECT_EQ(vswsStop(), DRV_SUCCESS) << when;
    };
    check("before any start");
    EXPECT_EQ(vswsStart(), DRV_WRONG_STATE); // no system tables
    EXPECT_EQ(vswsState(), kLayerStopped);
    startLayer();
    stopLayer();
    check("after a stop");
}

using NetworkBadInput = NetworkLayerTest;

TEST_F(NetworkBadInput, HandlesOutOfRangeOrFreeAreRefused) {
    for (const Request& request : kRequests) {
        for (int32_t handle : {-1, 64, 1000, -100000}) {
            EXPECT_EQ(request.call(handle), DRV_INVALID_ARGUMENT) << request.name << " " << handle;
        }
        // In range, but no connection has been accepted yet, so these records are free.
        for (int32_t handle : {1, 63}) {
            EXPECT_EQ(request.call(handle), DRV_NOT_OPEN) << request.name << " " << handle;
        }
    }
}

TEST_F(NetworkBadInput, RequestsOfTheOtherKindAreWrongState) {
    LoopbackClient client;
    // A real connection is needed so that the handles below are open and only their kind is wrong.
    // A negative result would be an error code.
    const int32_t connection = acceptConnection(client);
    ASSERT_GE(connection, 0);
    EXPECT_EQ(vswsSend(listener_, gBuffer, 10), DRV_WRONG_STATE);
    EXPECT_EQ(vswsReceive(listener_, gBuffer), DRV_WRONG_STATE);
    EXPECT_EQ(vswsAccept(connection, &gAddress), DRV_WRONG_STATE);
    // The refused sends must not have put a byte on the connection.
    EXPECT_TRUE(client.staysSilent(20));
}

TEST_F(NetworkBadInput, NullArgumentsAndBadLengthsAreInvalid) {
    LoopbackClient client;
    const int32_t connection = acceptConnection(client);
    ASSERT_GE(connection, 0);
    EXPECT_EQ(vswsAccept(listener_, nullptr), DRV_INVALID_ARGUMENT);
    EXPECT_EQ(vswsSend(connection, nullptr, 10), DRV_INVALID_ARGUMENT);
    EXPECT_EQ(vswsSend(connection, gBuffer, 0), DRV_INVALID_ARGUMENT);
    EXPECT_EQ(vswsSend(connection, gBuffer, 0x80000000u), DRV_INVALID_ARGUMENT);
    EXPECT_EQ(vswsReceive(connection, nullptr), DRV_INVALID_ARGUMENT);
    EXPECT_EQ(vswsInternalLock(1, 1), DRV_INVALID_ARGUMENT);
    EXPECT_EQ(vswsInternalLock(0xFFFF, 0), DRV_INVALID_ARGUMENT);
    EXPECT_TRUE(CompletionLog::all().size() == 1u); // only the accept
    const SocketRecord record = recordCopy(connection);
    EXPECT_EQ(record.sendState, SendState::Idle);
    EXPECT_EQ(record.receiveState, ReceiveState::Idle);
}

TEST_F(NetworkBadInput, OpenParametersTheLayerCannotServeTakeNothing) {
    struct Case {
        const char* name;
        std::function<void(OpenParameters&)> change;
        DriverCode expected;
    };
    const Case cases[] = {
        {"IPv6", [](OpenParameters& p) { p.address.family = kFamilyIPv6; }, DRV_INVALID_ARGUMENT},
        {"no family", [](OpenParameters& p) { p.address.family = kFamilyNone; }, DRV_INVALID_ARGUMENT},
        {"family 5", [](OpenParameters& p) { p.address.family = 5; }, DRV_INVALID_ARGUMENT},
        {"kind 2", [](OpenParameters& p) { p.kind = 2; }, DRV_INVALID_ARGUMENT},
        {"kind 0", [](OpenParameters& p) { p.kind = 0; }, DRV_INVALID_ARGUMENT},
        {"port in use", [this](OpenParameters& p) { p.address.port = port_; }, DRV_WRONG_STATE},
        {"address not local",
         [](OpenParameters& p) {
             const uint8_t remote[4] = {192, 0, 2, 1};
             std::memcpy(p.address.address, remote, 4);
         },
         DRV_INVALID_ARGUMENT},
    };
    for (const Case& c : cases) {
        OpenParameters parameters = loopbackParameters();
        c.change(parameters);
        EXPECT_EQ(vswsOpen(parameters, kCallbackMode, CompletionLog::record), c.expected) << c.name;
        EXPECT_EQ(recordsOpen(), 1) << c.name;
        EXPECT_EQ(slotsInUse(), 1) << c.name;
    }
}

} // namespace
} // namespace Quillet::testing_support::vcom_tests
