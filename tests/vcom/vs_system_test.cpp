// Semaphore and thread tables of the network library's system layer.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/support/wait.h"
#include "vcom/vs_system.h"

namespace Quillet::testing_support::vcom_tests {

using namespace Quillet::VCOM;

namespace {

// Exercises the tables of semaphores and threads that exist between vsInit and vsExit, from single
// calls up to several threads competing. Entries are named by numbers that are handed out
// downward, semaphores from 100 and threads from 50, and a number can be given out again after an
// exit. A VsSemaphoreRef therefore remembers a semaphore in a way that lets a stale number be
// recognised. The thread tests start small table threads that report back through shared
// variables. This fixture brings the tables up and down around each test; the last two suites do
// without it and start with the tables down.
class VsSystem : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(vsInit(), VS_OK); }
    void TearDown() override { vsExit(); }
};

TEST_F(VsSystem, SecondInitIsRefusedAndKeepsTheEntries) {
    uint16_t number = 0;
    ASSERT_EQ(vsCreateSemaphore(&number, 1, "KEEP"), VS_OK);
    // The refusal uses the same code that other calls give when the tables are down, so here
    // VS_NOT_SET_UP does not mean that they are missing.
    EXPECT_EQ(vsInit(), VS_NOT_SET_UP);
    VsSemaphoreInfo info{};
    ASSERT_TRUE(vsSemaphoreInfo(number, &info));
    EXPECT_STREQ(info.name, "KEEP");
}

// That makes 51 entries. They can all bear the same name, so a name is a label and not a key; the
// number alone identifies a semaphore.
TEST_F(VsSystem, NamedSemaphoresTakeNumbersFrom100DownTo50) {
    for (uint16_t expected = 100; expected >= 50; --expected) {
        uint16_t number = 0;
        ASSERT_EQ(vsCreateSemaphore(&number, 1, "SEM"), VS_OK);
        EXPECT_EQ(number, expected);
    }
    uint16_t number = 0;
    EXPECT_EQ(vsCreateSemaphore(&number, 1, "ONEMORE"), VS_NO_FREE_ENTRY);
    // A failed create leaves the caller's number as it was.
    EXPECT_EQ(number, 0);
}

TEST_F(VsSystem, SemaphoreKeepsNineCharactersOfItsName) {
    uint16_t number = 0;
    ASSERT_EQ(vsCreateSemaphore(&number, 1, "ABCDEFGHIJKL"), VS_OK);
    VsSemaphoreInfo info{};
    ASSERT_TRUE(vsSemaphoreInfo(number, &info));
    EXPECT_STREQ(info.name, "ABCDEFGHI");
}

TEST_F(VsSystem, WaitAndSignalTrackTheCount) {
    uint16_t number = 0;
    ASSERT_EQ(vsCreateSemaphore(&number, 1, "COUNT"), VS_OK);
    VsSemaphoreInfo info{};
    EXPECT_EQ(vsWaitSemaphore(number), VS_OK);
    ASSERT_TRUE(vsSemaphoreInfo(number, &info));
    EXPECT_EQ(info.count, 0);
    EXPECT_EQ(info.waiters, 0);
    vsSignalSemaphore(number);
    vsSignalSemaphore(number);
    ASSERT_TRUE(vsSemaphoreInfo(number, &info));
    // The count is not held at its starting value of 1. One signal too many on a semaphore used as
    // a lock would let two threads in at once, so waits and signals must be paired.
    EXPECT_EQ(info.count, 2);
}

// Outside 1 to 100 the number itself is refused; inside it, an entry without a semaphore gives
// VS_NOT_SET_UP. Number 1 belongs to the second kind, although named semaphores are not given
// numbers below 50.
TEST_F(VsSystem, SemaphoreNumbersOutsideTheTableOrFreeAreRefused) {
    struct Case {
        uint16_t number;
        int32_t expected;
    };
    const Case cases[] = {
        {0, VS_OUT_OF_RANGE}, {101, VS_OUT_OF_RANGE}, {0xFFFF, VS_OUT_OF_RANGE},
        {1, VS_NOT_SET_UP},   {75, VS_NOT_SET_UP},    {100, VS_NOT_SET_UP},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vsWaitSemaphore(c.number), c.expected) << c.number;
        vsSignalSemaphore(c.number); // nothing happens, nothing is created
        VsSemaphoreInfo info{};
        EXPECT_FALSE(vsSemaphoreInfo(c.number, &info)) << c.number;
    }
}

