// Time texts in every format, both ways, directly and through the host's
// time display, formatter and format objects.
#include <gtest/gtest.h>
#include "host/time_formats.h"
#include "tests/host/host_test_support.h"

namespace Quillet::testing_support::host_tests {
namespace {

// Checks that a position in seconds and its text convert into each other for five formats. The
// first tests call formatTime and parseTime directly. The fixture tests drive the same conversion
// through objects looked up in a SimulatedHost, where a value set on the formatter comes out as
// text from the display, and text given to the display comes back as the formatter's value. The
// kExact table is shared by both routes, so they must agree on the same positions and texts.
struct TimeCase {
    int32_t format;
    double seconds;
    const char* text;
};

// Positions that each format shows exactly, so both directions round-trip.
// clang-format off
const std::vector<TimeCase> kExact{
    {kTimeFormatSeconds, 0.0, "0.000"},
    {kTimeFormatSeconds, 62.5, "62.500"},
    {kTimeFormatSeconds, -1.25, "-1.250"},
    {kTimeFormatClock, 62.5, "0:01:02.500"},
    {kTimeFormatClock, 3723.004, "1:02:03.004"},
    {kTimeFormatTimecode, 62.48, "00:01:02:12"},
    {kTimeFormatTimecode, 3600.0, "01:00:00:00"},
    {kTimeFormatBarsBeats, 0.0, "1.1.000"},
    {kTimeFormatBarsBeats, 62.5, "32.2.000"},
    {kTimeFormatBarsBeats, 0.75, "1.2.480"},
    {kTimeFormatSamples, 62.5, "3000000"},
};
// clang-format on

TEST(HostTimeFormats, ExactPositionsGoBothWays) {
    for (const TimeCase& c : kExact) {
        EXPECT_EQ(formatTime(c.seconds, c.format), c.text) << c.format << " " << c.seconds;
        // Starts at a value no row uses, so a parse that succeeds without writing its result fails
        // the comparison.
        double seconds = 99;
        ASSERT_TRUE(parseTime(c.text, c.format, &seconds)) << c.text;
        EXPECT_NEAR(seconds, c.seconds, 1e-9) << c.text;
    }
}

// Clock and timecode texts fill from the right, so "1:15" is minutes and seconds and "10" is ten
// frames, 0.4 s. Bars and beats fill from the left: "5" is the start of bar 5, four bars of 2 s
// after zero. Spaces around the text are ignored.
TEST(HostTimeFormats, ShorterTextsAreRead) {
    // clang-format off
    const std::vector<TimeCase> cases{
        {kTimeFormatClock, 12.5, "12.5"},
        {kTimeFormatClock, 75.0, "1:15"},
        {kTimeFormatTimecode, 2.2, "2:05"},
        {kTimeFormatTimecode, 0.4, "10"},
        {kTimeFormatBarsBeats, 8.0, "5"},
        {kTimeFormatBarsBeats, 9.0, " 5.3 "},
    };
    // clang-format on
    for (const TimeCase& c : cases) {
        double seconds = -5;
        ASSERT_TRUE(parseTime(c.text, c.format, &seconds)) << c.text;
        EXPECT_NEAR(seconds, c.seconds, 1e-9) << c.text;
    }
}

// Several rows sit just past a limit: minute 60, frame 25, beat 5 of a four-beat bar, tick 960 and
// bar 0. The long sample count does not fit a signed 64-bit integer, and 7 is not a format.
TEST(HostTimeFormats, TextsOfNoTimeAreRefused) {
    // clang-format off
    const std::vector<std::pair<int32_t, const char*>> cases{
        {kTimeFormatSeconds, ""},          {kTimeFormatSeconds, "abc"},     {kTimeFormatSeconds, "1:00"},
        {kTimeFormatSeconds, "1."},        {kTimeFormatClock, "0:60:00"},   {kTimeFormatClock, "1:2:3:4"},
        {kTimeFormatClock, "1.5:00"},      {kTimeFormatTimecode, "00:25"},  {kTimeFormatTimecode, "1.5"},
        {kTimeFormatBarsBeats, "0.1.000"}, {kTimeFormatBarsBeats, "1.5"},   {kTimeFormatBarsBeats, "1.1.960"},
        {kTimeFormatSamples, "12.5"},      {kTimeFormatSamples, "9999999999999999999"},
        {7, "1.000"},
    };
    // clang-format on
    for (const auto& c : cases) {
        double seconds = 42;
        EXPECT_FALSE(parseTime(c.second, c.first, &seconds)) << c.first << " \"" << c.second << "\"";
        // A refused text must leave the caller's variable as it was.
        EXPECT_EQ(seconds, 42);
    }
}

// Members are initialized in the order they are declared, and that order matters: formatter is
// queried from display, and support from format, so each source has to exist first.
struct ConversionFixture : ::testing::Test {
    SimulatedHost host{manualOptions()};
    FInterfacePtr<ITimeDisplay> display = lookup<ITimeDisplay>(host);
    FInterfacePtr<ITimeFormatter> formatter = queryAs<ITimeFormatter>(display.get());
    FInterfacePtr<ITimeFormat> format = lookup<ITimeFormat>(host);
    FInterfacePtr<ITimeFormatSupport> support = queryAs<ITimeFormatSupport>(format.get());

