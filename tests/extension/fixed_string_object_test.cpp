// FixedStringObject reads back exactly as a StringObject given the same
// calls through the host-facing interfaces.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/fstring.h"
#include "extension/fixed_string_object.h"

namespace Quillet::testing_support::extension_tests {
namespace {

using Step = std::function<void(IString&)>;

// Converts char by char, which is right for ASCII only: where char is signed, a byte such as 0xE9
// would come out as 0xFFE9.
std::u16string widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Both objects start from the initial text, which may be null, and then take the steps in order.
// Steps may capture the test's local strings by reference, so a Case must not outlive them.
struct Case {
    const char* what;
    const char* initial;
    std::vector<Step> steps;
};

// The form is asked before, between and after the two reads, because a read may itself convert the
// text; a getter that switches form in only one of the objects shows up here. The wide texts are
// copied into strings since comparing the pointers would compare addresses.
void expectSameText(IString& fixed, IString& plain) {
    EXPECT_EQ(fixed.isWideText(), plain.isWideText());
    EXPECT_STREQ(fixed.getNarrowText(), plain.getNarrowText());
    EXPECT_EQ(fixed.isWideText(), plain.isWideText());
    EXPECT_EQ(std::u16string(fixed.getWideText()), std::u16string(plain.getWideText()));
    EXPECT_EQ(fixed.isWideText(), plain.isWideText());
}

TEST(FixedStringObject, ReadsBackAsAStringObject) {
    const std::string longest(FixedStringObject::kFixedCapacity, 'a');
    const std::string tooLong(FixedStringObject::kFixedCapacity + 1, 'b');
    const std::string veryLong(3000, 'c');
    const std::u16string wide = widen("Wide Mode");
    const Step stereo = [](IString& s) { s.setNarrowText("StereoMode"); };
    const Case cases[] = {
        {"the setting read", "MultiTrackMode", {stereo}},
        {"null initial text", nullptr, {}},
        {"empty text", "x", {[](IString& s) { s.setNarrowText(""); }}},
        {"null text", "x", {[](IString& s) { s.setNarrowText(nullptr); }}},
        {"text that just fits", "x", {[&](IString& s) { s.setNarrowText(longest.c_str()); }}},
        {"text one longer", "x", {[&](IString& s) { s.setNarrowText(tooLong.c_str()); }}},
        {"long then short", "x", {[&](IString& s) { s.setNarrowText(veryLong.c_str()); }, stereo}},
        {"initial text too long", tooLong.c_str(), {}},
        {"wide text", "x", {[&](IString& s) { s.setWideText(wide.c_str()); }}},
        {"wide then narrow", "x", {[&](IString& s) { s.setWideText(wide.c_str()); }, stereo}},
        {"narrow read wide, then narrow", "Mode", {[](IString& s) { s.getWideText(); }, stereo}},
        {"adopted wide buffer", "x", {[&](IString& s) {
             // The step runs once for each object, so each adopts a buffer of its own. "Wide Mode"
             // has 9 characters, which makes 10 units with the terminator.
             auto* buffer = static_cast<char16_t*>(String::allocateBuffer((wide.size() + 1) * sizeof(char16_t)));
             wide.copy(buffer, wide.size());
             // copy() writes no terminator, so it is added by hand.
             buffer[wide.size()] = u'\0';
             s.adoptBuffer(buffer, true);
         }}},
        {"adopted null", "x", {[](IString& s) { s.adoptBuffer(nullptr, false); }}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixedStringObject fixed(c.initial);
        StringObject plain(c.initial);
        // Compared before any step as well, which is all that the cases without steps check.
        expectSameText(fixed, plain);
        for (const Step& step : c.steps) {
            step(fixed);
            step(plain);
            expectSameText(fixed, plain);
        }
    }
}

TEST(FixedStringObject, HostWritesThroughIStringResult) {
    FixedStringObject setting("MultiTrackMode");
    void* part = nullptr;
    ASSERT_EQ(setting.queryInterface(IStringResult::iid.data(), &part), kResultOk);
    auto* result = static_cast<IStringResult*>(part);
    result->setText("StereoMode");
    result->release();
    // Back at 1: the reference queryInterface added is the one released above. The object is on
    // the stack, so its own first reference is not released here.
    EXPECT_EQ(setting.referenceCount(), 1);
    EXPECT_STREQ(setting.getNarrowText(), "StereoMode");
}

} // namespace
} // namespace Quillet::testing_support::extension_tests