TEST_F(VsSystem, SemaphoreUsedAsLockBlocksTheSecondTakerUntilReleased) {
    uint16_t number = 0;
    ASSERT_EQ(vsCreateSemaphore(&number, 1, "LOCK"), VS_OK);
    ASSERT_EQ(vsWaitSemaphore(number), VS_OK);
    std::atomic<bool> taken{false};
    std::thread other([&] {
        EXPECT_EQ(vsWaitSemaphore(number), VS_OK);
        taken = true;
        vsSignalSemaphore(number);
    });
    VsSemaphoreInfo info{};
    // Once the other thread is counted as a waiter it has surely reached the wait, so a false
    // "taken" below is not just due to a slow start.
    EXPECT_TRUE(waitUntil([&] { return vsSemaphoreInfo(number, &info) && info.waiters == 1; }));
    // Gives a thread that was wrongly let through the time to set its flag.
    platform::sleepMs(20);
    EXPECT_FALSE(taken.load());
    vsSignalSemaphore(number);
    EXPECT_TRUE(waitUntil([&] { return taken.load(); }));
    other.join();
    ASSERT_TRUE(vsSemaphoreInfo(number, &info));
    // Two waits and two signals have cancelled out, so the count is back at its starting value.
    EXPECT_EQ(info.count, 1);
    EXPECT_EQ(info.waiters, 0);
}

TEST_F(VsSystem, EnsuredSemaphoreIsCreatedAnewAfterExitAndInit) {
    VsSemaphoreRef ref;
    // Number 0 stands for "no semaphore", which is possible because valid numbers begin at 1.
    EXPECT_EQ(vsSemaphoreNumber(ref), 0);
    ASSERT_EQ(vsEnsureSemaphore(ref, 1, "VSWSIF"), 100);
    EXPECT_EQ(vsEnsureSemaphore(ref, 1, "VSWSIF"), 100); // exists: no second one
    EXPECT_EQ(vsSemaphoreNumber(ref), 100);

    ASSERT_EQ(vsExit(), VS_OK);
    // The reference itself was not touched by the exit; its number is checked against the tables
    // when it is read.
    EXPECT_EQ(vsSemaphoreNumber(ref), 0);
    EXPECT_EQ(vsEnsureSemaphore(ref, 1, "VSWSIF"), VS_NOT_SET_UP);
    ASSERT_EQ(vsInit(), VS_OK);

    // Another owner takes number 100 first; the remembered number is stale.
    uint16_t other = 0;
    ASSERT_EQ(vsCreateSemaphore(&other, 1, "OTHER"), VS_OK);
    ASSERT_EQ(other, 100);
    // Semaphore 100 exists again but belongs to OTHER, so a check of the number alone would
    // wrongly accept the old reference.
    EXPECT_EQ(vsSemaphoreNumber(ref), 0);
    // The stale reference is replaced by a new semaphore under the next free number; OTHER's is
    // not taken over.
    EXPECT_EQ(vsEnsureSemaphore(ref, 1, "VSWSIF"), 99);
    VsSemaphoreInfo info{};
    ASSERT_TRUE(vsSemaphoreInfo(99, &info));
    EXPECT_STREQ(info.name, "VSWSIF");
}

