// String's number parsing, as a table of texts and the values they give.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "base/fstring.h"
#include "string_test_support.h"

namespace Quillet::testing_support::base_tests {
namespace {

// Each successful row expects some other number than this, so a failed parse that still wrote to
// its output would show up as a changed value.
constexpr double kUnchanged = 12345.0;

// A row keeps pointers to literals, and Text::make() builds the String inside the loop, so one
// table covers 8-bit and 16-bit storage.
struct ParseCase {
    const char* name;
    Text text;
    uint32_t offset;
    // When true, the read may move on past characters that do not begin a number: "abc3.5" gives
    // 3.5 with it and fails without it. Leading white space is skipped even when it is false.
    bool scanToEnd;
    bool ok;
    double expected; // when ok
};

TEST(StringParseDouble, ParseTable) {
    const double inf = std::numeric_limits<double>::infinity();
    const ParseCase cases[] = {
        {"comma as decimal point", N("-12,5"), 0, true, true, -12.5},
        {"16-bit with comma", W(u"-12,5 dB"), 0, true, true, -12.5},
        {"scan past letters", N("abc3.5"), 0, true, true, 3.5},
        {"no scan: letters stop it", N("abc3.5"), 0, false, false, 0},
        {"trailing text", N("3.5abc"), 0, false, true, 3.5},
        {"leading white space", N(" \t42"), 0, false, true, 42},
        {"plus sign", N("+7"), 0, true, true, 7},
        {"point first", N("-.5"), 0, true, true, -0.5},
        {"exponent", N("1e3"), 0, true, true, 1000},
        {"comma and exponent", N("1,5e2"), 0, true, true, 150},
        {"incomplete exponent", N("2e"), 0, true, true, 2},
        {"only the first comma", N("1,2,3"), 0, true, true, 1.2},
        {"second comma stays", N(",,5"), 0, true, true, 5},
        {"second comma stays, 16-bit", W(u",,5"), 0, true, true, 5},
        {"comma at offset", N("9,5"), 1, false, true, 0.5},
        {"comma before offset stays", N("1,5;7,25"), 4, true, true, 7.25},
        {"offset starts the read", N("1,5;7,25"), 3, false, false, 0},
        {"sign alone", N("-"), 0, true, false, 0},
        {"sign then space, scanning", N("- 5"), 0, true, true, 5},
        {"sign then space, no scan", N("- 5"), 0, false, false, 0},
        {"double sign, scanning", N("--5"), 0, true, true, -5},
        {"minus infinity text", W(u"-oo"), 0, true, false, 0},
        {"no digits at all", N("abc"), 0, true, false, 0},
        {"empty", N(""), 0, true, false, 0},
        {"offset at the end", N("12"), 2, true, false, 0},
        {"offset past the end", N("12"), 7, true, false, 0},
        {"infinity word", N("-inf"), 0, true, true, -inf},
        {"hexadecimal", N("0x1p3"), 0, true, true, 8},
        {"too large", N("1e400"), 0, true, true, inf},
        {"too small", N("-1e-400"), 0, true, true, -0.0},
        {"exponent beyond any integer", N("12e9999999999999999999"), 0, true, true, inf},
        {"meter text, exponent beyond any integer", W(u"-12e9999999999999999999 dB"), 0, true, true, -inf},
        {"negative exponent beyond any integer", N("0.01e-9999999999999999999"), 0, true, true, 0.0},
        {"hexadecimal, exponent beyond any integer", N("0x1.8p99999999999999999999"), 0, true, true, inf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const String s = c.text.make();
        double value = kUnchanged;
        // The comma that counts as a decimal point is the first one at or after the offset. "9,5"
        // read from offset 1 begins at ",5" and gives 0.5, while "1,5;7,25" from offset 4 gives
        // 7.25.
        EXPECT_EQ(s.parseDouble(value, c.offset, c.scanToEnd), c.ok);
        // The comparison is exact, which also works for the infinite results; -0.0 and 0.0 compare
        // equal.
        if (c.ok)
            EXPECT_EQ(value, c.expected);
        else
            EXPECT_EQ(value, kUnchanged);
    }
}

// Reading the comma as a decimal point must not leave a point behind in the caller's text,
// whichever width it is stored in.
TEST(StringParseDouble, StringKeepsItsComma) {
    String narrow("-12,5");
    double value = 0;
    ASSERT_TRUE(narrow.parseDouble(value));
    EXPECT_EQ(value, -12.5);
    // storedNarrow gives an empty text for a wide string, so this also fails if the parse
    // converted the storage.
    EXPECT_EQ(storedNarrow(narrow), "-12,5");

    String wide(u"-12,5");
    ASSERT_TRUE(wide.parseDouble(value));
    EXPECT_TRUE(wide.isWide());
    EXPECT_EQ(storedWide(wide), u"-12,5");
}

} // namespace
} // namespace Quillet::testing_support::base_tests
