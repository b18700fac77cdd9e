// Attaching and detaching handlers, and what a handler can do when it is not
// attached.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "tests/service/service_test_support.h"

namespace Quillet::testing_support::service_tests {
namespace {

// Gives each test a service that is created but not initialized, since attaching needs only the
// instance. A test that needs the port calls initialize() itself.
class HandlerTable : public ::testing::Test {
protected:
    void SetUp() override {
        service = createService();
        ASSERT_NE(service, nullptr);
    }
    void TearDown() override {
        // Null when a test has released the service itself. After a test that has already called
        // terminate(), this is the second call, which the service must bear.
        if (service != nullptr) {
            service->terminate();
            service->release();
        }
    }

    VComPlus_Qel* service = nullptr;
};

TEST_F(HandlerTable, SixteenHandlersAttachAndTheSeventeenthStaysDetached) {
    // One handler more than the table has entries, so the last finds it full.
    std::array<RecordingHandler, VComPlus_Qel::kHandlerCount + 1> handlers;
    for (int32_t i = 0; i < VComPlus_Qel::kHandlerCount; ++i) {
        ASSERT_TRUE(attachToConnectionService(&handlers[i])) << i;
        EXPECT_EQ(handlers[i].handlerIndex, i);
        EXPECT_EQ(handlers[i].service, service);
        EXPECT_EQ(service->handlers[i], &handlers[i]);
    }
    RecordingHandler& extra = handlers[VComPlus_Qel::kHandlerCount];
    // The failed attach must leave the handler as it was, with index -1 and no service, and that
    // is the state in which send() and command() return false.
    EXPECT_FALSE(attachToConnectionService(&extra));
    EXPECT_EQ(extra.handlerIndex, -1);
    EXPECT_EQ(extra.service, nullptr);
    const uint8_t byte = 1;
    EXPECT_FALSE(extra.send(&byte, 1, 1));
    EXPECT_FALSE(extra.command("disconnect", 1));

    // A detach frees its entry; the next attach takes the lowest free one.
    detachFromConnectionService(&handlers[5]);
    EXPECT_EQ(handlers[5].handlerIndex, -1);
    EXPECT_EQ(handlers[5].service, nullptr);
    EXPECT_EQ(service->handlers[5], nullptr);
    ASSERT_TRUE(attachToConnectionService(&extra));
    EXPECT_EQ(extra.handlerIndex, 5);

    // Terminate detaches whatever is still attached, here fifteen of the first handlers and extra
    // in entry 5. handlers[5] was detached before and must stay so.
    service->terminate();
    for (RecordingHandler& h : handlers) {
        EXPECT_EQ(h.handlerIndex, -1);
        EXPECT_EQ(h.service, nullptr);
        EXPECT_FALSE(h.send(&byte, 1, 1));
    }
    for (IVComPlusHandler* entry : service->handlers) {
        EXPECT_EQ(entry, nullptr);
    }
}

// The second attach succeeds without doing anything: the handler keeps index 0 and entry 1 stays
// free.
TEST_F(HandlerTable, AttachingTwiceKeepsOneEntry) {
    RecordingHandler handler;
    ASSERT_TRUE(attachToConnectionService(&handler));
    ASSERT_TRUE(attachToConnectionService(&handler));
    EXPECT_EQ(handler.handlerIndex, 0);
    EXPECT_EQ(service->handlers[1], nullptr);
}

TEST_F(HandlerTable, WithoutAServiceNothingAttaches) {
    // The pointer is cleared so that TearDown does not touch the released service.
    service->release();
    service = nullptr;
    ASSERT_EQ(VComPlus_Qel::instance, nullptr);
    RecordingHandler handler;
    EXPECT_FALSE(attachToConnectionService(&handler));
    EXPECT_EQ(handler.handlerIndex, -1);
    EXPECT_EQ(handler.service, nullptr);
    const uint8_t byte = 1;
    EXPECT_FALSE(handler.send(&byte, 1, 1));
    EXPECT_FALSE(handler.command("disconnect", 1));
    // Detaching a handler that was never attached, or null, must do nothing, even with no service
    // there.
    detachFromConnectionService(&handler);
    detachFromConnectionService(nullptr);
    EXPECT_FALSE(attachToConnectionService(nullptr));
}

// A handler that throws from its callbacks must not keep the others from
// theirs, nor let the exception out of the host's idle call.
class ThrowingHandler final : public IVComPlusHandler {
public:
    // Detaches first, so that the table does not keep a pointer to a destroyed handler.
    ~ThrowingHandler() { detachFromConnectionService(this); }
    // Throws an int, which a catch of std::exception would let through.
    void onReceiveData(const uint8_t*, uint32_t, int32_t, uint8_t) override { throw 1; }
    void onConnected(int32_t, uint8_t) override { throw 2; }
};

TEST_F(HandlerTable, HandlerThatThrowsDoesNotStopTheOthers) {
    setConsolePortVariable("0");
    StubHost host;
    int pass = 0;
    ThrowingHandler thrower;
    // The recorder reads pass through this pointer to stamp its events with the idle call they
    // came in.
    RecordingHandler recorder(&pass);
    ASSERT_EQ(service->initialize(&host), kResultOk);
    // Attached first, so the thrower has the lower entry and the recorder comes after it in the
    // table.
    ASSERT_TRUE(attachToConnectionService(&thrower));
    ASSERT_TRUE(attachToConnectionService(&recorder));
    const Pump pump = [&] {
        ++pass;
        host.idle();
    };
    // The service opens its port on an idle call, so listeningPort() is read only after one.
    pump();
    LoopbackClient client;
    ASSERT_TRUE(client.connect(static_cast<uint16_t>(service->listeningPort())));
    ASSERT_TRUE(pumpUntil(pump, [&] { return recorder.count("onConnected") == 1; }));
    ASSERT_TRUE(client.sendAll({9, 9}, pump));
    EXPECT_TRUE(pumpUntil(pump, [&] { return recorder.received.size() == 2; }));
    // The host outlives the service's terminate.
    service->terminate();
    // Removed again so that later tests in this process do not inherit the port setting.
    setConsolePortVariable(nullptr);
}

} // namespace
} // namespace Quillet::testing_support::service_tests
