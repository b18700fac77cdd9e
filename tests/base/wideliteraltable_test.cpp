// WideLiteralTable: one copy per literal address, values kept, lookups from
// several threads.
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include "base/fstring.h"
#include "base/wideliteraltable.h"

namespace Quillet::testing_support::base_tests {
namespace {

TEST(WideLiteralTable, SameLiteralGivesTheSamePointer) {
    // The table looks texts up by address, so the test keeps the literal in one static array and
    // passes that same array each time.
    static const char stereoOut[] = "Stereo Out";
    const char16_t* first = wideLiteral(stereoOut);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::u16string(first), u"Stereo Out");
    EXPECT_EQ(wideLiteral(stereoOut), first);
    EXPECT_EQ(WideLiteralTable::instance().wideLiteral(stereoOut), first);
}

TEST(WideLiteralTable, EqualTextAtAnotherAddressGetsItsOwnCopy) {
    // Two arrays are needed because a compiler may merge equal string literals into one address,
    // and then there would be nothing to tell apart.
    static const char a[] = "Transport";
    static const char b[] = "Transport";
    ASSERT_NE(static_cast<const void*>(a), static_cast<const void*>(b));
    const char16_t* wa = wideLiteral(a);
    const char16_t* wb = wideLiteral(b);
    EXPECT_NE(wa, wb);
    EXPECT_EQ(std::u16string(wa), std::u16string(wb));
    EXPECT_EQ(wideLiteral(nullptr), nullptr);
}

TEST(WideLiteralTable, WideCharKeepsTheValue) {
    // The values stay within 0 to 0x7F, so the expected cast does not depend on whether char is
    // signed.
    const char chars[] = {',', '.', 'A', '\x7F', '\0'};
    for (char c : chars)
        EXPECT_EQ(wideChar(c), static_cast<char16_t>(c));
    EXPECT_EQ(wideChar(','), wideChar(','));
}

TEST(WideLiteralTable, SharedEmptyTextIsTheTablesCopyOfEmpty) {
    const char16_t* empty = emptyWideText();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], u'\0');
    // These checks compare pointers, not contents: code may recognise the shared empty text by its
    // address.
    EXPECT_EQ(wideLiteral(kEmptyNarrowText), empty);
    EXPECT_EQ(String().wideText(), empty);
    // The text here is 8-bit, and wideText() on a ConstString gives the shared empty text for it,
    // not a converted "x".
    EXPECT_EQ(ConstString("x").wideText(), empty);
}

TEST(WideLiteralTable, LookupsFromSeveralThreads) {
    static const char literals[4][8] = {"one", "two", "three", "four"};
    // The full size is set before the threads start. Each thread writes its own 50 slots, so the
    // vector needs no lock and does not move: thread 2 at i = 3 writes slot 103 with literal (2 +
    // 3) % 4 = 1, "two".
    std::vector<const char16_t*> seen(4 * 50);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &seen] {
            for (int i = 0; i < 50; ++i)
                seen[static_cast<size_t>(t * 50 + i)] = wideLiteral(literals[(t + i) % 4]);
        });
    // The slots may be read once the threads that write them have ended.
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ(seen[static_cast<size_t>(t * 50 + i)], wideLiteral(literals[(t + i) % 4]));
}

} // namespace
} // namespace Quillet::testing_support::base_tests
