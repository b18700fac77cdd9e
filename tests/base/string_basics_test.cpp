// String and ConstString: construction, assignment (also from its own storage),
// width conversion on reading, adopting, copying and moving.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <utility>
#include "base/fstring.h"
#include "string_test_support.h"

namespace Quillet::testing_support::base_tests {
namespace {

TEST(String, DefaultIsEmptyWideAndNarrowTextTurnsItNarrow) {
    String s;
    EXPECT_TRUE(s.isWide());
    EXPECT_EQ(s.length(), 0u);
    EXPECT_EQ(s.buffer(), nullptr);
    // Equal addresses, not just equal text: an empty string without a buffer hands out the common
    // empty text.
    EXPECT_EQ(s.wideText(), emptyWideText());
    EXPECT_TRUE(s.isWide());
    // Even with nothing to convert, asking for narrow text switches the width, and still no buffer
    // is allocated.
    EXPECT_STREQ(s.narrowText(), "");
    EXPECT_FALSE(s.isWide());
    EXPECT_EQ(s.buffer(), nullptr);
}

TEST(String, ConstructorsTakeTheSourceWidth) {
    String narrow("abc");
    EXPECT_FALSE(narrow.isWide());
    EXPECT_EQ(storedNarrow(narrow), "abc");
    String wide(u"abc");
    EXPECT_TRUE(wide.isWide());
    EXPECT_EQ(storedWide(wide), u"abc");
    // The pointer's type decides the width, even when the pointer is null.
    String nullNarrow(static_cast<const char*>(nullptr));
    EXPECT_FALSE(nullNarrow.isWide());
    EXPECT_EQ(nullNarrow.buffer(), nullptr);
    String part("abcdef", 2);
    EXPECT_EQ(storedNarrow(part), "ab");
}

struct NarrowAssignCase {
    const char* name;
    const char* text;
    int32_t n;
    bool terminated;
    bool changes;         // false: the previous 16-bit text stays
    std::string expected; // when changed: the 8-bit text (maybe with NULs)
};

TEST(String, AssignNarrowTable) {
    const NarrowAssignCase cases[] = {
        {"whole text", "hello", -1, true, true, "hello"},
        {"prefix", "hello", 3, true, true, "hel"},
        {"n beyond the text", "hello", 10, true, true, "hello"},
        {"n zero empties", "hello", 0, true, true, ""},
        {"null text empties", nullptr, -1, true, true, ""},
        {"empty text", "", -1, true, true, ""},
        {"unterminated keeps NULs", "he\0lo", 5, false, true, std::string("he\0lo", 5)},
        {"unterminated n<0 changes nothing", "hello", -1, false, false, ""},
        {"unterminated null is empty", nullptr, 4, false, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from 16-bit text makes both outcomes visible: an assignment that is carried out
        // turns the string narrow, a refused one leaves "prev".
        String s(u"prev");
        s.assign(c.text, c.n, c.terminated);
        if (!c.changes) {
            EXPECT_TRUE(s.isWide());
            EXPECT_EQ(storedWide(s), u"prev");
            continue;
        }
        EXPECT_FALSE(s.isWide());
        EXPECT_EQ(s.length(), c.expected.size());
        EXPECT_EQ(storedNarrow(s), c.expected);
        // An empty result holds no buffer at all; any other is followed by a terminator, even when
        // the source was given as unterminated.
        if (c.expected.empty())
            EXPECT_EQ(s.buffer(), nullptr);
        else
            EXPECT_EQ(static_cast<const char*>(s.buffer())[s.length()], '\0');
    }
}

TEST(String, AssignWideKeepsWidthEvenWhenEmpty) {
    String s("narrow");
    s.assign(u"Stereo Out", 6);
    EXPECT_TRUE(s.isWide());
    EXPECT_EQ(storedWide(s), u"Stereo");
    // A count of 0 empties the string and drops the buffer, but the width still follows the source
    // type.
    s.assign(u"Stereo Out", 0);
    EXPECT_TRUE(s.isWide());
    EXPECT_EQ(s.length(), 0u);
    EXPECT_EQ(s.buffer(), nullptr);
}

TEST(String, AssignOwnStorageChangesNothing) {
    String s("keep me");
    const void* before = s.buffer();
    s.assign(static_cast<const char*>(s.buffer()));
    EXPECT_EQ(s.buffer(), before);
    EXPECT_EQ(storedNarrow(s), "keep me");
    s.assign(static_cast<const char*>(s.buffer()), 2); // same address: still nothing
    EXPECT_EQ(storedNarrow(s), "keep me");
}

TEST(String, AssignFromInsideOwnStorage) {
    String s("hello world");
    // The source lies inside the buffer that is being replaced, so the text has to be copied out
    // before the old storage goes. Offset 6 in "hello world" is "world".
    s.assign(static_cast<const char*>(s.buffer()) + 6);
    EXPECT_EQ(storedNarrow(s), "world");
    String w(u"left right");
    // Offset 5 starts at "right", and the count of 3 cuts it to "rig".
    w.assign(static_cast<const char16_t*>(w.buffer()) + 5, 3);
    EXPECT_EQ(storedWide(w), u"rig");
}

TEST(ConstString, ViewsReadWithoutConverting) {
    ConstString none;
    EXPECT_EQ(none.length(), 0u);
    EXPECT_STREQ(none.narrowText(), "");
    EXPECT_EQ(none.wideText(), emptyWideText());
    EXPECT_EQ(none.buffer(), nullptr);

    const char16_t* wideSource = u"abc";
    ConstString wide(wideSource);
    EXPECT_EQ(wide.length(), 3u);
    EXPECT_STREQ(wide.narrowText(), ""); // other width: the empty text
    EXPECT_EQ(wide.wideText(), wideSource);
    EXPECT_EQ(wide.platformText(), wideSource);
    EXPECT_EQ(wide.narrowCharAt(0), '\0');
    EXPECT_EQ(wide.wideCharAt(2), u'c');
    EXPECT_EQ(wide.wideCharAt(3), u'\0');

    const char* narrowSource = "xyz";
    ConstString narrow(narrowSource);
    EXPECT_EQ(narrow.narrowText(), narrowSource);
    EXPECT_EQ(narrow.wideText(), emptyWideText());
    EXPECT_EQ(narrow.narrowCharAt(1), 'y');
    EXPECT_EQ(narrow.narrowCharAt(100), '\0');
    EXPECT_EQ(narrow.wideCharAt(0), u'\0');
}

TEST(String, ReadingTheOtherWidthConvertsForGood) {
    String s("abc");
    EXPECT_EQ(std::u16string(s.wideText()), u"abc");
    EXPECT_TRUE(s.isWide());
    // Reading a single character converts too: the string goes from wide back to narrow here, and
    // to wide again two checks later.
    EXPECT_EQ(s.narrowCharAt(1), 'b');
    EXPECT_FALSE(s.isWide());
    EXPECT_EQ(s.wideCharAt(2), u'c');
    EXPECT_TRUE(s.isWide());
    EXPECT_EQ(s.wideCharAt(3), u'\0');
    EXPECT_EQ(std::u16string(s.platformText()), u"abc");
}

TEST(String, AdoptTakesTheBufferAsItIs) {
    String s("old");
    s.adopt(nullptr, true);
    EXPECT_TRUE(s.isWide());
    EXPECT_EQ(s.length(), 0u);
    EXPECT_EQ(s.wideText(), emptyWideText());

    auto* block = static_cast<char16_t*>(String::allocateBuffer(8 * sizeof(char16_t)));
    ASSERT_NE(block, nullptr);
    const char16_t text[] = u"xy\0zzzz"; // length stops at the first terminator
    std::copy(text, text + 8, block);
    s.adopt(block, true);
    EXPECT_EQ(s.buffer(), block);
    EXPECT_EQ(s.length(), 2u);

    auto* bytes = static_cast<char*>(String::allocateBuffer(4));
    ASSERT_NE(bytes, nullptr);
    std::memcpy(bytes, "abc", 4);
    s.adopt(bytes, false);
    EXPECT_FALSE(s.isWide());
    EXPECT_EQ(storedNarrow(s), "abc");
}

TEST(String, CopyIsDeepAndMoveHandsOverStorage) {
    String original(u"text");
    String copy(original);
    EXPECT_NE(copy.buffer(), original.buffer());
    EXPECT_EQ(storedWide(copy), u"text");
    String assigned("x");
    assigned = original;
    // Assignment takes the width of the source: the target was narrow before.
    EXPECT_TRUE(assigned.isWide());
    EXPECT_EQ(storedWide(assigned), u"text");
    assigned = String();
    EXPECT_TRUE(assigned.isWide());
    EXPECT_EQ(assigned.length(), 0u);

    const void* storage = original.buffer();
    String moved(std::move(original));
    // The same address shows that a move hands over the buffer instead of copying it, and the
    // source is left without one.
    EXPECT_EQ(moved.buffer(), storage);
    EXPECT_EQ(original.buffer(), nullptr);
    String target("y");
    target = std::move(moved);
    EXPECT_EQ(target.buffer(), storage);
}

} // namespace
} // namespace Quillet::testing_support::base_tests
