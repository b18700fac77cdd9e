// The connection service while a host acts inside a handler's call: several
// handlers (one per extension instance) while one of them lets the host run
// its idle loop again, and a host that drops its last reference to the
// service, with or without terminating it first.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/service/service_test_support.h"

namespace Quillet::testing_support::service_tests {
namespace {

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

struct NestedIdleCase {
    const char* name;
    int handlers;       // attached, the fixture's own first
    int nesting;        // the entry that runs the idle loop inside its first delivery
    bool consoleLeaves; // meanwhile the console goes instead of sending more
};

// Test names carry the case name already; print only that.
inline std::ostream& operator<<(std::ostream& out, const NestedIdleCase& c) { return out << c.name; }

class ServiceNestedIdle : public ServiceFixture, public ::testing::WithParamInterface<NestedIdleCase> {};

TEST_P(ServiceNestedIdle, EveryHandlerSeesEveryByteOnceInArrivalOrder) {
    const NestedIdleCase& c = GetParam();
    std::vector<std::unique_ptr<RecordingHandler>> others;
    std::vector<RecordingHandler*> all = {&handler};
    for (int i = 1; i < c.handlers; ++i) {
        others.push_back(std::make_unique<RecordingHandler>(&pass));
        ASSERT_TRUE(attachToConnectionService(others.back().get()));
        all.push_back(others.back().get());
    }
    LoopbackClient client;
    connectAndWait(client);

    // While "abc" is being handled by one handler, "d" arrives (or the
    // console goes) and the host runs its idle loop until that handler has
    // seen it.
    RecordingHandler& nesting = *all[static_cast<size_t>(c.nesting)];
    nesting.whileFirstDelivery = [&] {
        if (c.consoleLeaves) {
            client.close();
            EXPECT_TRUE(pumpUntil([&] { return nesting.ended() == 1; }, 2000));
        } else {
            ASSERT_TRUE(client.sendAll({'d'}, Pump()));
            EXPECT_TRUE(pumpUntil([&] { return nesting.received.size() >= 4; }, 2000));
        }
    };
    std::string expected = c.consoleLeaves ? "abc" : "abcd";
    const auto allHave = [&](size_t count) {
        for (const RecordingHandler* h : all) {
            if (h->received.size() < count || (c.consoleLeaves && h->ended() == 0)) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(client.sendAll({'a', 'b', 'c'}, pump));
    ASSERT_TRUE(pumpUntil([&] { return allHave(expected.size()); }));
    if (!c.consoleLeaves) {
        ASSERT_TRUE(client.sendAll({'e'}, pump));
        expected += 'e';
        ASSERT_TRUE(pumpUntil([&] { return allHave(expected.size()); }));
    }
    for (int i = 0; i < 20; ++i) {
        idle();
    }
    for (size_t i = 0; i < all.size(); ++i) {
        const RecordingHandler& h = *all[i];
        EXPECT_EQ(std::string(h.received.begin(), h.received.end()), expected) << "handler " << i;
        EXPECT_EQ(h.changedUnderHandler, 0) << "handler " << i;
        // The bytes of a connection come before the report of its end.
        bool ended = false;
        for (const HandlerEvent& e : h.events) {
            ended = ended || e.name == "onDisconnected";
            EXPECT_FALSE(ended && e.name == "onReceiveData") << "handler " << i << ": bytes after the end";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ServiceNestedIdle,
                         ::testing::Values(NestedIdleCase{"FirstOfTwo", 2, 0, false},
                                           NestedIdleCase{"MiddleOfThree", 3, 1, false},
                                           NestedIdleCase{"LastOfThree", 3, 2, false},
                                           NestedIdleCase{"FirstOfTwoWhileTheConsoleGoes", 2, 0, true}),
                         [](const ::testing::TestParamInfo<NestedIdleCase>& p) { return std::string(p.param.name); });

struct LastReferenceCase {
    const char* name;
    const char* during;  // the handler operation inside which the host acts
    bool terminateFirst; // a quit: terminate, then release
};

// Test names carry the case name already; print only that.
inline std::ostream& operator<<(std::ostream& out, const LastReferenceCase& c) { return out << c.name; }

class ServiceLastReference : public ServiceFixture, public ::testing::WithParamInterface<LastReferenceCase> {};

TEST_P(ServiceLastReference, DroppedInsideAHandlerCallGoesWhenTheIdleCallReturns) {
    const LastReferenceCase& c = GetParam();
    const std::string during = c.during;
    bool acted = false;
    bool aliveInside = false;
    handler.whileCalled = [&](const std::string& name) {
        if (acted || name != during) {
            return;
        }
        acted = true;
        if (c.terminateFirst) {
            service->terminate();
        }
        service->release();
        aliveInside = VComPlus_Qel::instance == service;
    };
    LoopbackClient client;
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(client.connect(port));
    if (during == "onReceiveData" || during == "onDisconnected") {
        ASSERT_TRUE(pumpUntil([&] { return acted || handler.count("onConnected") == 1; }));
        if (during == "onReceiveData") {
            ASSERT_TRUE(client.sendAll({'a', 'b', 'c'}, pump));
        } else {
            client.close();
        }
    }
    const bool done = pumpUntil([&] { return acted; });
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done);
    service = nullptr; // the host holds no reference any more

    EXPECT_TRUE(aliveInside) << "destroyed inside its own idle call";
    EXPECT_EQ(VComPlus_Qel::instance, nullptr) << "still alive after its idle call";
    EXPECT_EQ(occurrences(printed, "VComPlus_Qel::~VComPlus_Qel\n"), 1u) << printed;
    EXPECT_EQ(handler.service, nullptr);
    EXPECT_EQ(handler.handlerIndex, -1);
    const LayerUse use = layerUse();
    EXPECT_EQ(use.slots, 0) << "the listener and the connection are closed";
    EXPECT_EQ(use.records, 0);
    EXPECT_TRUE(host.idleManager.handlers.empty());
    EXPECT_EQ(host.idleManager.references, 0);
    // The host goes on idling without the service.
    for (int i = 0; i < 5; ++i) {
        idle();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ServiceLastReference,
                         ::testing::Values(LastReferenceCase{"ReleasedWhileHandlingBytes", "onReceiveData", false},
                                           LastReferenceCase{"QuitWhileHandlingBytes", "onReceiveData", true},
                                           LastReferenceCase{"ReleasedWhileAConsoleIsAccepted", "onAccepted", false},
                                           LastReferenceCase{"QuitWhileAConsoleConnects", "onConnected", true},
                                           LastReferenceCase{"QuitWhileTheConsoleGoes", "onDisconnected", true}),
                         [](const ::testing::TestParamInfo<LastReferenceCase>& p) {
                             return std::string(p.param.name);
                         });

} // namespace
} // namespace Quillet::testing_support::service_tests