// Sockets made on several threads at once share one remembered semaphore:
// they all get the one semaphore made, and reading the remembered number
// while another thread makes it is no race (the thread sanitizer checks).
TEST_F(VsSystem, ThreadsEnsuringOneRememberedSemaphoreAtOnceGetTheSameOne) {
    // Repeated with a new reference each time, to give the race many chances. One semaphore is
    // used up per round, so 20 rounds end at number 81 and stay within the 51 entries.
    for (int round = 0; round < 20; ++round) {
        VsSemaphoreRef ref;
        // Holds the threads back until all of them exist, so that their first calls fall as close
        // together as possible.
        std::atomic<bool> go{false};
        std::array<int32_t, 4> made{};
        std::array<uint16_t, 4> read{};
        std::vector<std::thread> threads;
        for (size_t i = 0; i < made.size(); ++i) {
            threads.emplace_back([&, i] {
                while (!go.load(std::memory_order_acquire)) {
                    std::this_thread::yield();
                }
                // The read may come before or after another thread makes the semaphore, so 0 and
                // the final number are both right; anything else would be a half-made entry. Each
                // thread writes its own array elements, and they are read after the joins.
                read[i] = vsSemaphoreNumber(ref);
                made[i] = vsEnsureSemaphore(ref, 1, "SHARED");
            });
        }
        go.store(true, std::memory_order_release);
        for (std::thread& t : threads) {
            t.join();
        }
        ASSERT_GT(made[0], 0);
        for (size_t i = 0; i < made.size(); ++i) {
            EXPECT_EQ(made[i], made[0]) << "thread " << i;
            EXPECT_TRUE(read[i] == 0 || read[i] == made[0]) << "thread " << i << " read " << read[i];
        }
        EXPECT_EQ(vsSemaphoreNumber(ref), made[0]);
    }
}

TEST_F(VsSystem, RememberedSemaphoreIsTakenAndMadeOnFirstUseInOneStep) {
    VsSemaphoreRef ref;
    // Filled with 7 so that the failed wait has to clear it; a leftover number could later be
    // signalled by mistake.
    VsSemaphoreRef taken{7, 7};
    // A shared wait makes nothing: with no semaphore yet it takes nothing.
    EXPECT_EQ(vsWaitSharedSemaphore(ref, &taken), VS_NOT_SET_UP);
    EXPECT_EQ(taken.number, 0);
    VsSemaphoreInfo info{};
    EXPECT_FALSE(vsSemaphoreInfo(100, &info));

    ASSERT_EQ(vsEnsureAndWaitSemaphore(ref, 1, "VSWSINT", &taken), VS_OK);
    EXPECT_EQ(ref.number, 100);
    EXPECT_EQ(taken.number, 100);
    ASSERT_TRUE(vsSemaphoreInfo(100, &info));
    EXPECT_STREQ(info.name, "VSWSINT");
    // Made with a count of 1 and taken in the same call, which leaves 0.
    EXPECT_EQ(info.count, 0);
    EXPECT_EQ(info.waiters, 0);
    vsSignalSemaphore(taken);
    ASSERT_TRUE(vsSemaphoreInfo(100, &info));
    EXPECT_EQ(info.count, 1);

    // Once made, both forms take the same semaphore; no second one is made.
    for (const bool ensure : {false, true}) {
        const int32_t waited =
            ensure ? vsEnsureAndWaitSemaphore(ref, 1, "VSWSINT", &taken) : vsWaitSharedSemaphore(ref, &taken);
        ASSERT_EQ(waited, VS_OK) << ensure;
        EXPECT_EQ(taken.number, 100) << ensure;
        ASSERT_TRUE(vsSemaphoreInfo(100, &info));
        EXPECT_EQ(info.count, 0) << ensure;
        vsSignalSemaphore(taken);
    }
    // Numbers go downward, so a second semaphore would have appeared as 99.
    EXPECT_FALSE(vsSemaphoreInfo(99, &info));
    ASSERT_TRUE(vsSemaphoreInfo(100, &info));
    EXPECT_EQ(info.count, 1);
}

