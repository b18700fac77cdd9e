// StringObject as the host uses it: one call's text through IStringResult and
// IString, each interface part answering for the whole object.
#include <gtest/gtest.h>
#include <cstring>
#include "base/finterfaceptr.h"
#include "base/stringobject.h"
#include "string_test_support.h"

namespace Quillet::testing_support::base_tests {
namespace {

// What a host does with the object for one call: asks for IStringResult,
// writes the value, lets go.
tresult hostReadsSetting(FUnknown* stringObject, const char* value) {
    // The smart pointer releases its reference when the function returns, which is what brings the
    // caller's count back to where it was.
    FInterfacePtr<IStringResult> result;
    const tresult answer = result.queryFrom(stringObject);
    // When the query fails there is no interface to write through, so the answer is handed back
    // before result is used.
    if (answer != kResultOk)
        return answer;
    result->setText(value);
    return kResultOk;
}

// The object lives on the stack with the count of 1 it was built with. One release too many in the
// call would take the count to 0 and destroy an object that was not allocated with new.
TEST(StringObject, StackObjectHandedToTheHostForOneCall) {
    StringObject setting("MultiTrackMode");
    EXPECT_EQ(setting.referenceCount(), 1);
    EXPECT_FALSE(setting.isWide());
    EXPECT_EQ(storedNarrow(setting), "MultiTrackMode");
    // The object has several interface parts, so the cast says which one stands for it as
    // FUnknown.
    EXPECT_EQ(hostReadsSetting(static_cast<FObject*>(&setting), "StereoMode"), kResultOk);
    EXPECT_EQ(setting.referenceCount(), 1);
    EXPECT_EQ(setting.compare(ConstString("StereoMode")), 0);
}

TEST(StringObject, EachPartAnswersForTheWholeObject) {
    StringObject object("x");
    IStringResult* resultPart = static_cast<IStringResult*>(&object);
    IString* stringPart = static_cast<IString*>(&object);
    FUnknown* objectPart = static_cast<FObject*>(&object);

    // The checks compare plain addresses. A query that returned the right object but the address
    // of another part would fail, and a caller casting the void pointer would call through the
    // wrong part.
    void* out = nullptr;
    ASSERT_EQ(resultPart->queryInterface(IString::iid.data(), &out), kResultOk);
    EXPECT_EQ(out, stringPart);
    ASSERT_EQ(stringPart->queryInterface(IStringResult::iid.data(), &out), kResultOk);
    EXPECT_EQ(out, resultPart);
    ASSERT_EQ(stringPart->queryInterface(FUnknown::iid.data(), &out), kResultOk);
    EXPECT_EQ(out, objectPart);
    ASSERT_EQ(resultPart->queryInterface(FObject::classId().data(), &out), kResultOk);
    EXPECT_EQ(out, objectPart);
    // One reference from construction and one for each of the four successful queries above make
    // 5.
    EXPECT_EQ(object.referenceCount(), 5);

    // addRef and release through any part change the one count.
    EXPECT_EQ(resultPart->release(), 4u);
    EXPECT_EQ(stringPart->release(), 3u);
    EXPECT_EQ(objectPart->release(), 2u);
    EXPECT_EQ(stringPart->addRef(), 3u);
    // The count is 3 here; two releases leave the reference from construction, which must stay
    // because the object is a local variable.
    resultPart->release();
    resultPart->release();
    EXPECT_EQ(object.referenceCount(), 1);

    const TuidBytes unknown = makeTuid(0xABCDEF01, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
    // A non-null value is put in first, so the null found afterwards proves that a refused query
    // clears the output.
    out = &object;
    EXPECT_EQ(stringPart->queryInterface(unknown.data(), &out), kNoInterface);
    EXPECT_EQ(out, nullptr);
    // A refused query must not add a reference, since the caller gets no pointer to release.
    EXPECT_EQ(object.referenceCount(), 1);
}

TEST(StringObject, LastReleaseThroughAnInterfacePartDestroysIt) {
    // Run under the address sanitizer this also checks that the whole
    // object is freed from the right address.
    auto* object = new StringObject("heap");
    void* out = nullptr;
    ASSERT_EQ(object->queryInterface(IString::iid.data(), &out), kResultOk);
    // A cast from void pointer adjusts nothing, so it is valid because the query stored the
    // address of the IString part itself.
    auto* part = static_cast<IString*>(out);
    // The query raised the count from 1 to 2. This gives up the creator's reference, and the one
    // held by part keeps the text readable until its own release returns 0.
    object->release();
    EXPECT_STREQ(part->getNarrowText(), "heap");
    EXPECT_EQ(part->release(), 0u);
}

TEST(StringObject, TextOperationsThroughIString) {
    StringObject object;
    IString* s = &object;
    EXPECT_FALSE(s->isWideText());
    // An object without text answers with an empty string, not with null.
    EXPECT_STREQ(s->getNarrowText(), "");

    s->setWideText(u"Stereo Out");
    EXPECT_TRUE(s->isWideText());
    EXPECT_EQ(storedWide(object), u"Stereo Out");
    EXPECT_STREQ(s->getNarrowText(), "Stereo Out"); // converts in place
    EXPECT_FALSE(s->isWideText());
    // Each getter converts the stored text to its own width, so the width reported afterwards
    // follows the last getter called.
    EXPECT_EQ(std::u16string(s->getWideText()), u"Stereo Out");
    EXPECT_TRUE(s->isWideText());

    s->setNarrowText("narrow");
    EXPECT_FALSE(s->isWideText());
    EXPECT_EQ(storedNarrow(object), "narrow");
    // Null clears the text; it does not leave "narrow" in place.
    s->setNarrowText(nullptr);
    EXPECT_EQ(object.length(), 0u);

    static_cast<IStringResult*>(&object)->setText("result");
    EXPECT_EQ(storedNarrow(object), "result");
}

TEST(StringObject, AdoptBuffer) {
    StringObject object("before");
    IString* s = &object;
    // Adopting null leaves an empty string that has no buffer but still takes the requested width.
    // The getter then hands out the shared empty text, so its callers need no null check.
    s->adoptBuffer(nullptr, true);
    EXPECT_TRUE(s->isWideText());
    EXPECT_EQ(object.length(), 0u);
    EXPECT_EQ(object.buffer(), nullptr);
    EXPECT_EQ(s->getWideText(), emptyWideText());

    // Four units hold three letters and the terminating zero. The block comes from String's own
    // allocator because the object takes it over, and the test must not free it afterwards.
    auto* block = static_cast<char16_t*>(String::allocateBuffer(4 * sizeof(char16_t)));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, u"abc", 4 * sizeof(char16_t));
    s->adoptBuffer(block, true);
    // The same address shows that the block was taken over and not copied. No length was passed
    // in, so the 3 comes from the terminating zero.
    EXPECT_EQ(object.buffer(), block);
    EXPECT_EQ(object.length(), 3u);
    EXPECT_STREQ(s->getNarrowText(), "abc");
}

struct ClassNameCase {
    const char* name;
    bool includeBases;
    bool expected;
};

TEST(StringObject, ClassNames) {
    // Names are compared with their case. "FObject" matches when bases are included, while
    // "String" is refused even then, and so is a null name.
    const ClassNameCase cases[] = {
        {"StringObject", false, true}, {"StringObject", true, true}, {"FObject", false, false}, {"FObject", true, true},
        {"stringobject", true, false}, {"String", true, false},      {nullptr, true, false},
    };
    StringObject object;
    EXPECT_STREQ(object.className(), "StringObject");
    // Asking through the base type shows that the answers come from the object's real class and
    // not from the type of the reference.
    FObject& base = object;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(base.isClassOrBase(c.name, c.includeBases), c.expected);
    }
    EXPECT_TRUE(base.hasClassName("StringObject"));
    EXPECT_FALSE(base.hasClassName("FObject"));
}

} // namespace
} // namespace Quillet::testing_support::base_tests
