// Code-page conversions: one table of cases that both backends must agree
// on, checked against the Windows functions when built for Windows.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/codepage.h"
#include "tests/platform/wine.h"

namespace Quillet::testing_support::platform_tests {

using namespace Quillet::platform;

namespace {

constexpr int32_t kWhole = -2; // the case passes the text's full size

// Cases where Wine 8 differs from Windows: it splits a surrogate pair at the
// end of a full buffer and reports success.
bool wineDiffers(const std::string& name) {
    // Matched by the case's name, so renaming the case in its table without changing it here ends
    // the skip without any message. Both parameterized tests ask this function, so a name listed
    // here applies to both tables.
    static const std::set<std::string> cases = {"Utf8PairNeedsTwoUnits"};
    // The set is consulted only under Wine; on other systems the case runs in full.
    return runningUnderWine() && cases.count(name) != 0;
}

struct ToWideCase {
    const char* name;
    uint32_t codePage;
    uint32_t flags;
    std::string source;
    int32_t sourceLength;    // -1, kWhole, or a count
    int32_t destinationSize; // 0 asks for the count
    int32_t expected;
    std::u16string output; // compared when a conversion wrote units
};

const ToWideCase kToWide[] = {
    {"CountIncludesTerminator", kCodePage1252, 0, "abc", -1, 0, 4, u""},
    {"CountOfExplicitLength", kCodePage1252, 0, "abc", 3, 0, 3, u""},
    {"TerminatedConversion", kCodePage1252, 0, "abc", -1, 4, 4, std::u16string(u"abc\0", 4)},
    {"ExplicitLengthWritesNoTerminator", kCodePage1252, 0, "abcdef", 3, 3, 3, u"abc"},
    {"DestinationOneShort", kCodePage1252, 0, "abc", -1, 3, 0, u""},
    {"EmptySourceFails", kCodePage1252, 0, "abc", 0, 8, 0, u""},
    {"UnknownCodePageFails", 12345, 0, "abc", -1, 8, 0, u""},
    {"TypographicRange", kCodePage1252, 0, "\x80\x82\x85\x8a\x99\x9c\x9f", kWhole, 16, 7,
     u"\u20ac\u201a\u2026\u0160\u2122\u0153\u0178"},
    {"UnassignedBytesAreControls", kCodePage1252, kMbErrInvalidChars, "\x81\x8d\x8f\x90\x9d", kWhole, 8, 5,
     u"\u0081\u008d\u008f\u0090\u009d"},
    {"LatinOneHalf", kCodePage1252, kMbErrInvalidChars, "\xa0\xc4\xe9\xff", kWhole, 8, 4, u"\u00a0\u00c4\u00e9\u00ff"},
    {"AnsiIs1252", kCodePageAnsi, 0, "\x80\xe9", kWhole, 8, 2, u"\u20ac\u00e9"},
    {"Utf8TwoAndThreeBytes", kCodePageUtf8, kMbErrInvalidChars, "h\xc3\xa9\xe2\x82\xac", kWhole, 8, 3,
     u"h\u00e9\u20ac"},
    {"Utf8FourBytesBecomeAPair", kCodePageUtf8, kMbErrInvalidChars, "\xf0\x9f\x8e\xb5", kWhole, 8, 2, u"\xd83c\xdfb5"},
    {"Utf8PairNeedsTwoUnits", kCodePageUtf8, 0, "\xf0\x9f\x8e\xb5", kWhole, 1, 0, u""},
    {"Utf8CountOfPair", kCodePageUtf8, 0, "a\xf0\x9f\x8e\xb5", -1, 0, 4, u""},
    {"Utf8StrayByteRejected", kCodePageUtf8, kMbErrInvalidChars,
     "a\xff"
     "b",
     -1, 0, 0, u""},
    {"Utf8LoneContinuationRejected", kCodePageUtf8, kMbErrInvalidChars, "a\x80", kWhole, 8, 0, u""},
    {"Utf8OverlongRejected", kCodePageUtf8, kMbErrInvalidChars, "\xc0\xaf", kWhole, 8, 0, u""},
    {"Utf8EncodedSurrogateRejected", kCodePageUtf8, kMbErrInvalidChars, "\xed\xa0\x80", kWhole, 8, 0, u""},
    {"Utf8AboveRangeRejected", kCodePageUtf8, kMbErrInvalidChars, "\xf4\x90\x80\x80", kWhole, 8, 0, u""},
    {"Utf8TruncatedRejected", kCodePageUtf8, kMbErrInvalidChars, "\xe2\x82", kWhole, 8, 0, u""},
    {"Utf8TruncatedBeforeTerminatorRejected", kCodePageUtf8, kMbErrInvalidChars, "\xe2\x82", -1, 0, 0, u""},
    {"Utf8StrayByteReplacedWithoutFlag", kCodePageUtf8, 0,
     "a\xff"
     "b",
     kWhole, 8, 3, u"a\ufffdb"},
};

class PlatformCodePageToWide : public testing::TestWithParam<ToWideCase> {};

TEST_P(PlatformCodePageToWide, Converts) {
    const ToWideCase& c = GetParam();
    if (wineDiffers(c.name)) {
        GTEST_SKIP() << "Wine differs from Windows here";
    }
    const int32_t length = c.sourceLength == kWhole ? static_cast<int32_t>(c.source.size()) : c.sourceLength;
    std::u16string destination(static_cast<size_t>(c.destinationSize), u'\xAAAA');
    const int32_t result = multiByteToWideChar(c.codePage, c.flags, c.source.c_str(), length,
                                               c.destinationSize > 0 ? destination.data() : nullptr, c.destinationSize);
    EXPECT_EQ(result, c.expected);
    if (result > 0 && c.destinationSize > 0) {
        EXPECT_EQ(destination.substr(0, static_cast<size_t>(result)), c.output);
    }
}

// The lambda names each test after its row. GoogleTest needs these names to be unique within the
// suite and made of letters, digits and underscores, so a new row must follow that too.
INSTANTIATE_TEST_SUITE_P(Table, PlatformCodePageToWide, testing::ValuesIn(kToWide),
                         [](const testing::TestParamInfo<ToWideCase>& param) { return param.param.name; });

struct ToNarrowCase {
    const char* name;
    uint32_t codePage;
    uint32_t flags;
    std::u16string source;
    int32_t sourceLength;
    int32_t destinationSize;
    const char* defaultChar; // null: the code page's own
    // Decides whether a pointer for the report is passed at all. That is part of the input: for
    // UTF-8 a non-null pointer alone makes the call fail, as Utf8RefusesUsedDefaultReport expects.
    bool askUsedDefault;
    int32_t expected;
    std::string output;
    // Compared only when askUsedDefault is set and the call succeeds; in other rows it is just a
    // placeholder. CountWithUnmappable has false here although both its characters are unmappable.
    bool usedDefault;
};

const char kHash[] = "#";

const ToNarrowCase kToNarrow[] = {
    {"CountIncludesTerminator", kCodePage1252, 0, u"abc", -1, 0, nullptr, false, 4, "", false},
    {"TerminatedConversion", kCodePage1252, 0, u"abc", -1, 4, nullptr, true, 4, std::string("abc\0", 4), false},
    {"DestinationOneShort", kCodePage1252, 0, u"abc", -1, 3, nullptr, false, 0, "", false},
    {"EmptySourceFails", kCodePage1252, 0, u"abc", 0, 8, nullptr, false, 0, "", false},
    {"UnknownCodePageFails", 12345, 0, u"abc", -1, 8, nullptr, false, 0, "", false},
    {"TypographicRange", kCodePage1252, 0, u"\u20ac\u201e\u2030\u017d\u2014\u02dc\u0178", kWhole, 16, nullptr, true, 7,
     "\x80\x84\x89\x8e\x97\x98\x9f", false},
    {"UnassignedBytesComeBack", kCodePage1252, 0, u"\u0081\u008d\u008f\u0090\u009d", kWhole, 8, nullptr, true, 5,
     "\x81\x8d\x8f\x90\x9d", false},
    {"UnmappableBecomesQuestionMark", kCodePage1252, 0, u"a\u4e2d\u0416b", kWhole, 8, nullptr, true, 4, "a??b", true},
    {"UnmappableBecomesGivenDefault", kCodePage1252, 0, u"\u4e2dz", kWhole, 8, kHash, true, 2, "#z", true},
    {"LoneSurrogateBecomesDefault", kCodePage1252, 0, u"\xd800x", kWhole, 8, nullptr, true, 2, "?x", true},
    {"CountWithUnmappable", kCodePage1252, 0, u"\u4e2d\u4e2d", -1, 0, nullptr, false, 3, "", false},
    {"AnsiIs1252", kCodePageAnsi, 0, u"\u20ac\u00e9", kWhole, 8, nullptr, true, 2, "\x80\xe9", false},
    {"Utf8Encodes", kCodePageUtf8, 0, u"h\u00e9\u20ac", kWhole, 16, nullptr, false, 6, "h\xc3\xa9\xe2\x82\xac", false},
    {"Utf8PairEncodesAsFourBytes", kCodePageUtf8, 0, u"\xd83c\xdfb5", kWhole, 8, nullptr, false, 4, "\xf0\x9f\x8e\xb5",
     false},
    {"Utf8CharacterWrittenWholeOrNotAtAll", kCodePageUtf8, 0, u"\u00e9", kWhole, 1, nullptr, false, 0, "", false},
    {"Utf8LoneSurrogateReplaced", kCodePageUtf8, 0, u"a\xdc00", kWhole, 8, nullptr, false, 4, "a\xef\xbf\xbd", false},
    {"Utf8LoneSurrogateRejectedWhenStrict", kCodePageUtf8, kWcErrInvalidChars, u"a\xdc00", kWhole, 8, nullptr, false, 0,
     "", false},
    {"Utf8RefusesUsedDefaultReport", kCodePageUtf8, 0, u"abc", kWhole, 8, nullptr, true, 0, "", false},
    {"Utf8RefusesDefaultCharacter", kCodePageUtf8, 0, u"abc", kWhole, 8, kHash, false, 0, "", false},
};

class PlatformCodePageToNarrow : public testing::TestWithParam<ToNarrowCase> {};

TEST_P(PlatformCodePageToNarrow, Converts) {
    const ToNarrowCase& c = GetParam();
    if (wineDiffers(c.name)) {
        GTEST_SKIP() << "Wine differs from Windows here";
    }
    const int32_t length = c.sourceLength == kWhole ? static_cast<int32_t>(c.source.size()) : c.sourceLength;
    std::string destination(static_cast<size_t>(c.destinationSize), '\xAA');
    bool usedDefault = !c.usedDefault;
    const int32_t result = wideCharToMultiByte(c.codePage, c.flags, c.source.c_str(), length,
                                               c.destinationSize > 0 ? destination.data() : nullptr, c.destinationSize,
                                               c.defaultChar, c.askUsedDefault ? &usedDefault : nullptr);
    EXPECT_EQ(result, c.expected);
    if (result > 0 && c.destinationSize > 0) {
        EXPECT_EQ(destination.substr(0, static_cast<size_t>(result)), c.output);
    }
    if (result > 0 && c.askUsedDefault) {
        EXPECT_EQ(usedDefault, c.usedDefault);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PlatformCodePageToNarrow, testing::ValuesIn(kToNarrow),
                         [](const testing::TestParamInfo<ToNarrowCase>& param) { return param.param.name; });

// The characters of 0x80 to 0x9F as Windows maps them.
const char16_t kWindows1252HighRange[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Byte i stands at index i. The string therefore begins with a zero byte, and callers must pass
// the length 256, because -1 would stop at that first byte.
std::string allBytes() {
    std::string bytes(256, '\0');
    // The counter is an int because an 8-bit one could never reach 256 and the loop would not end.
    for (int i = 0; i < 256; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<char>(i);
    }
    return bytes;
}

TEST(PlatformCodePage, AnsiCodePageIs1252) {
    // On Windows this depends on the system locale; the test runner sets one
    // whose ANSI code page is 1252, the code page of the console's text.
    EXPECT_EQ(ansiCodePage(), kCodePage1252);
}

TEST(PlatformCodePage, AllBytesRoundTripThrough1252) {
    const std::string bytes = allBytes();
    std::u16string wide(256, u'\0');
    // The strict flag is set on purpose: the five unassigned bytes must be accepted as controls,
    // not rejected as invalid.
    ASSERT_EQ(multiByteToWideChar(kCodePage1252, kMbErrInvalidChars, bytes.data(), 256, wide.data(), 256), 256);
    for (int i = 0; i < 256; ++i) {
        // Outside 0x80 to 0x9F the character has the byte's own value, so 0xE9 gives U+00E9;
        // inside, byte 0x80 reads entry 0 of the table, U+20AC.
        const char16_t expected = i >= 0x80 && i < 0xA0 ? kWindows1252HighRange[i - 0x80] : static_cast<char16_t>(i);
        EXPECT_EQ(wide[static_cast<size_t>(i)], expected) << "byte " << i;
    }
    std::string back(256, '\0');
    // Starts true so that the conversion has to clear it.
    bool usedDefault = true;
    ASSERT_EQ(wideCharToMultiByte(kCodePage1252, 0, wide.data(), 256, back.data(), 256, nullptr, &usedDefault), 256);
    EXPECT_FALSE(usedDefault);
    EXPECT_EQ(back, bytes);
}

// Every 16-bit unit outside the 256 characters of the code page becomes the
// default character. Best fit is turned off, which Windows would otherwise
// apply to look-alike characters.
TEST(PlatformCodePage, EveryOtherUnitBecomesDefault) {
    const std::string bytes = allBytes();
    std::u16string wide(256, u'\0');
    ASSERT_EQ(multiByteToWideChar(kCodePage1252, 0, bytes.data(), 256, wide.data(), 256), 256);
    const std::set<char16_t> mapped(wide.begin(), wide.end());
    // Fewer than 256 entries would mean that two bytes share a character, and the set could no
    // longer tell which units belong to the page.
    ASSERT_EQ(mapped.size(), 256u);
    int wrong = 0;
    // The counter is wider than char16_t, which would wrap from 0xFFFF to 0 and loop forever.
    for (uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
        const char16_t source = static_cast<char16_t>(unit);
        char byte = 0;
        bool usedDefault = false;
        const int32_t result =
            wideCharToMultiByte(kCodePage1252, kWcNoBestFitChars, &source, 1, &byte, 1, nullptr, &usedDefault);
        const bool inPage = mapped.count(source) != 0;
        // A unit is wrong if the report equals its membership: a member must not use the default,
        // and a non-member must. The byte is checked only for non-members, so '?' itself passes as
        // an ordinary member.
        if (result != 1 || usedDefault == inPage || (!inPage && byte != '?')) {
            // The count goes on past ten while the messages stop, so a broad failure does not
            // flood the log.
            if (++wrong <= 10) {
                ADD_FAILURE() << "unit 0x" << std::hex << unit << ": result " << result << ", byte 0x"
                              << (static_cast<unsigned>(byte) & 0xFF) << ", usedDefault " << usedDefault;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace Quillet::testing_support::platform_tests