TEST_F(VsSystem, SectionSpanningExitAndInitLeavesTheNewSemaphoreOfThatNumberAlone) {
    VsSemaphoreRef ref;
    VsSemaphoreRef taken;
    // The section stays open across the exit and the new init, as when one thread takes the tables
    // down while another is still inside.
    ASSERT_EQ(vsEnsureAndWaitSemaphore(ref, 1, "SEM_SOCK", &taken), VS_OK);
    ASSERT_EQ(taken.number, 100);
    ASSERT_EQ(vsExit(), VS_OK);
    ASSERT_EQ(vsInit(), VS_OK);
    uint16_t other = 0;
    ASSERT_EQ(vsCreateSemaphore(&other, 1, "OTHER"), VS_OK);
    ASSERT_EQ(other, 100);

    vsSignalSemaphore(taken); // the section taken before the exit ends here
    VsSemaphoreInfo info{};
    ASSERT_TRUE(vsSemaphoreInfo(100, &info));
    // The signal through the old reference was dropped. Had it gone by the number 100 alone, OTHER
    // would now stand at 2 and admit two threads.
    EXPECT_EQ(info.count, 1);
    VsSemaphoreRef retaken{7, 7};
    // A shared wait refuses the stale reference too, and leaves OTHER's count alone.
    EXPECT_EQ(vsWaitSharedSemaphore(ref, &retaken), VS_NOT_SET_UP);
    EXPECT_EQ(retaken.number, 0);
    ASSERT_TRUE(vsSemaphoreInfo(100, &info));
    EXPECT_EQ(info.count, 1);

    // Made anew under the next free number.
    ASSERT_EQ(vsEnsureAndWaitSemaphore(ref, 1, "SEM_SOCK", &retaken), VS_OK);
    EXPECT_EQ(retaken.number, 99);
    ASSERT_TRUE(vsSemaphoreInfo(99, &info));
    EXPECT_STREQ(info.name, "SEM_SOCK");
    EXPECT_EQ(info.count, 0);
    vsSignalSemaphore(retaken);
}

// ---- Threads ----------------------------------------------------------------

std::atomic<uint16_t> gSeenNumber{0};
// Set by a table thread that has found its stop request, and read by the test once the thread has
// ended.
std::atomic<bool> gSawStopRequest{false};
std::atomic<int> gRuns{0};

// Waits for its stop request, as a table thread that honours it does.
unsigned stoppableThread(void*) {
    const uint16_t me = vsCurrentThread();
    gSeenNumber = me;
    ++gRuns;
    platform::WaitHandle control = vsThreadControlEvent(me);
    // The wait has a time limit, so a stop request that never comes makes the test fail and not
    // hang: the flag stays false and the thread ends by itself.
    if (control != nullptr && platform::waitForObject(control, testing_support::kDefaultWaitMs) == 0) {
        gSawStopRequest = vsThreadStopRequested(me);
    }
    vsEndThread();
    return 1; // not reached: vsEndThread ends the thread
}

// Ends without waiting for a stop request. The run counter lets a test show that a thread which
// was created but not started has not run.
unsigned endsAtOnce(void*) {
    gSeenNumber = vsCurrentThread();
    ++gRuns;
    vsEndThread();
    return 1;
}

class VsThreads : public VsSystem {
protected:
    void SetUp() override {
        // The tables come first. The shared variables are then cleared because they outlive a
        // test, and a number left by an earlier thread would end a wait too soon.
        VsSystem::SetUp();
        gSeenNumber = 0;
        gSawStopRequest = false;
        gRuns = 0;
    }
};

// That makes 26 entries for threads, numbered apart from the semaphores although the ranges meet
// at 50.
TEST_F(VsThreads, NewThreadsTakeNumbersFrom50DownTo25) {
    for (uint16_t expected = 50; expected >= 25; --expected) {
        uint16_t number = 0;
        ASSERT_EQ(vsCreateThread(&number, endsAtOnce, 12, 4096, "T"), VS_OK);
        EXPECT_EQ(number, expected);
    }
    uint16_t number = 0;
    EXPECT_EQ(vsCreateThread(&number, endsAtOnce, 12, 4096, "T"), VS_NO_FREE_ENTRY);
    EXPECT_EQ(gRuns.load(), 0); // created, never started
}

TEST_F(VsThreads, CreatedThreadKeepsItsParametersAndDoesNotRun) {
    uint16_t number = 0;
    ASSERT_EQ(vsCreateThread(&number, endsAtOnce, 12, 4096, "VSSOCKET!"), VS_OK);
    VsThreadInfo info{};
    ASSERT_TRUE(vsThreadInfo(number, &info));
    EXPECT_EQ(info.threadState, kVsThreadNotRunning);
    EXPECT_EQ(info.priority, 12);
    EXPECT_EQ(info.stackSize, 4096);
    // The handle comes with vsStartThread; creating a thread merely fills its table entry.
    EXPECT_FALSE(info.hasHandle);
    EXPECT_STREQ(info.name, "VSSOCKET!");
    EXPECT_EQ(vsDeleteThread(number), VS_OK);
    EXPECT_FALSE(vsThreadInfo(number, &info));
}

