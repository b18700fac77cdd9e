// The connection service as a host component: its trace lines, interface
// queries, registration with the host, the start of the listener (also when
// its port is taken), terminate, and a new service after the old one.
#include <gtest/gtest.h>

#include <string>

#include "service/console_port.h"
#include "tests/service/service_test_support.h"
#include "vcom/heap_manager.h"
#include "vcom/vs_system.h"

namespace Quillet::testing_support::service_tests {
namespace {

// Lets the expected texts below use plain "\n", whatever line ending the captured standard output
// has. std::remove only moves the kept characters forward; the erase then cuts the leftover tail.
std::string withoutCarriageReturns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// Counts matches that do not overlap, since the search resumes behind each match: "aa" is found
// once in "aaa". The part must not be empty, or the search would find the same position again and
// again without end.
size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

// Unlike ServiceFixture, this fixture creates no service. Each test makes, initializes and
// releases its own, because those steps are what is being tested. The host is a member, so it
// outlives every service a test body creates and releases.
class ServiceLifecycle : public ::testing::Test {
protected:
    // With "0" the listener gets some free port, so tests read the real number from
    // listeningPort() once the server has started. A test that needs a certain port sets the
    // variable again before it creates its service.
    void SetUp() override { setConsolePortVariable("0"); }
    void TearDown() override { setConsolePortVariable(nullptr); }

    // The pass is raised before the host runs, so events a handler records during the first idle
    // call carry pass 1, and pass 0 means before any idle call.
    void idle() {
        ++pass;
        host.idle();
    }

