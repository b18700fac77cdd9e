// Consoles that go in the middle of things: a frame cut by a reset or by an
// orderly close, and a half-close right after a key press. Each console
// goes while the module waits for it to confirm a marker-list page, so the
// next console also shows whether it inherits that wait.
#include <gtest/gtest.h>

#include "tests/faults/fault_fixture.h"

namespace Quillet::testing_support::faults_tests {
namespace {

constexpr size_t npos = std::string::npos;
// A new console's full report, marker list included, comes at once; the
// module owes nothing to the console before it.
constexpr uint32_t kFreshReportMs = 1000;
// The first page of the marker list (MarkerListWide, 04 00 0F).
const Bytes kMarkerPageHeader{0xF0, 0x7D, 0x10, 0x52, 0x26, 0x04, 0x00, 0x0F};

enum class Ending { Reset, Close, HalfClose };

struct CutCase {
    const char* testName;
    const char* name;
    Ending ending;
};

const CutCase kCutCases[] = {
    {"Reset", "a frame cut by a reset", Ending::Reset},
    {"OrderlyClose", "a frame cut by an orderly close", Ending::Close},
    {"HalfCloseAfterKeyPress", "a half-close after a key press", Ending::HalfClose},
};

void PrintTo(const CutCase& cut, std::ostream* out) { *out << cut.name; }

class CutConnection : public FaultSuite, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutConnection, TheNextConsoleIsServedAsIfNothingHadHappened) {
    const CutCase& cut = GetParam();
    ASSERT_NO_FATAL_FAILURE(startHost());

    // Linked, the marker list's first page out and not confirmed.
    RawConsole first;
    ASSERT_TRUE(first.connect(port));
    ASSERT_TRUE(first.send(helloFrame()));
    ASSERT_TRUE(first.receiveUntil(helloReplyFrame(), 0)) << context();
    ASSERT_TRUE(first.receiveUntil(kMarkerPageHeader, 0)) << context();

    size_t mark = host.lineCount();
    const Bytes press = keyPressFrame(ControlIndex::Cycle);
    if (cut.ending == Ending::HalfClose) {
        ASSERT_TRUE(first.send(press));
        first.halfClose();
        ASSERT_NE(waitHostLine("host: command \"Transport\" \"Cycle\"", mark), npos) << context();
        // The module closes its side too.
        EXPECT_TRUE(first.waitClosedByModule()) << context();
        first.close();
        ASSERT_TRUE(waitConsoleGone(mark)) << context();
        keepGoing(200);
        EXPECT_EQ(host.count("host: command", mark), 1u) << context();
    } else {
        // All of the press but its last two bytes.
        ASSERT_TRUE(first.send(Bytes(press.begin(), press.end() - 2)));
        keepGoing(100);
        if (cut.ending == Ending::Reset)
            first.reset();
        else
            first.close();
        ASSERT_TRUE(waitConsoleGone(mark)) << context();

        // A console whose first bytes would complete the cut frame: they
        // are its own, and the press is never made of them.
        mark = host.lineCount();
        RawConsole second;
        ASSERT_TRUE(second.connect(port));
        ASSERT_TRUE(second.send(Bytes(press.end() - 2, press.end()) + helloFrame()));
        EXPECT_TRUE(second.receiveUntil(helloReplyFrame(), 0))
            << (second.closedByModule() ? "closed by the module\n" : "") << context();
        keepGoing(200);
        EXPECT_EQ(effectLines(mark), 0u) << context();
        second.close();
        ASSERT_TRUE(waitConsoleGone(mark)) << context();
    }
    expectServedAgain(cut.name, kFreshReportMs);
}

INSTANTIATE_TEST_SUITE_P(Faults, CutConnection, ::testing::ValuesIn(kCutCases),
                         [](const ::testing::TestParamInfo<CutCase>& param) {
                             return std::string(param.param.testName);
                         });

} // namespace
} // namespace Quillet::testing_support::faults_tests
