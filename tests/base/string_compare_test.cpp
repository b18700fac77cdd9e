// String comparison and search, as tables of cases across widths, case modes
// and ranges.
#include <gtest/gtest.h>
#include "base/fstring.h"
#include "string_test_support.h"

namespace Quillet::testing_support::base_tests {
namespace {

// With n = -1 whole texts are compared, otherwise at most n units of each. "ab" against "abc" is
// equal for n = 2, but for n = 3 the text that ends first is the smaller.
struct CompareCase {
    Text a;
    Text b;
    int32_t n;
    CaseMode mode;
    int32_t expected;
};

TEST(StringCompare, CompareTable) {
    const CompareCase cases[] = {
        // empties and n = 0
        {N(""), N(""), -1, 0, 0},
        {N(""), N("a"), -1, 0, -1},
        {N("a"), N(""), -1, 0, 1},
        {W(u""), N(""), -1, 0, 0},
        {N("abc"), N("xyz"), 0, 0, 0},
        {N(""), N("x"), 0, 0, 0},
        // 8-bit whole texts: exactly -1 or 1
        {N("abc"), N("abc"), -1, 0, 0},
        {N("abc"), N("abz"), -1, 0, -1},
        {N("abz"), N("abc"), -1, 0, 1},
        {N("ab"), N("abc"), -1, 0, -1},
        {N("abc"), N("ab"), -1, 0, 1},
        {N("abcx"), N("abcy"), 3, 0, 0},
        {N("abcx"), N("abcy"), 4, 0, -1},
        {N("ab"), N("abc"), 2, 0, 0},
        {N("ab"), N("abc"), 3, 0, -1},
        // units compare unsigned
        {N("\xE9"), N("a"), -1, 0, 1},
        {W(u"\u00E9"), W(u"a"), -1, 0, 1},
        {W(u"\uFFFF"), W(u"\u7FFF"), -1, 0, 1},
        // case
        {N("ABC"), N("abc"), -1, kCaseSensitive, -1},
        {N("ABC"), N("abc"), -1, kCaseInsensitive, 0},
        {N("Hello"), N("hELLO"), -1, 7, 0},         // any non-zero mode folds
        {N("@"), N("`"), -1, kCaseInsensitive, -1}, // only A-Z fold
        {N("["), N("a"), -1, kCaseInsensitive, -1}, // '[' stays 0x5B
        {W(u"StereoMode"), W(u"stereomode"), -1, kCaseInsensitive, 0},
        // mixed widths
        {W(u"StereoMode"), N("StereoMode"), -1, 0, 0},
        {N("StereoMode"), W(u"StereoMode"), -1, 0, 0},
        {W(u"abc"), N("abd"), -1, 0, -1},
        {N("abd"), W(u"abc"), -1, 0, 1},
        {W(u"ABC"), N("abc"), -1, kCaseInsensitive, 0},
        {W(u"Stereo Out"), N("Stereo"), 6, 0, 0},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(::testing::Message() << "row " << i);
        const String a = c.a.make();
        const String b = c.b.make();
        EXPECT_EQ(a.compare(b, c.n, c.mode), c.expected);
    }
}

TEST(StringCompare, MixedWidthsChangeNeitherOperand) {
    String wide(u"StereoMode");
    String narrow("StereoMode");
    // The addresses are kept because a conversion in place would have to replace the buffer, even
    // if the width were restored afterwards.
    const void* wideStorage = wide.buffer();
    const void* narrowStorage = narrow.buffer();
    EXPECT_EQ(wide.compare(narrow), 0);
    EXPECT_EQ(narrow.compare(wide), 0);
    // From index 6 the wide text reads "Mode", and 'M' (0x4D) ranks below the 'S' (0x53) of
    // "StereoMode".
    EXPECT_EQ(wide.compareFrom(6, narrow), -1);
    EXPECT_TRUE(wide.isWide());
    EXPECT_FALSE(narrow.isWide());
    EXPECT_EQ(wide.buffer(), wideStorage);
    EXPECT_EQ(narrow.buffer(), narrowStorage);
}

// The index applies to a only; b is read from its start.
struct CompareFromCase {
    Text a;
    uint32_t index;
    Text b;
    int32_t n;
    int32_t expected;
};

TEST(StringCompare, CompareFromTable) {
    const CompareFromCase cases[] = {
        {N("xxStereo"), 2, N("Stereo"), -1, 0},
        {N("xxStereo"), 2, N("Stereo Out"), -1, -1},
        {N("xxStereo"), 2, N("Ster"), 4, 0},
        {N("xxStereo"), 0, N("xxStereo"), -1, 0},
        {N("xxStereo"), 8, N("o"), -1, -1},   // index at the end
        {N("xxStereo"), 100, N("o"), -1, -1}, // index past the end
        {N("xxStereo"), 7, N("o"), -1, 0},
        {N("abc"), 1, N(""), -1, 1}, // other empty
        {N(""), 0, N(""), -1, 0},
        {N(""), 0, N("a"), -1, -1},
        {N("abc"), 5, N("a"), 0, 0},    // n = 0 wins
        {W(u"-oo"), 1, N("oo"), -1, 0}, // mixed widths
        {N("-oo"), 1, W(u"OO"), -1, 1},
        {W(u"-OO"), 1, N("oo"), -1, -1},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(::testing::Message() << "row " << i);
        EXPECT_EQ(c.a.make().compareFrom(c.index, c.b.make(), c.n), c.expected);
    }
}

// One search: start is the first position tried, and end the last position at which a match may
// begin, with -1 for no limit. n is the number of pattern units used, with -1 for the whole
// pattern.
struct SearchCase {
    Text text;
    Text pattern;
    int32_t start;
    int32_t n;
    CaseMode mode;
    int32_t end;
    int32_t expected;
};

TEST(StringSearch, SearchTable) {
    const SearchCase cases[] = {
        {W(u"-oo"), N("oo"), 0, -1, 0, -1, 1}, // minus infinity
        {N("-oo"), W(u"oo"), 0, -1, 0, -1, 1},
        {N(""), N("oo"), 0, -1, 0, -1, -1},
        {W(u""), N("oo"), 0, -1, 0, -1, -1},
        {N("abc"), N(""), 0, -1, 0, -1, -1}, // empty pattern
        {N("hello world"), N("o"), 0, -1, 0, -1, 4},
        {N("hello world"), N("o"), 5, -1, 0, -1, 7},
        {N("hello world"), N("o"), -3, -1, 0, -1, 4}, // negative start is 0
        {N("hello world"), N("o"), 0, -1, 0, 3, -1},  // last position tried: 3
        {N("hello world"), N("o"), 0, -1, 0, 4, 4},
        {N("hello world"), N("o"), 5, -1, 0, 6, -1},
        {N("hello world"), N("o"), 0, -1, 0, 99, 4}, // end beyond: length - 1
        {N("hello world"), N("d"), 0, -1, 0, -1, 10},
        {N("hello world"), N("world!"), 0, -1, 0, -1, -1}, // runs off the end
        {N("abc"), N("abc"), 0, -1, 0, -1, 0},
        {N("abcabd"), N("abd"), 0, -1, 0, -1, 3},
        {N("abcabd"), N("abd"), 0, 2, 0, -1, 0},  // only "ab"
        {N("abcabd"), N("abd"), 0, 0, 0, -1, -1}, // count < 1
        {N("abcabd"), N("abd"), 0, 9, 0, -1, 3},  // n above the length: whole
        {N("Hello"), N("LL"), 0, -1, kCaseSensitive, -1, -1},
        {N("Hello"), N("LL"), 0, -1, kCaseInsensitive, -1, 2},
        {W(u"Stereo Out"), N("OUT"), 0, -1, kCaseInsensitive, -1, 7},
        {W(u"caf\u00E9"), W(u"\u00E9"), 0, -1, 0, -1, 3},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(::testing::Message() << "row " << i);
        EXPECT_EQ(c.text.make().search(c.start, c.pattern.make(), c.n, c.mode, c.end), c.expected);
        if (c.start == 0) {
            EXPECT_EQ(c.text.make().searchFirst(c.pattern.make(), c.n, c.mode, c.end), c.expected);
        }
    }
}

TEST(StringSearch, OnDefaultStringAndViews) {
    // A default string has no buffer, so this covers searching without any storage.
    EXPECT_EQ(String().searchFirst(ConstString("oo")), -1);
    EXPECT_EQ(ConstString(u"-oo").searchFirst(ConstString("oo")), 1);
    String wide(u"-oo");
    EXPECT_EQ(wide.searchFirst(ConstString("oo")), 1);
    // The narrow pattern was matched without converting the searched string.
    EXPECT_TRUE(wide.isWide());
}

} // namespace
} // namespace Quillet::testing_support::base_tests
