// The socket mapper: its table of entries and the routing of completions by
// driver handle and event type.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/vcom/driver_code_compare.h"
#include "vcom/objects/vcom_abstract_tcp_socket.h"
#include "vcom/objects/vcom_socket_mapper.h"
#include "vcom/vs_system.h"

namespace Quillet::testing_support::vcom_objects_tests {

using namespace Quillet::VCOM;

namespace {

// A socket object holding a made-up driver handle (outside the network
// layer's range, so closing it changes nothing there) that records which
// event operation the mapper called.
class ProbeSocket final : public VComAbstractTcpSocket {
public:
    explicit ProbeSocket(int32_t handle) { markOpen(-1, handle); }
    ~ProbeSocket() override { VComSocketMapper::instance().removeSocket(this); }
    ProbeSocket(const ProbeSocket&) = delete;
    ProbeSocket& operator=(const ProbeSocket&) = delete;

    // Registers like an opened socket does: mapper index and handle.
    int32_t registerWithMapper() {
        const MapperEntry entry = VComSocketMapper::instance().add(this);
        if (entry.stored()) {
            markOpen(entry.index, driverHandle());
        }
        return entry.index;
    }

    VComResult onConnectEvent(int32_t value) override { return note("connect", value); }
    VComResult onAcceptEvent(int32_t value) override { return note("accept", value); }
    VComResult onReceiveEvent(int32_t value) override { return note("receive", value); }
    VComResult onSendEvent(int32_t value) override { return note("send", value); }

    std::string last;
    int32_t lastValue = 0;
    // Runs inside each event operation, while the mapper holds SEM_SMAP.
    std::function<void()> during;

private:
    VComResult note(const char* what, int32_t value) {
        last = what;
        lastValue = value;
        if (during) {
            during();
        }
        return VCOM_RTN_SUCCESS;
    }
};

class Mapper : public ::testing::Test {
protected:
    void SetUp() override {
        vsInit();
        ASSERT_EQ(mapper.count(), 0);
    }
    void TearDown() override {
        probes.clear();
        EXPECT_EQ(mapper.count(), 0);
        vsExit();
    }
    ProbeSocket* probe(int32_t handle) {
        probes.push_back(std::make_unique<ProbeSocket>(handle));
        return probes.back().get();
    }

