// String width conversion through code pages: Windows-1252 round trips,
// unmappable units, failed conversions and lengths.
#include <gtest/gtest.h>
#include "base/fstring.h"
#include "platform/codepage.h"
#include "string_test_support.h"

namespace Quillet::testing_support::base_tests {
namespace {

using platform::kCodePage1252;
using platform::kCodePageUtf8;

struct ByteUnit {
    unsigned char byte;
    char16_t unit;
};

// Western European bytes and the units they stand for.
constexpr ByteUnit kCp1252[] = {
    {0x41, u'A'},      {0x80, u'\u20AC'}, {0x8A, u'\u0160'}, {0x92, u'\u2019'}, {0x9F, u'\u0178'},
    {0xA0, u'\u00A0'}, {0xE9, u'\u00E9'}, {0xFC, u'\u00FC'}, {0xFF, u'\u00FF'},
};

TEST(StringConversion, Cp1252BytesWidenAndNarrowBack) {
    for (const auto& c : kCp1252) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        // The brackets show that the neighbours of the tested byte are kept: for 0x80 the bytes 3C
        // 80 3E must become '<', U+20AC, '>'.
        const char text[] = {'<', static_cast<char>(c.byte), '>', '\0'};
        String s(text);
        ASSERT_TRUE(s.convertToWide(kCodePage1252));
        EXPECT_TRUE(s.isWide());
        EXPECT_EQ(storedWide(s), (std::u16string{u'<', c.unit, u'>'}));
        ASSERT_TRUE(s.convertToNarrow(kCodePage1252));
        EXPECT_FALSE(s.isWide());
        EXPECT_EQ(storedNarrow(s), std::string(text));
    }
}

TEST(StringConversion, EveryCp1252ByteSurvivesTheRoundTrip) {
    std::string all;
    // Starts at 1 because a zero byte would end the text handed over by c_str(); 255 bytes go in,
    // so 255 units must come out.
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    String s(all.c_str());
    ASSERT_TRUE(s.convertToWide(kCodePage1252));
    EXPECT_EQ(s.length(), 255u);
    ASSERT_TRUE(s.convertToNarrow(kCodePage1252));
    EXPECT_EQ(storedNarrow(s), all);
}

TEST(StringConversion, UnmappableUnitBecomesDefaultCharacter) {
    String s(u"a\u4E2Db");
    // U+4E2D has no byte in code page 1252, yet the conversion reports success, so a true result
    // does not promise that the text can be converted back.
    ASSERT_TRUE(s.convertToNarrow(kCodePage1252));
    EXPECT_EQ(storedNarrow(s), "a?b");
}

TEST(StringConversion, CodePageZeroIsTheAnsiCodePage) {
    if (platform::ansiCodePage() != kCodePage1252)
        GTEST_SKIP() << "ANSI code page is " << platform::ansiCodePage();
    String s("caf\xE9 \x80");
    EXPECT_EQ(std::u16string(s.wideText()), u"caf\u00E9 \u20AC");
    String w(u"\u00E9\u4E2D");
    EXPECT_STREQ(w.narrowText(), "\xE9?");
    EXPECT_EQ(w.length(), 2u);
}

TEST(StringConversion, InvalidTextLeavesTheStringUnchanged) {
    String s("ok \xC3\x28"); // a broken UTF-8 sequence
    const void* before = s.buffer();
    EXPECT_FALSE(s.convertToWide(kCodePageUtf8));
    EXPECT_FALSE(s.isWide());
    EXPECT_EQ(s.buffer(), before);
    EXPECT_EQ(storedNarrow(s), "ok \xC3\x28");

    String unknownPage("abc");
    EXPECT_FALSE(unknownPage.convertToWide(12345));
    EXPECT_EQ(storedNarrow(unknownPage), "abc");
}

TEST(StringConversion, LengthFollowsTheConvertedText) {
    String s("\xC3\xA9t\xC3\xA9"); // two-byte sequences in UTF-8
    ASSERT_TRUE(s.convertToWide(kCodePageUtf8));
    EXPECT_EQ(storedWide(s), u"\u00E9t\u00E9");
    EXPECT_EQ(s.length(), 3u);
    ASSERT_TRUE(s.convertToNarrow(kCodePageUtf8));
    EXPECT_EQ(s.length(), 5u);
}

TEST(StringConversion, NarrowToAnotherCodePageGoesThroughWide) {
    if (platform::ansiCodePage() != kCodePage1252)
        GTEST_SKIP() << "ANSI code page is " << platform::ansiCodePage();
    String s("\xE9"); // code page 0 (1252) text
    ASSERT_TRUE(s.convertToNarrow(kCodePageUtf8));
    EXPECT_FALSE(s.isWide());
    EXPECT_EQ(storedNarrow(s), "\xC3\xA9");
    ASSERT_TRUE(s.convertToNarrow(0)); // already 8-bit: nothing to do
    EXPECT_EQ(storedNarrow(s), "\xC3\xA9");
}

TEST(StringConversion, EmptyStringsOnlyChangeWidth) {
    // An empty string has no buffer, so a conversion only flips its width; wideText still returns
    // the shared empty text and not null.
    String s;
    EXPECT_TRUE(s.convertToWide(kCodePage1252));
    EXPECT_TRUE(s.isWide());
    EXPECT_TRUE(s.convertToNarrow(kCodePage1252));
    EXPECT_FALSE(s.isWide());
    EXPECT_EQ(s.buffer(), nullptr);
    EXPECT_TRUE(s.convertToWide(kCodePage1252));
    EXPECT_TRUE(s.isWide());
    EXPECT_EQ(s.buffer(), nullptr);
    EXPECT_EQ(s.wideText(), emptyWideText());
}

TEST(StringConversion, RecalcLengthStopsAtTheFirstTerminator) {
    String s("abc\0def", 7, false);
    EXPECT_EQ(s.length(), 7u);
    s.recalcLength();
    EXPECT_EQ(s.length(), 3u);
    // Conversions read up to the terminator, so the tail is gone afterwards.
    String t("xy\0z", 4, false);
    ASSERT_TRUE(t.convertToWide(kCodePage1252));
    EXPECT_EQ(storedWide(t), u"xy");
}

} // namespace
} // namespace Quillet::testing_support::base_tests
