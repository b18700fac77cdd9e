// A connection whose socket close fails: the network layer frees its record
// all the same, so the connection object must let go of the handle too. If
// it kept it, it would count as a console for ever (every later console
// refused) and would take the completions of the next connection that gets
// the same record number.
#include <gtest/gtest.h>

#include <string>

#include "tests/vcom_objects/socket_test_support.h"
#include "vcom/network_layer_internal.h"
#include "vcom/socket_primitives.h"

namespace Quillet::testing_support::vcom_objects_tests {
namespace {

using namespace Quillet::VCOM;

// The system socket behind a driver handle.
platform::SocketHandle systemSocketOf(int32_t handle) {
    InternalLockGuard lock;
    const SocketRecord& record = networkLayer().records[handle];
    return record.slot >= 0 ? socketSlots()[record.slot].socket : platform::kInvalidSocket;
}

class FailedClose : public ListenerFixture, public ::testing::WithParamInterface<uint32_t> {
protected:
    FailedClose() { maxConnections = GetParam(); }
};

TEST_P(FailedClose, ConnectionIsFreedAndTheNextConsoleIsServed) {
    LoopbackClient first;
    connectAndWait(first);
    ASSERT_NE(child(1), nullptr);
    const int32_t handle = child(1)->driverHandle();

    // Closing the system socket behind the layer's back makes the layer's
    // own close fail (not a socket any more), as a failing closesocket does.
    const platform::SocketHandle socket = systemSocketOf(handle);
    ASSERT_NE(socket, platform::kInvalidSocket);
    ASSERT_EQ(platform::sockClose(socket), 0);
    ASSERT_EQ(child(1)->close(), VCOM_RTN_SUCCESS);
    ++callback->step;
    server->process(callback.get());
    EXPECT_EQ(callback->connectionCalls().back(), call("onDisconnected", 0, 1));

    EXPECT_EQ(server->getConnection(1), nullptr);
    EXPECT_EQ(server->countConnections(), 0u);
    EXPECT_EQ(VComSocketMapper::instance().count(), 1) << "only the listener is registered";

    // The next console is served as connection 1, on the record number the
    // failed close gave back, and its bytes reach it.
    LoopbackClient next;
    connectAsConnectionOne(next);
    ASSERT_NE(child(1), nullptr);
    EXPECT_EQ(child(1)->driverHandle(), handle);
    ASSERT_TRUE(next.sendAll({'k', 'e', 'y'}, pump));
    ASSERT_TRUE(pumpUntil([&] { return callback->received.size() >= 3; }));
    EXPECT_EQ(callback->received, (std::vector<uint8_t>{'k', 'e', 'y'}));
    EXPECT_TRUE(next.staysOpen(pump, 20));
}

INSTANTIATE_TEST_SUITE_P(Limits, FailedClose, ::testing::Values(1u, 2u),
                         [](const ::testing::TestParamInfo<uint32_t>& limit) {
                             return "max" + std::to_string(limit.param);
                         });

} // namespace
} // namespace Quillet::testing_support::vcom_objects_tests