    std::string textOf(double seconds) {
        char16_t buffer[128] = {};
        formatter->setValue(seconds, 0);
        // A non-fatal check is used because the fatal ASSERT macros can only stand in a function
        // that returns void.
        EXPECT_EQ(display->timeText(buffer, 128), kResultOk);
        return utf16ToUtf8(buffer);
    }
};

TEST_F(ConversionFixture, TheObjectsAnswerTheirInterfaces) {
    ASSERT_TRUE(display && formatter && format && support);
    EXPECT_EQ(support->formatCount(), 5);
    EXPECT_STREQ(support->formatName(kTimeFormatTimecode), "Timecode");
    // Five formats have the indexes 0 to 4, so 5 is the first one without a name.
    EXPECT_EQ(support->formatName(5), nullptr);
    // Each lookup makes a new object.
    auto other = lookup<ITimeFormat>(host);
    EXPECT_NE(other.get(), format.get());
}

TEST_F(ConversionFixture, ConvertsBothWaysInTheAttachedFormat) {
    EXPECT_EQ(textOf(62.5), "0:01:02.500") << "the clock before any format is attached";
    for (const TimeCase& c : kExact) {
        ASSERT_EQ(format->setFormat(c.format, 0), kResultOk);
        ASSERT_EQ(formatter->attachFormat(format.get()), kResultOk);
        EXPECT_EQ(textOf(c.seconds), c.text);
        const std::u16string text = utf8ToUtf16(c.text);
        ASSERT_EQ(display->setTimeText(text.c_str()), kResultOk) << c.text;
        // Reading the value back from the formatter shows that setTimeText on the display changed
        // the state the two interfaces share.
        EXPECT_NEAR(formatter->value(), c.seconds, 1e-9) << c.text;
    }
}

TEST_F(ConversionFixture, UnreadableTextGivesMinusOne) {
    format->setFormat(kTimeFormatTimecode, 0);
    formatter->attachFormat(format.get());
    formatter->setValue(10.0, 0);
    EXPECT_EQ(display->setTimeText(u"1:2:3:4:5"), kResultFalse);
    // The 10.0 set before is replaced, so a caller can tell unreadable text from an unchanged
    // position.
    EXPECT_EQ(formatter->value(), -1.0);
    EXPECT_EQ(display->setTimeText(nullptr), kInvalidArgument);
    EXPECT_EQ(format->setFormat(9, 0), kInvalidArgument);
    // The refused format 9 leaves the earlier choice in force.
    EXPECT_EQ(format->format(), kTimeFormatTimecode);
    EXPECT_EQ(formatter->attachFormat(nullptr), kInvalidArgument);
}

TEST_F(ConversionFixture, TextIsCutToTheBuffer) {
    formatter->setValue(62.5, 0);
    char16_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // The size counts char16_t units including the terminator, so 5 leaves room for four
    // characters of "0:01:02.500".
    ASSERT_EQ(display->timeText(buffer, 5), kResultOk);
    EXPECT_EQ(std::u16string(buffer), u"0:01");
    // This is the first unit past the stated size, and its filler must survive.
    EXPECT_EQ(buffer[5], u'#');
    EXPECT_EQ(display->timeText(buffer, 0), kInvalidArgument);
    EXPECT_EQ(display->timeText(nullptr, 8), kInvalidArgument);
}

} // namespace
} // namespace Quillet::testing_support::host_tests