    VComSocketMapper& mapper = VComSocketMapper::instance();
    std::vector<std::unique_ptr<ProbeSocket>> probes;
};

TEST_F(Mapper, AddTakesTheFirstFreeEntryAndRemoveLowersTheHighest) {
    // The highest entry never drops below 0 once used; bring it there
    // whatever ran before: fill the table, then empty it from the top.
    for (int32_t i = 0; i < kMapperEntries; ++i) {
        ASSERT_EQ(mapper.add(probe(4000 + i)).index, i);
    }
    for (int32_t i = kMapperEntries - 1; i >= 0; --i) {
        ASSERT_EQ(mapper.remove(4000 + i), VCOM_RTN_SUCCESS);
        ASSERT_EQ(mapper.highestIndex(), i > 0 ? i - 1 : 0);
    }
    probes.clear();

    EXPECT_EQ(mapper.add(probe(1000)).index, 0);
    EXPECT_EQ(mapper.add(probe(1001)).index, 1);
    EXPECT_EQ(mapper.add(probe(1002)).index, 2);
    EXPECT_EQ(mapper.highestIndex(), 2);

    EXPECT_EQ(mapper.remove(1001), VCOM_RTN_SUCCESS);
    EXPECT_EQ(mapper.highestIndex(), 2) << "a lower entry does not move the highest";
    EXPECT_EQ(mapper.remove(1002), VCOM_RTN_SUCCESS);
    EXPECT_EQ(mapper.highestIndex(), 0) << "down to the next entry in use";
    EXPECT_EQ(mapper.remove(1000), VCOM_RTN_SUCCESS);
    EXPECT_EQ(mapper.highestIndex(), 0) << "unchanged when no lower entry is in use";
    EXPECT_EQ(mapper.remove(1000), VCOM_RTN_ERROR);

    EXPECT_EQ(mapper.add(probe(1003)).index, 0) << "freed entries are used again";
    EXPECT_EQ(mapper.add(nullptr).code, VCOM_RTN_ERROR);
}

TEST_F(Mapper, SixtyFourEntriesAtMost) {
    for (int32_t i = 0; i < kMapperEntries; ++i) {
        ASSERT_EQ(mapper.add(probe(2000 + i)).index, i);
    }
    const MapperEntry refused = mapper.add(probe(3000));
    EXPECT_EQ(refused.code, VCOM_RTN_ERROR);
    EXPECT_EQ(refused.index, -1) << "a full table names no entry";
    EXPECT_EQ(mapper.count(), kMapperEntries);
    EXPECT_EQ(mapper.highestIndex(), kMapperEntries - 1);
}

TEST_F(Mapper, DispatchCallsTheOperationThatTheEventTypeSelects) {
    struct Case {
        int32_t type;
        const char* operation; // empty: none
    };
    const Case cases[] = {
        {kEventAcceptFinished, "accept"},
        {kEventConnectFinished, "connect"},
        {kEventSendFinished, "send"},
        {kEventReceiveFinished, "receive"},
        {kEventDatagramSent, "send"},
        {kEventDatagramReceived, "receive"},
        {6, ""},
        {-1, ""},
    };
    ProbeSocket* other = probe(1100);
    ProbeSocket* target = probe(1101);
    ASSERT_GE(mapper.add(other).index, 0);
    ASSERT_GE(mapper.add(target).index, 0);
    int32_t value = 40;
    for (const Case& c : cases) {
        target->last.clear();
        const DriverEvent event{c.type, ++value};
        EXPECT_EQ(mapper.dispatch(1101, &event), VCOM_RTN_SUCCESS) << c.type;
        EXPECT_EQ(target->last, c.operation) << c.type;
        if (*c.operation != '\0') {
            EXPECT_EQ(target->lastValue, value) << c.type;
        }
        EXPECT_TRUE(other->last.empty()) << c.type;
    }
}

TEST_F(Mapper, DispatchForAnUnknownHandleDoesNothing) {
    ProbeSocket* known = probe(1200);
    ASSERT_GE(mapper.add(known).index, 0);
    const DriverEvent event{kEventReceiveFinished, 5};
    EXPECT_EQ(mapper.dispatch(1201, &event), VCOM_RTN_ERROR);
    EXPECT_EQ(mapper.dispatch(1200, nullptr), VCOM_RTN_ERROR);
    socketEventCallback(1200, nullptr);
    EXPECT_TRUE(known->last.empty());
    socketEventCallback(1200, &event);
    EXPECT_EQ(known->last, "receive");
}

TEST_F(Mapper, ResetTakesARegisteredSocketOut) {
    // A socket that is reset while registered must not stay behind in the
    // table, where the worker could still reach it after it is gone.
    ProbeSocket* socket = probe(1300);
    ASSERT_GE(socket->registerWithMapper(), 0);
    EXPECT_EQ(mapper.count(), 1);
    socket->cleanup();
    EXPECT_EQ(mapper.count(), 0);
    EXPECT_EQ(socket->driverHandle(), -1);
}

// The semaphore named name in the current tables: its entry, or count -1.
VsSemaphoreInfo namedSemaphore(const char* name) {
    VsSemaphoreInfo info{};
    for (uint16_t number = kVsNamedSemaphoreLowest; number <= kVsSemaphoreLast; ++number) {
        if (vsSemaphoreInfo(number, &info) && std::string(info.name) == name) {
            return info;
        }
    }
    info.count = -1;
    return info;
}

TEST_F(Mapper, ADispatchThatSpansANewSetUpOfTheTablesGivesNothingToTheNewSemaphore) {
    ProbeSocket* target = probe(1400);
    ASSERT_GE(mapper.add(target).index, 0);
    // The tables go down and come up again while the event is handled, and
    // the table is used again meanwhile: SEM_SMAP is made anew, perhaps
    // under the number the dispatch holds.
    target->during = [&] {
        vsExit();
        vsInit();
        EXPECT_EQ(mapper.count(), 1);
    };
    const DriverEvent event{kEventReceiveFinished, 1};
    EXPECT_EQ(mapper.dispatch(1400, &event), VCOM_RTN_SUCCESS);
    target->during = nullptr;
    VsSemaphoreInfo info = namedSemaphore("SEM_SMAP");
    EXPECT_EQ(info.count, 1) << "a count above 1 lets two threads into the table at once";
    EXPECT_EQ(info.waiters, 0);

    // Still a lock: taken and given back once more.
    EXPECT_EQ(mapper.count(), 1);
    EXPECT_EQ(namedSemaphore("SEM_SMAP").count, 1);
}

} // namespace
} // namespace Quillet::testing_support::vcom_objects_tests
