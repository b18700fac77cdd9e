// Loads the built module file through its exports, as a host does, and
// checks the factory it publishes byte for byte.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "module/interfaces/plugin_factory.h"
#include "platform/library.h"
#include "tools/module-report/module_report.h"

namespace Quillet::testing_support::module_tests {
namespace {

// The class identifiers as a host knows them: plain bytes.
const uint8_t kExtensionClass[16] = {0x10, 0x2E, 0x6B, 0x3F, 0xC2, 0x47, 0x8E, 0x4D,
                                     0x9A, 0x61, 0x0B, 0x7E, 0x52, 0xC4, 0x19, 0xA1};
// Differs from the extension's id only in the first and the last byte.
const uint8_t kServiceClass[16] = {0x11, 0x2E, 0x6B, 0x3F, 0xC2, 0x47, 0x8E, 0x4D,
                                   0x9A, 0x61, 0x0B, 0x7E, 0x52, 0xC4, 0x19, 0xA2};

// Clears the whole field first, so the bytes behind the text match in a memcmp and the text ends
// in zero. The text must be shorter than the field, because its length is not checked.
template <size_t N>
void putText(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    std::memcpy(field, text, std::strlen(text));
}

template <size_t N>
void putWide(char16_t (&field)[N], const char* text) {
    // memset counts bytes and each element has two, so the size is sizeof field. N would clear
    // only half of it.
    std::memset(field, 0, sizeof field);
    // Each byte becomes one unit and the loop stops at the terminator, which the clearing above
    // has already supplied. As in putText, the text must be shorter than the field.
    for (size_t i = 0; text[i]; ++i)
        field[i] = static_cast<unsigned char>(text[i]);
}

class LoadedModule : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        library = platform::libraryOpen(KX_MODULE_PATH, &error);
        ASSERT_NE(library, nullptr) << KX_MODULE_PATH << ": " << error;
        getFactory = reinterpret_cast<GetPluginFactoryFunction>(platform::librarySymbol(library, "GetPluginFactory"));
        initDll = reinterpret_cast<DllEntryFunction>(platform::librarySymbol(library, "InitDll"));
        exitDll = reinterpret_cast<DllEntryFunction>(platform::librarySymbol(library, "ExitDll"));
        ASSERT_TRUE(getFactory && initDll && exitDll);
        ASSERT_TRUE(initDll());
        factory = getFactory();
        ASSERT_NE(factory, nullptr);
        ASSERT_EQ(factory->queryInterface(IPluginFactory3::iid.data(), reinterpret_cast<void**>(&factory3)), kResultOk);
        factory3->release(); // borrowed from here on; `factory` holds the reference
    }
    void TearDown() override {
        if (factory) {
            EXPECT_EQ(factory->release(), 0u);
        }
        if (exitDll) {
            EXPECT_TRUE(exitDll());
        }
        if (library)
            platform::libraryClose(library);
    }

    platform::LibraryHandle library = nullptr;
    GetPluginFactoryFunction getFactory = nullptr;
    DllEntryFunction initDll = nullptr;
    DllEntryFunction exitDll = nullptr;
    IPluginFactory* factory = nullptr;
    // Has no reference of its own, so it is valid only as long as factory is. A test that replaces
    // the factory must query this one again.
    IPluginFactory3* factory3 = nullptr;
};

TEST_F(LoadedModule, FactoryRecordByteForByte) {
    FactoryRecord expected;
    // The comparison covers the whole record, so bytes that no field sets have to be zero on both
    // sides.
    std::memset(&expected, 0, sizeof expected);
    putText(expected.vendor, "Halvorn Corporation");
    expected.flags = 0x10;
    FactoryRecord actual;
    // The filler makes bytes that the module leaves unwritten show up as a difference.
    std::memset(&actual, 0xCC, sizeof actual);
    EXPECT_EQ(factory->describeFactory(&actual), kResultOk);
    EXPECT_EQ(std::memcmp(&actual, &expected, sizeof actual), 0);
    // A null record is accepted here, unlike in the class descriptions, which refuse it.
    EXPECT_EQ(factory->describeFactory(nullptr), kResultOk);
}