TEST_F(VsThreads, StopAsksTheThreadAndWaitsForItsEnd) {
    uint16_t number = 0;
    ASSERT_EQ(vsCreateThread(&number, stoppableThread, 0, 0, "STOPPER"), VS_OK);
    ASSERT_EQ(vsStartThread(number), VS_OK);
    // The thread has stored its own number by now, so it is known to be running before it is asked
    // to stop.
    ASSERT_TRUE(waitUntil([] { return gSeenNumber.load() != 0; }));
    EXPECT_EQ(gSeenNumber.load(), number);           // vsCurrentThread on the thread itself
    EXPECT_EQ(vsCurrentThread(), 0);                 // the test's thread is not in the table
    EXPECT_EQ(vsStartThread(number), VS_NOT_SET_UP); // has a handle already

    EXPECT_EQ(vsStopThread(number), VS_OK);
    // vsStopThread returned after the thread had ended, so the flag can be read without further
    // waiting.
    EXPECT_TRUE(gSawStopRequest.load());
    VsThreadInfo info{};
    ASSERT_TRUE(vsThreadInfo(number, &info));
    EXPECT_EQ(info.threadState, kVsThreadNotRunning);
    // Stopping closes the handle and clears the thread id but keeps the entry, which is why the
    // delete below still succeeds once.
    EXPECT_FALSE(info.hasHandle);
    EXPECT_EQ(info.threadId, 0u);
    EXPECT_EQ(vsStopThread(number), VS_NOT_SET_UP); // not running any more
    EXPECT_EQ(vsDeleteThread(number), VS_OK);
    EXPECT_EQ(vsDeleteThread(number), VS_NOT_IN_USE);
}

TEST_F(VsThreads, ThreadNumbersOutsideTheTableOrFreeAreRefused) {
    struct Case {
        uint16_t number;
        int32_t expected;
    };
    // Valid numbers run from 1 to 50. A free entry gives VS_NOT_IN_USE here, whereas a free
    // semaphore number gives VS_NOT_SET_UP.
    const Case cases[] = {{0, VS_OUT_OF_RANGE}, {51, VS_OUT_OF_RANGE}, {30, VS_NOT_IN_USE}, {50, VS_NOT_IN_USE}};
    for (const Case& c : cases) {
        EXPECT_EQ(vsStartThread(c.number), c.expected) << c.number;
        EXPECT_EQ(vsStopThread(c.number), c.expected) << c.number;
        EXPECT_EQ(vsDeleteThread(c.number), c.expected) << c.number;
        EXPECT_FALSE(vsThreadStopRequested(c.number));
        EXPECT_EQ(vsThreadControlEvent(c.number), nullptr);
    }
    uint16_t number = 0;
    // A missing result pointer or thread function is reported with the same code as a bad number.
    EXPECT_EQ(vsCreateThread(nullptr, endsAtOnce, 0, 0, "X"), VS_OUT_OF_RANGE);
    EXPECT_EQ(vsCreateThread(&number, nullptr, 0, 0, "X"), VS_OUT_OF_RANGE);
}

TEST_F(VsThreads, ExitAfterAThreadEndedOnItsOwnFreesItsEntry) {
    uint16_t number = 0;
    ASSERT_EQ(vsCreateThread(&number, endsAtOnce, 12, 4096, "SELF"), VS_OK);
    ASSERT_EQ(vsStartThread(number), VS_OK);
    VsThreadInfo info{};
    ASSERT_TRUE(waitUntil([&] { return vsThreadInfo(number, &info) && info.threadState == kVsThreadNotRunning; }));
    EXPECT_EQ(gSeenNumber.load(), number);
    // Here a thread that ended by itself differs from a stopped one: its state and id are reset,
    // but the handle remains in the entry.
    EXPECT_TRUE(info.hasHandle); // kept until delete or exit
    EXPECT_EQ(info.threadId, 0u);
    // The state decides, not the handle: there is nothing left to stop.
    EXPECT_EQ(vsStopThread(number), VS_NOT_SET_UP);

    ASSERT_EQ(vsExit(), VS_OK);
    EXPECT_EQ(platform::detachedThreadsRunning(), 0u);
    ASSERT_EQ(vsInit(), VS_OK);
    EXPECT_FALSE(vsThreadInfo(number, &info));
    uint16_t again = 0;
    ASSERT_EQ(vsCreateThread(&again, endsAtOnce, 12, 4096, "AGAIN"), VS_OK);
    // The exit emptied the entry, so the numbers start from the top again.
    EXPECT_EQ(again, 50);
}

