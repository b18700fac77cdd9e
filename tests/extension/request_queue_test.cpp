// A project-request queue on its own: all or none up to its capacity, one
// trace line per run of refusals, first in first out, the pending flag, and
// the lock that is made once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extension/request_queue.h"

namespace Quillet {
namespace {

// A step of a case: push n requests (n > 0), take one (0), or drop all (-1).
constexpr int kTake = 0;
constexpr int kDrop = -1;

struct QueueCase {
    std::string name;
    std::vector<int> steps;
    std::vector<bool> pushed; // the result of each push, in order
    std::vector<int> left;    // the requests waiting at the end, in order
    std::string printed;
};

void PrintTo(const QueueCase& c, std::ostream* out) { *out << c.name; }

class RequestQueueCases : public ::testing::TestWithParam<QueueCase> {};

TEST_P(RequestQueueCases, TakesAllOrNoneAndSaysWhenItRefuses) {
    const QueueCase& c = GetParam();
    RequestQueue<int> queue("test", 4);
    queue.createLock("test queue");
    std::vector<bool> pushed;
    int next = 1;
    ::testing::internal::CaptureStdout();
    for (int step : c.steps) {
        if (step == kDrop) {
            queue.drop();
        } else if (step == kTake) {
            int taken = 0;
            (void)queue.take(taken);
        } else {
            std::vector<int> requests;
            for (int i = 0; i < step; ++i)
                requests.push_back(next++);
            pushed.push_back(queue.push(requests.begin(), requests.end()));
        }
    }
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(pushed, c.pushed);
    EXPECT_EQ(std::vector<int>(queue.fields().requests.begin(), queue.fields().requests.end()), c.left);
    EXPECT_EQ(printed, c.printed);
}

const std::string kFull3 = "KX_Qel: 3 test requests wait; further ones are refused\n";
const std::string kFull4 = "KX_Qel: 4 test requests wait; further ones are refused\n";

INSTANTIATE_TEST_SUITE_P(
    Steps, RequestQueueCases,
    ::testing::Values(QueueCase{"UpToTheCapacity", {3, 1}, {true, true}, {1, 2, 3, 4}, ""},
                      QueueCase{"AllOrNone", {3, 2, 1}, {true, false, true}, {1, 2, 3, 6}, kFull3},
                      QueueCase{
                          "OneLinePerRunOfRefusals", {4, 1, 1, 1}, {true, false, false, false}, {1, 2, 3, 4}, kFull4},
                      QueueCase{"AnAcceptedRequestEndsTheRun",
                                {4, 1, kTake, 1, 1},
                                {true, false, true, false},
                                {2, 3, 4, 6},
                                kFull4 + kFull4},
                      QueueCase{"ADropEndsTheRun",
                                {4, 1, kDrop, 5, 2},
                                {true, false, false, true},
                                {11, 12},
                                kFull4 + "KX_Qel: 0 test requests wait; further ones are refused\n"},
                      QueueCase{"FirstInFirstOut", {2, 2, kTake, kTake, kTake}, {true, true}, {4}, ""},
                      QueueCase{"TakeFromEmpty", {kTake, 1}, {true}, {1}, ""}),
    [](const ::testing::TestParamInfo<QueueCase>& param) { return param.param.name; });

TEST(RequestQueue, ThePendingFlagIsSetByAPushAndTakenOnce) {
    RequestQueue<int> queue("test", 2);
    EXPECT_FALSE(queue.takePending());
    EXPECT_TRUE(queue.push(1));
    EXPECT_TRUE(queue.fields().pending);
    EXPECT_TRUE(queue.takePending());
    EXPECT_FALSE(queue.fields().pending);
    EXPECT_FALSE(queue.takePending());
    EXPECT_EQ(queue.waiting(), 1u) << "the requests stay when the flag is taken";
    EXPECT_TRUE(queue.push(2));
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(queue.push(3));
    (void)::testing::internal::GetCapturedStdout();
    queue.drop();
    EXPECT_FALSE(queue.fields().pending);
    EXPECT_EQ(queue.waiting(), 0u);
}

TEST(RequestQueue, TheLockIsMadeOnceAndTakenAgainByItsHolder) {
    RequestQueue<int> queue("test", 2);
    EXPECT_EQ(queue.lock(), nullptr);
    EXPECT_TRUE(queue.push(1)) << "without a lock the queue works unguarded";
    queue.createLock("first");
    FLock* const made = queue.lock();
    ASSERT_NE(made, nullptr);
    queue.createLock("second");
    EXPECT_EQ(queue.lock(), made);
    // A step that holds the lock across a host call may meet a nested push
    // or take on the same thread.
    FScopedLock held(queue.lock());
    EXPECT_TRUE(queue.push(2));
    int taken = 0;
    EXPECT_TRUE(queue.take(taken));
    EXPECT_EQ(taken, 1);
    queue.drop();
    EXPECT_EQ(queue.waiting(), 0u);
}

} // namespace
} // namespace Quillet