TEST_F(LoadedModule, ClassRecordsByteForByte) {
    ClassRecordExtended expected[2];
    std::memset(expected, 0, sizeof expected);
    std::memcpy(expected[0].classId, kExtensionClass, 16);
    // The largest 32-bit signed number stands for no limit; the inspector prints it as "any
    // number".
    expected[0].cardinality = 0x7FFFFFFF;
    putText(expected[0].category, "TLiveService");
    putText(expected[0].name, "Halvorn KX Extension");
    putText(expected[0].version, "1.0.0.14");
    // This class has no version, so the field stays all zero and the wide version must be empty
    // too.
    std::memcpy(expected[1].classId, kServiceClass, 16);
    expected[1].cardinality = 1;
    putText(expected[1].category, "TLiveService");
    putText(expected[1].name, "VComPlus Qel");

    ASSERT_EQ(factory->classCount(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        ClassRecord plain;
        std::memset(&plain, 0xCC, sizeof plain);
        EXPECT_EQ(factory->describeClass(i, &plain), kResultOk);
        // Only sizeof plain bytes are compared. This works because the plain record has the same
        // layout as the start of the extended one.
        EXPECT_EQ(std::memcmp(&plain, &expected[i], sizeof plain), 0) << i;

        ClassRecordExtended extended;
        std::memset(&extended, 0xCC, sizeof extended);
        EXPECT_EQ(factory3->describeClassExtended(i, &extended), kResultOk);
        EXPECT_EQ(std::memcmp(&extended, &expected[i], sizeof extended), 0) << i;

        // The expected wide record is built from the narrow one: name and version are widened,
        // while the category is still narrow text.
        ClassRecordWide wide;
        std::memset(&wide, 0, sizeof wide);
        std::memcpy(wide.classId, expected[i].classId, 16);
        wide.cardinality = expected[i].cardinality;
        putText(wide.category, "TLiveService");
        putWide(wide.name, expected[i].name);
        putWide(wide.version, expected[i].version);
        ClassRecordWide actualWide;
        std::memset(&actualWide, 0xCC, sizeof actualWide);
        EXPECT_EQ(factory3->describeClassWide(i, &actualWide), kResultOk);
        EXPECT_EQ(std::memcmp(&actualWide, &wide, sizeof wide), 0) << i;
    }
}

TEST_F(LoadedModule, DescribeRefusalsWriteNothing) {
    // Two classes have the indexes 0 and 1. The list takes the first one past the end, a negative
    // one and both ends of the 32-bit range.
    for (int32_t index : {2, -1, 0x7FFFFFFF, static_cast<int32_t>(0x80000000)}) {
        ClassRecord plain;
        ClassRecordExtended extended;
        ClassRecordWide wide;
        std::memset(&plain, 0xAB, sizeof plain);
        std::memset(&extended, 0xAB, sizeof extended);
        std::memset(&wide, 0xAB, sizeof wide);
        EXPECT_EQ(factory->describeClass(index, &plain), kInvalidArgument) << index;
        EXPECT_EQ(factory3->describeClassExtended(index, &extended), kInvalidArgument) << index;
        EXPECT_EQ(factory3->describeClassWide(index, &wide), kInvalidArgument) << index;
        // The records are read as raw bytes, so a write to any part of them, padding included,
        // would be noticed.
        const auto* p = reinterpret_cast<const uint8_t*>(&plain);
        const auto* e = reinterpret_cast<const uint8_t*>(&extended);
        const auto* w = reinterpret_cast<const uint8_t*>(&wide);
        for (size_t k = 0; k < sizeof plain; ++k)
            ASSERT_EQ(p[k], 0xAB);
        for (size_t k = 0; k < sizeof extended; ++k)
            ASSERT_EQ(e[k], 0xAB);
        for (size_t k = 0; k < sizeof wide; ++k)
            ASSERT_EQ(w[k], 0xAB);
    }
    // The index is valid here, so the null record alone causes the refusal.
    EXPECT_EQ(factory->describeClass(0, nullptr), kInvalidArgument);
    EXPECT_EQ(factory3->describeClassExtended(0, nullptr), kInvalidArgument);
    EXPECT_EQ(factory3->describeClassWide(0, nullptr), kInvalidArgument);
}

TEST_F(LoadedModule, InterfaceQueriesAndReferenceCounts) {
    // The factory answers all of its interfaces and FUnknown with itself.
    const TuidBytes* answered[] = {&FUnknown::iid, &IPluginFactory::iid, &IPluginFactory2::iid, &IPluginFactory3::iid};
    uint32_t held = 1; // our own reference
    for (const TuidBytes* id : answered) {
        void* object = nullptr;
        ASSERT_EQ(factory->queryInterface(id->data(), &object), kResultOk);
        EXPECT_EQ(object, static_cast<void*>(factory3));
        ++held; // the query added one
        EXPECT_EQ(factory->addRef(), held + 1);
        EXPECT_EQ(factory->release(), held);
    }
    for (; held > 1; --held)
        EXPECT_EQ(factory->release(), held - 1);
    EXPECT_EQ(factory->addRef(), 2u);
    EXPECT_EQ(factory->release(), 1u);

    const uint8_t other[16] = {1, 2, 3};
    void* object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->queryInterface(other, &object), kNoInterface);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory->addRef(), 2u); // unchanged by the refused query
    factory->release();
}