TEST_F(VsThreads, ExitStopsARunningThread) {
    uint16_t number = 0;
    ASSERT_EQ(vsCreateThread(&number, stoppableThread, 0, 0, "RUNNING"), VS_OK);
    ASSERT_EQ(vsStartThread(number), VS_OK);
    ASSERT_TRUE(waitUntil([] { return gRuns.load() == 1; }));
    EXPECT_EQ(vsExit(), VS_OK);
    EXPECT_TRUE(gSawStopRequest.load());
    EXPECT_EQ(platform::detachedThreadsRunning(), 0u);
    ASSERT_EQ(vsInit(), VS_OK);
}

// A thread that is busy elsewhere past every wait for its end (as a worker
// held up in a callback), then goes back to its loop: it looks at its
// control event, takes a lock of the tables and ends.
std::atomic<bool> gLockTaken{false};
// The test sets this event to release the lingering thread. This handle and the lock number below
// are plain variables, because the test writes them before it starts the thread.
platform::WaitHandle gLetGo = nullptr;
uint16_t gLockNumber = 0;

unsigned lingeringThread(void*) {
    // Fetched before the exit is tried, as a worker would keep it for its loop; the failed exit
    // must not close it.
    const platform::WaitHandle control = vsThreadControlEvent(vsCurrentThread());
    ++gRuns;
    platform::waitForObject(gLetGo, testing_support::kDefaultWaitMs);
    // A wait of 0 merely looks at the event. The request was made while the thread was busy and
    // has to be still there.
    gSawStopRequest = control != nullptr && platform::waitForObject(control, 0) == 0;
    // Works only if the failed exit has kept the semaphores as well as the thread's own entry.
    if (vsWaitSemaphore(gLockNumber) == VS_OK) {
        gLockTaken = true;
        vsSignalSemaphore(gLockNumber);
    }
    vsEndThread();
    return 1;
}

// Short waits for a thread's end while it lives, so that a thread that does
// not end costs the test little time.
class ShortThreadWaits {
public:
    explicit ShortThreadWaits(uint32_t milliseconds) { vsSetThreadWaitMs(milliseconds); }
    // Restores the usual wait even when a failed ASSERT leaves the test early; otherwise the short
    // wait would carry over to later tests.
    ~ShortThreadWaits() { vsSetThreadWaitMs(kVsThreadWaitMs); }
    // A copy would restore the usual wait when it is destroyed, while the original is still in
    // use.
    ShortThreadWaits(const ShortThreadWaits&) = delete;
    ShortThreadWaits& operator=(const ShortThreadWaits&) = delete;
};

TEST_F(VsThreads, ExitKeepsWhatAThreadThatHasNotEndedStillUses) {
    // With 50 ms per wait the exit gives up soon, long before the thread's own time limit on
    // gLetGo runs out.
    ShortThreadWaits shortWaits(50);
    gLockTaken = false;
    gLetGo = platform::eventCreate(false);
    ASSERT_NE(gLetGo, nullptr);
    ASSERT_EQ(vsCreateSemaphore(&gLockNumber, 1, "LOCK"), VS_OK);
    uint16_t number = 0;
    ASSERT_EQ(vsCreateThread(&number, lingeringThread, 0, 0, "LINGER"), VS_OK);
    ASSERT_EQ(vsStartThread(number), VS_OK);
    // The run counter goes up after the thread has fetched its control event, so the exit below
    // cannot come in between.
    ASSERT_TRUE(waitUntil([] { return gRuns.load() == 1; }));

    // The thread outlives both waits: nothing it may still use is closed.
    EXPECT_EQ(vsExit(), VS_SYSTEM_FAILED);
    // A failed exit leaves the tables in use, and it can be called again later.
    EXPECT_TRUE(vsIsInitialised());
    VsThreadInfo thread{};
    EXPECT_TRUE(vsThreadInfo(number, &thread));
    EXPECT_TRUE(thread.hasHandle);
    VsSemaphoreInfo lock{};
    EXPECT_TRUE(vsSemaphoreInfo(gLockNumber, &lock));

    // Let go, it goes back to its control event and the lock.
    ASSERT_TRUE(platform::eventSet(gLetGo));
    EXPECT_TRUE(waitUntil([&] { return vsThreadInfo(number, &thread) && thread.threadState == kVsThreadNotRunning; }));
    EXPECT_TRUE(gSawStopRequest.load()) << "its control event still held the stop request";
    EXPECT_TRUE(gLockTaken.load());

    // Once it has ended, the next exit releases everything.
    EXPECT_EQ(vsExit(), VS_OK);
    EXPECT_FALSE(vsIsInitialised());
    EXPECT_EQ(platform::detachedThreadsRunning(), 0u);
    // The event can go now because the thread that waited on it has ended.
    platform::closeHandle(gLetGo);
    gLetGo = nullptr;
    // Brings the tables back up for the fixture's TearDown.
    ASSERT_EQ(vsInit(), VS_OK);
}