    StubHost host;
    int pass = 0;
    Pump pump = [this] { idle(); };
};

TEST_F(ServiceLifecycle, TraceLinesOfALifetime) {
    ::testing::internal::CaptureStdout();
    // The capture has to be on already, because creating the service prints the first two expected
    // lines.
    VComPlus_Qel* service = createService();
    ASSERT_NE(service, nullptr);
    void* idlePart = nullptr;
    ASSERT_EQ(service->queryInterface(IIdleHandler::iid.data(), &idlePart), kResultOk);
    // Gives back the reference the query added. Without this, the release at the end would return
    // 1 and the destructor's line would be missing from the trace.
    static_cast<IIdleHandler*>(idlePart)->release();
    service->initialize(&host);
    idle();
    {
        LoopbackClient client;
        ASSERT_TRUE(client.connect(static_cast<uint16_t>(service->listeningPort())));
        ASSERT_TRUE(pumpUntil(pump, [&] { return service->serverSocket()->getConnection(1) != nullptr; }));
        client.close();
        // Waits until the service itself has dropped the connection, so that onDisconnected is
        // printed ahead of the line from terminate.
        ASSERT_TRUE(pumpUntil(pump, [&] { return service->serverSocket()->getConnection(1) == nullptr; }));
    }
    service->terminate();
    EXPECT_EQ(service->release(), 0u);
    const std::string printed = withoutCarriageReturns(::testing::internal::GetCapturedStdout());
    // The whole output is compared, so an extra, missing or reordered line fails the test, not
    // just a wrong text.
    EXPECT_EQ(printed, "VComPlus_Qel::createInstance\n"
                       "VComPlus_Qel::VComPlus_Qel\n"
                       "VComPlus_Qel::queryInterface\n"
                       "VComPlus_Qel::initialize\n"
                       "VComPlus::onAccepted\n"
                       "VComPlus::onConnected\n"
                       "VComPlus::onDisconnected\n"
                       "VComPlus_Qel::terminate\n"
                       "VComPlus_Qel::~VComPlus_Qel\n");
}

TEST_F(ServiceLifecycle, QueryInterfaceHandsOutTheObjectOrItsIdlePart) {
    VComPlus_Qel* service = createService();
    ASSERT_NE(service, nullptr);
    struct Case {
        const char* name;
        const uint8_t* iid;
        // Holds the exact address expected. The service has several base classes, so its
        // IIdleHandler part can lie at another address than its IPluginBase part, and the casts in
        // the table choose which one is meant. Null means the query must be refused.
        void* expected;
    };
    const TuidBytes unknownId = makeTuid(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
    const Case cases[] = {
        {"FUnknown", FUnknown::iid.data(), static_cast<IPluginBase*>(service)},
        {"IPluginBase", IPluginBase::iid.data(), static_cast<IPluginBase*>(service)},
        {"IIdleHandler", IIdleHandler::iid.data(), static_cast<IIdleHandler*>(service)},
        {"IHostServiceLocator", IHostServiceLocator::iid.data(), nullptr},
        {"unknown", unknownId.data(), nullptr},
        {"null", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // Starting from a value that is not null shows that a refused query writes null to the
        // output itself rather than leaving it untouched.
        void* object = reinterpret_cast<void*>(&service); // anything not null
        const tresult result = service->queryInterface(c.iid, &object);
        EXPECT_EQ(object, c.expected) << c.name;
        if (c.expected != nullptr) {
            EXPECT_EQ(result, kResultOk) << c.name;
            // Creation left one reference and the query made it two, so this release returns 1 and
            // each case starts again from a single reference.
            EXPECT_EQ(service->release(), 1u) << c.name << ": the query added one reference";
        } else {
            EXPECT_EQ(result, kNoInterface) << c.name;
        }
    }
    // A known interface id does not help when there is nowhere to store the result: the answer is
    // kInvalidArgument, not kNoInterface.
    EXPECT_EQ(service->queryInterface(FUnknown::iid.data(), nullptr), kInvalidArgument);
    EXPECT_EQ(service->addRef(), 2u);
    EXPECT_EQ(service->release(), 1u);
    EXPECT_EQ(VComPlus_Qel::instance, service);
    EXPECT_EQ(service->release(), 0u);
    EXPECT_EQ(VComPlus_Qel::instance, nullptr);
}

TEST_F(ServiceLifecycle, InitializeRegistersTheIdleHandlerAndTerminateRemovesIt) {
    VComPlus_Qel* service = createService();
    ASSERT_EQ(service->initialize(&host), kResultOk);
    ASSERT_EQ(host.idleManager.handlers.size(), 1u);
    EXPECT_EQ(host.idleManager.handlers[0], static_cast<IIdleHandler*>(service));
    EXPECT_EQ(host.idleManager.references, 0) << "the manager is released after use";
    EXPECT_EQ(host.references, 0) << "the locator is kept without a reference";
    // Initialize only registers the service and starts the worker; opening the listener is left to
    // an idle call.
    EXPECT_TRUE(service->startPending());
    EXPECT_EQ(VCOM::vswsState(), VCOM::kLayerRunning) << "the worker runs before the first idle call";
    EXPECT_EQ(service->terminate(), kResultOk);
    EXPECT_TRUE(host.idleManager.handlers.empty());
    EXPECT_EQ(host.idleManager.references, 0);
    service->release();
}

// The flags say what the host does offer, so the missing service is the one whose flag is false.
struct MissingService {
    const char* name;
    bool locator;
    bool idleManager;
};

// Test names carry the case name already; print only that.
inline std::ostream& operator<<(std::ostream& out, const MissingService& c) { return out << c.name; }

class ServiceWithoutHostServices : public ServiceLifecycle, public ::testing::WithParamInterface<MissingService> {};

TEST_P(ServiceWithoutHostServices, InitializeStillAnswersZeroButNothingIsRegistered) {
    // The stub's offers must be set before initialize, which is when the service asks the host for
    // its idle manager.
    host.offersLocator = GetParam().locator;
    host.offersIdleManager = GetParam().idleManager;
    VComPlus_Qel* service = createService();
    // The result does not tell the caller that registration failed; only the empty handler list
    // shows it. Terminate must then also succeed with nothing to remove.
    EXPECT_EQ(service->initialize(&host), kResultOk);
    EXPECT_TRUE(host.idleManager.handlers.empty());
    EXPECT_EQ(service->terminate(), kResultOk);
    service->release();
}

INSTANTIATE_TEST_SUITE_P(Cases, ServiceWithoutHostServices,
                         ::testing::Values(MissingService{"NoLocator", false, true},
                                           MissingService{"NoIdleManager", true, false}),
                         [](const ::testing::TestParamInfo<MissingService>& p) { return std::string(p.param.name); });

TEST_F(ServiceLifecycle, FirstIdleCallStartsTheServerAndDoesNothingElse) {
    VComPlus_Qel* service = createService();
    RecordingHandler handler(&pass);
    service->initialize(&host);
    ASSERT_TRUE(attachToConnectionService(&handler));
    EXPECT_EQ(service->listeningPort(), -1);
    const uint8_t early = 7;
    // Sending already succeeds although no listener exists yet: the byte is queued, not refused.
    EXPECT_TRUE(handler.send(&early, 1, 1));

    idle();
    EXPECT_FALSE(service->startPending());
    EXPECT_GT(service->listeningPort(), 0);
    EXPECT_TRUE(handler.events.empty());

    // The byte queued before the first idle call is still queued: once the
    // worker has accepted a console, the next idle call attaches it and
    // writes the byte to it.
    LoopbackClient client;
    ASSERT_TRUE(client.connect(static_cast<uint16_t>(service->listeningPort())));
    // Waits without a pump, so no idle call runs and only the worker can make progress. The two
    // records are the listener and the accepted connection.
    ASSERT_TRUE(pumpUntil(nullptr, [] { return layerUse().records == 2; }));
    idle();
    EXPECT_EQ(handler.count("onConnected"), 1);
    // Again no pump: the single idle call above must have both reported the connection and handed
    // over the queued byte.
    ASSERT_TRUE(client.receiveAtLeast(1, nullptr));
    EXPECT_EQ(client.received(), std::vector<uint8_t>{early});
    service->terminate();
    service->release();
}

TEST_F(ServiceLifecycle, PortTakenKeepsTheStartPendingUntilThePortIsFree) {
    PortBlocker blocker;
    ASSERT_GT(blocker.port(), 0);
    const std::string portText = std::to_string(blocker.port());
    setConsolePortVariable(portText.c_str());
    VComPlus_Qel* service = createService();
    RecordingHandler handler(&pass);
    service->initialize(&host);
    attachToConnectionService(&handler);

    ::testing::internal::CaptureStdout();
    // Taken before the first attempt, so the time measured below covers the whole wait between the
    // failed try and the successful one.
    const uint64_t firstTry = platform::monotonicMs();
    idle();
    EXPECT_TRUE(service->startPending()) << "a listener that did not open is no success";
    EXPECT_EQ(service->listeningPort(), -1);
    // These calls follow at once on the failed one. In all, 21 idle calls find the port taken, yet
    // the failure line may be printed only once.
    for (int i = 0; i < 20; ++i) {
        idle();
    }
    blocker.release();
    ASSERT_TRUE(pumpUntil(pump, [&] { return !service->startPending(); }));
    const uint64_t started = platform::monotonicMs();
    const std::string printed = withoutCarriageReturns(::testing::internal::GetCapturedStdout());
    // Without a pause between tries, the start would succeed right after the blocker lets go, far
    // sooner than 900 ms. The limit lies a little under a second to leave room for timing.
    EXPECT_GE(started - firstTry, 900u) << "tries at most about once a second";
    EXPECT_EQ(occurrences(printed, "VComPlus_Server::startServer - cannot listen on port " + portText +
                                       ": VCOM::IVCom::VCOM_RTN_OBJECT_ERROR\n"),
              1u)
        << printed;
    EXPECT_EQ(occurrences(printed, "VComPlus_Server::startServer - listening on port " + portText + "\n"), 1u)
        << printed;
    EXPECT_EQ(service->listeningPort(), std::stoi(portText));

    LoopbackClient client;
    ASSERT_TRUE(client.connect(static_cast<uint16_t>(std::stoi(portText))));
    ASSERT_TRUE(pumpUntil(pump, [&] { return handler.count("onConnected") == 1; }));
    service->terminate();
    service->release();
}

TEST_F(ServiceLifecycle, PortVariableChoosesThePortOrFallsBackToTheDefault) {
    struct Case {
        const char* value; // null: not set
        uint16_t port;
        bool complains;
    };
    // An empty value counts as not set and brings no complaint. "0" is a valid choice, 65535 is
    // the highest port and 65536 is already refused. Leading zeros are read as decimal, so "0080"
    // gives 80, while a sign, a leading space or a trailing letter rejects the whole text.
    const Case cases[] = {
        {nullptr, 49344, false}, {"", 49344, false},           {"0", 0, false},
        {"5000", 5000, false},   {"65535", 65535, false},      {"65536", 49344, true},
        {"49x", 49344, true},    {"-1", 49344, true},          {" 80", 49344, true},
        {"0080", 80, false},     {"99999999999", 49344, true},
    };
    for (const Case& c : cases) {
        setConsolePortVariable(c.value);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(consolePortFromEnvironment(), c.port) << (c.value != nullptr ? c.value : "(unset)");
        const std::string printed = withoutCarriageReturns(::testing::internal::GetCapturedStdout());
        // Compares two truth values, so the message must appear for a bad value and must also stay
        // away for a good one.
        EXPECT_EQ(printed.find("KX_CONSOLE_PORT is not a port number, using 49344\n") != std::string::npos, c.complains)
            << printed;
    }
}

TEST_F(ServiceLifecycle, TerminateFreesEverythingAndANewServiceServesAgain) {
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The tracked heap logs each block; every block taken is given back.
        ::testing::internal::CaptureStdout();
        // Switched on before the service is created and off right after terminate. The counts
        // therefore require terminate itself to give back every tracked block, without waiting for
        // the final release.
        HLIB::setLogSwitch(0, true);
        VComPlus_Qel* service = createService();
        RecordingHandler handler(&pass);
        ASSERT_EQ(service->initialize(&host), kResultOk);
        ASSERT_TRUE(attachToConnectionService(&handler));
        idle();
        ASSERT_FALSE(service->startPending());
        LoopbackClient client;
        ASSERT_TRUE(client.connect(static_cast<uint16_t>(service->listeningPort())));
        ASSERT_TRUE(pumpUntil(pump, [&] { return handler.count("onConnected") == 1; }));
        // Differs in each round, 0 to 3, so a byte left over from an earlier service would not
        // pass for this round's.
        const uint8_t ping = static_cast<uint8_t>(round);
        ASSERT_TRUE(handler.send(&ping, 1, 1));
        ASSERT_TRUE(client.receiveAtLeast(1, pump));
        EXPECT_EQ(client.received(), std::vector<uint8_t>{ping});

        EXPECT_EQ(service->terminate(), kResultOk);
        HLIB::setLogSwitch(0, false);
        const std::string log = withoutCarriageReturns(::testing::internal::GetCapturedStdout());
        // Guards the next check, which would also hold with 0 equal to 0 if the log had stayed
        // silent.
        EXPECT_GT(occurrences(log, "GlobalHeapManager::new"), 0u);
        EXPECT_EQ(occurrences(log, "GlobalHeapManager::new"), occurrences(log, "GlobalHeapManager::delete"));
        EXPECT_EQ(occurrences(log, "[NG]"), 0u);

        EXPECT_TRUE(client.waitPeerClosed(nullptr)) << "terminate closed the console's connection";
        // The service object still exists here, as the test holds its reference until the end of
        // the round; terminate took down only what it had started.
        EXPECT_EQ(service->serverSocket(), nullptr);
        EXPECT_EQ(VCOM::VComSocketMapper::instance().count(), 0);
        EXPECT_EQ(VCOM::vswsState(), VCOM::kLayerStopped);
        EXPECT_FALSE(VCOM::vsIsInitialised());
        for (int32_t i = 0; i < VCOM::kSocketSlotCount; ++i) {
            EXPECT_EQ(VCOM::socketSlots()[i].inUse, 0) << "slot " << i;
        }
        for (const VCOM::SocketRecord& record : VCOM::networkLayer().records) {
            EXPECT_EQ(record.state, VCOM::RecordState::Free);
        }
        // Terminate detaches the handler too, so a later send returns false instead of reaching a
        // stopped service.
        EXPECT_EQ(handler.service, nullptr);
        EXPECT_EQ(handler.handlerIndex, -1);
        EXPECT_FALSE(handler.send(&ping, 1, 1));
        EXPECT_TRUE(host.idleManager.handlers.empty());
        EXPECT_EQ(service->release(), 0u);
        EXPECT_EQ(VComPlus_Qel::instance, nullptr);
    }
}

TEST_F(ServiceLifecycle, ReleaseWithoutTerminateStillStopsTheNetwork) {
    VComPlus_Qel* service = createService();
    service->initialize(&host);
    idle();
    LoopbackClient client;
    ASSERT_TRUE(client.connect(static_cast<uint16_t>(service->listeningPort())));
    pumpUntil(pump, [&] { return service->serverSocket()->getConnection(1) != nullptr; });
    // The last release must do the work of terminate as well. If the idle handler stayed
    // registered, the host's next idle call would go to a destroyed object.
    EXPECT_EQ(service->release(), 0u);
    EXPECT_TRUE(host.idleManager.handlers.empty());
    EXPECT_EQ(VCOM::vswsState(), VCOM::kLayerStopped);
    EXPECT_TRUE(client.waitPeerClosed(nullptr));
}

} // namespace
} // namespace Quillet::testing_support::service_tests