TEST_F(LoadedModule, SecondCallSharesTheFactoryAndANewOneFollowsTheLast) {
    IPluginFactory* again = getFactory();
    EXPECT_EQ(again, factory);
    EXPECT_EQ(again->addRef(), 3u);
    again->release();
    again->release();
    EXPECT_EQ(factory->release(), 0u);
    factory = getFactory(); // the old one is gone: a new one with both classes
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->addRef(), 2u);
    factory->release();
    EXPECT_EQ(factory->classCount(), 2);
    ASSERT_EQ(factory->queryInterface(IPluginFactory3::iid.data(), reinterpret_cast<void**>(&factory3)), kResultOk);
    factory3->release();
}

TEST_F(LoadedModule, AttachHostContextKeepsTheRegistry) {
    EXPECT_EQ(factory->classCount(), 2);
    // A null context is accepted, and both classes must still be registered afterwards.
    EXPECT_EQ(factory3->attachHostContext(nullptr), kResultOk);
    EXPECT_EQ(factory->classCount(), 2);
}

TEST_F(LoadedModule, CreateInstanceRefusals) {
    const uint8_t unknownClass[16] = {0xDE, 0xAD};
    const uint8_t unknownInterface[16] = {0xBE, 0xEF};
    struct Case {
        const uint8_t* classId;
        const uint8_t* interfaceId;
        tresult result;
    };
    // clang-format off
    const Case cases[] = {
        {unknownClass, FUnknown::iid.data(), kNoInterface},
        {kExtensionClass, unknownInterface, kNoInterface},
        {kServiceClass, unknownInterface, kNoInterface},
        {kExtensionClass, FUnknown::iid.data(), kResultOk},
        {kServiceClass, FUnknown::iid.data(), kResultOk},
    };
    // clang-format on
    for (const Case& c : cases) {
        void* object = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(factory->createClassInstance(c.classId, c.interfaceId, &object), c.result);
        if (c.result == kResultOk) {
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(static_cast<FUnknown*>(object)->release(), 0u); // only the caller's reference
        } else {
            EXPECT_EQ(object, nullptr);
        }
    }
}

TEST(Inspector, ReportsTheModule) {
    std::string report;
    ASSERT_EQ(tools::describeModule(KX_MODULE_PATH, report), 0) << report;
    for (const char* expected :
         {"vendor: \"Halvorn Corporation\"", "flags: 0x10", "classes: 2", "name: \"Halvorn KX Extension\"",
          "wide name: \"Halvorn KX Extension\"", "name: \"VComPlus Qel\"", "cardinality: any number", "cardinality: 1",
          "version: \"1.0.0.14\"", "category: \"TLiveService\"",
          "identifier: {3F6B2E10-47C2-4D8E-9A61-0B7E52C419A1}"}) {
        EXPECT_NE(report.find(expected), std::string::npos) << expected << "\n" << report;
    }
}

TEST(Inspector, ExplainsAMissingModule) {
    std::string report;
    // A failure returns 1 and puts its reason into the same string that would otherwise hold the
    // report.
    EXPECT_EQ(tools::describeModule("no-such-module-file", report), 1);
    EXPECT_NE(report.find("cannot load no-such-module-file"), std::string::npos) << report;
}

} // namespace
} // namespace Quillet::testing_support::module_tests