TEST(VsSystemSetUp, TableLockStaysOneLockWhileTheTablesGoDownAndUp) {
    std::atomic<bool> stop{false};
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> othersSections{0};
    // A section under the table lock that notices a second thread inside.
    const auto section = [&] {
        // With the tables down no lock was taken, so the section must leave without unlocking.
        if (!vsLockTables()) {
            return false;
        }
        // fetch_add gives the earlier value: 0 for a thread alone in the section, 1 if another has
        // not left yet.
        if (inside.fetch_add(1) != 0) {
            ++overlaps;
        }
        // Lets the other thread run while the lock is held, which makes an overlap more likely to
        // show.
        std::this_thread::yield();
        // Has to come before the unlock. In the other order, the next thread could enter while
        // this one was still counted and report an overlap that did not happen.
        inside.fetch_sub(1);
        vsUnlockTables();
        return true;
    };
    std::thread other([&] {
        while (!stop.load()) {
            if (section()) {
                ++othersSections;
            }
        }
    });
    // The other thread keeps trying throughout, so its attempts fall before, during and after the
    // change from one set of tables to the next.
    for (int cycle = 0; cycle < 5000; ++cycle) {
        ASSERT_EQ(vsInit(), VS_OK) << cycle;
        section();
        ASSERT_EQ(vsExit(), VS_OK) << cycle;
    }
    stop = true;
    other.join();
    EXPECT_EQ(overlaps.load(), 0);
    // Without this the test could pass with no competition for the lock at all.
    EXPECT_GT(othersSections.load(), 0) << "the other thread never found the tables set up";
    EXPECT_FALSE(vsLockTables());
}

TEST(VsSystemNotSetUp, EveryOperationRefusesOrDoesNothing) {
    // Holds only if the tests run earlier in this process have left the tables down.
    ASSERT_FALSE(vsIsInitialised());
    EXPECT_EQ(vsExit(), VS_NOT_SET_UP);
    uint16_t number = 0;
    EXPECT_EQ(vsCreateSemaphore(&number, 1, "NONE"), VS_NOT_SET_UP);
    EXPECT_EQ(vsWaitSemaphore(100), VS_NOT_SET_UP);
    vsSignalSemaphore(100);
    VsSemaphoreRef ref;
    EXPECT_EQ(vsEnsureSemaphore(ref, 1, "NONE"), VS_NOT_SET_UP);
    VsSemaphoreRef taken{7, 7};
    EXPECT_EQ(vsEnsureAndWaitSemaphore(ref, 1, "NONE", &taken), VS_NOT_SET_UP);
    // The output is cleared even when the tables are down, so a caller that signals it afterwards
    // does not use an old number.
    EXPECT_EQ(taken.number, 0);
    EXPECT_EQ(vsWaitSharedSemaphore(ref, &taken), VS_NOT_SET_UP);
    EXPECT_EQ(vsCreateThread(&number, endsAtOnce, 0, 0, "NONE"), VS_NOT_SET_UP);
    EXPECT_EQ(vsStartThread(50), VS_NOT_SET_UP);
    EXPECT_EQ(vsCurrentThread(), 0);
    EXPECT_FALSE(vsLockTables());
    vsEndThread(); // returns: this thread is not a table thread
    SUCCEED();
}

} // namespace
} // namespace Quillet::testing_support::vcom_tests
