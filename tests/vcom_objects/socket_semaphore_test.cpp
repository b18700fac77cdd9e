// The socket semaphore "SEM_SOCK": every section that takes it gives back
// the one it took, also when the system tables were set up anew meanwhile.
#include <gtest/gtest.h>

#include "vcom/objects/vcom_abstract_socket.h"
#include "vcom/objects/vcom_tcp_server_child_socket.h"
#include "vcom/vs_system.h"

namespace Quillet::testing_support::vcom_objects_tests {

using namespace Quillet::VCOM;

namespace {

// A wake-up target that makes the socket semaphore (as the next socket
// object built would) while an event is being recorded.
class SemaphoreMakingWakeup final : public IVComWakeupFunction {
public:
    VComResult wakeup(uint16_t, IVCom*) override {
        made = socketSemaphore();
        ++calls;
        return VCOM_RTN_SUCCESS;
    }
    uint16_t made = 0;
    int calls = 0;
};

// A wake-up target that takes the system tables down and up again and makes
// the socket semaphore anew while an event is being recorded.
class TableRenewingWakeup final : public IVComWakeupFunction {
public:
    VComResult wakeup(uint16_t, IVCom*) override {
        if (made == 0) { // once
            vsExit();
            vsInit();
            made = socketSemaphore();
        }
        return VCOM_RTN_SUCCESS;
    }
    uint16_t made = 0;
};

TEST(SocketSemaphore, SectionSpanningANewSetUpGivesNothingToTheNewSemaphore) {
    ASSERT_EQ(vsInit(), VS_OK);
    TableRenewingWakeup wakeup;
    {
        VComTcpServerChildSocket socket;
        const uint16_t first = socketSemaphore();
        ASSERT_NE(first, 0);
        ASSERT_EQ(socket.setup(0, &wakeup), VCOM_RTN_SUCCESS);
        ASSERT_EQ(socket.close(), VCOM_RTN_SUCCESS); // its section records the close event and wakes
        ASSERT_NE(wakeup.made, 0);
        EXPECT_EQ(wakeup.made, first) << "the new tables give the number out again";

        VsSemaphoreInfo info{};
        ASSERT_TRUE(vsSemaphoreInfo(wakeup.made, &info));
        EXPECT_STREQ(info.name, "SEM_SOCK");
        EXPECT_EQ(info.count, 1) << "a count above 1 lets two threads into a section at once";
        EXPECT_EQ(info.waiters, 0);
    }
    EXPECT_EQ(vsExit(), VS_OK);
}

TEST(SocketSemaphore, SectionGivesBackOnlyWhatItTook) {
    ASSERT_EQ(vsInit(), VS_OK);
    SemaphoreMakingWakeup wakeup;
    {
        VComTcpServerChildSocket socket;
        ASSERT_NE(socketSemaphore(), 0);
        ASSERT_EQ(socket.setup(0, &wakeup), VCOM_RTN_SUCCESS);

        // The tables go down and come up again: the semaphore the socket
        // knew is gone, so the next section runs without one ...
        ASSERT_EQ(vsExit(), VS_OK);
        ASSERT_EQ(vsInit(), VS_OK);
        ASSERT_EQ(socket.close(), VCOM_RTN_SUCCESS); // records its close event and wakes
        ASSERT_EQ(wakeup.calls, 1);
        ASSERT_NE(wakeup.made, 0);

        // ... and must not give back the one made inside it.
        VsSemaphoreInfo info{};
        ASSERT_TRUE(vsSemaphoreInfo(wakeup.made, &info));
        EXPECT_STREQ(info.name, "SEM_SOCK");
        EXPECT_EQ(info.count, 1);
        EXPECT_EQ(info.waiters, 0);

        // It still works as a lock: the next section takes and gives it.
        ASSERT_EQ(socket.close(), VCOM_RTN_SUCCESS);
        ASSERT_TRUE(vsSemaphoreInfo(wakeup.made, &info));
        EXPECT_EQ(info.count, 1);
        EXPECT_EQ(wakeup.calls, 2);
    }
    EXPECT_EQ(vsExit(), VS_OK);
}

} // namespace
} // namespace Quillet::testing_support::vcom_objects_tests
