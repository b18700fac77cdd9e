// The factory's registry and creation rules, in-process, with classes whose
// live instances are counted.
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <vector>
#include "module/cplugin_factory.h"

namespace Quillet::testing_support::module_tests {
namespace {

// Exercises the class registry and instance creation of CPluginFactory, and the helpers that fill
// its fixed-size records. Each CountedObject raises this counter while it lives, so a test can
// tell whether a failed creation left an object behind. The fixture registers one class that works
// and one whose creator returns null, and after each test it requires that both the factory and
// the objects are gone.
std::atomic<int> liveObjects{0};

class CountedObject final : public FUnknown {
public:
    // An interface id that only this class answers, used to tell a real interface query from one
    // for FUnknown.
    static constexpr TuidBytes iidExtra = makeTuid(0x11111111, 0x2222, 0x3333, 1, 2, 3, 4, 5, 6, 7, 8);
    CountedObject() { ++liveObjects; }
    ~CountedObject() { --liveObjects; }
    tresult queryInterface(const uint8_t* interfaceId, void** object) override {
        if (tuidEqual(interfaceId, FUnknown::iid.data()) || tuidEqual(interfaceId, iidExtra.data())) {
            addRef();
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32_t addRef() override { return static_cast<uint32_t>(++count_); }
    // The remaining count is held in a local because the member must not be read after delete
    // this.
    uint32_t release() override {
        const int remaining = --count_;
        if (remaining == 0)
            delete this;
        return static_cast<uint32_t>(remaining);
    }

private:
    // Starts at one: the creation function hands this reference to the factory.
    std::atomic<int> count_{1};
};

FUnknown* createCounted(void*) { return new CountedObject; }
FUnknown* createNothing(void*) { return nullptr; }

// The three ids differ only in their first number, so a lookup has to compare that part to tell
// them apart.
constexpr TuidBytes kCountedClass = makeTuid(0xAAAA0001, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
constexpr TuidBytes kNullClass = makeTuid(0xAAAA0002, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
constexpr TuidBytes kUnknownClass = makeTuid(0xAAAA0003, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);

ClassRecordExtended recordFor(const TuidBytes& id, const char* name) {
    ClassRecordExtended r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.classId, id.data(), 16);
    r.cardinality = 1;
    copyFixedText(r.category, "TLiveService");
    copyFixedText(r.name, name);
    return r;
}

FactoryRecord emptyFactoryRecord() {
    FactoryRecord r;
    std::memset(&r, 0, sizeof r);
    return r;
}

class FactoryRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        // A new factory carries one reference, which the fixture keeps until TearDown.
        factory = new CPluginFactory(emptyFactoryRecord());
        factory->registerClass(recordFor(kCountedClass, "Counted"), &createCounted, nullptr);
        factory->registerClass(recordFor(kNullClass, "Null"), &createNothing, nullptr);
    }
    void TearDown() override {
        // Zero shows that the test gave back each reference it took. The factory goes first, so
        // that the check below would also reveal objects outliving it.
        EXPECT_EQ(factory->release(), 0u);
        EXPECT_EQ(liveObjects.load(), 0);
    }
    CPluginFactory* factory = nullptr;
};

TEST_F(FactoryRegistry, CreationResultsAndLeftoverObjects) {
    struct Case {
        const char* what;
        const TuidBytes* classId;
        const TuidBytes* interfaceId;
        tresult result;
        bool gotObject;
    };
    // The third row is the delicate one: the object is created before the query finds that it
    // lacks the interface, so the factory has to destroy it again.
    const Case cases[] = {
        {"known class, implemented interface", &kCountedClass, &CountedObject::iidExtra, kResultOk, true},
        {"known class, FUnknown", &kCountedClass, &FUnknown::iid, kResultOk, true},
        {"known class, interface not implemented", &kCountedClass, &IPluginFactory::iid, kNoInterface, false},
        {"unregistered class", &kUnknownClass, &FUnknown::iid, kNoInterface, false},
        {"creation gives null", &kNullClass, &FUnknown::iid, kNoInterface, false},
    };
    for (const Case& c : cases) {
        // A non-null start value makes the check below fail if a refused call forgets to write
        // null.
        void* object = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(factory->createClassInstance(c.classId->data(), c.interfaceId->data(), &object), c.result) << c.what;
        EXPECT_EQ(object != nullptr, c.gotObject) << c.what;
        // Counted while the caller still holds its reference: one object after a success, none
        // after a failure.
        EXPECT_EQ(liveObjects.load(), c.gotObject ? 1 : 0) << c.what;
        if (object) {
            // The caller holds exactly one reference.
            EXPECT_EQ(static_cast<FUnknown*>(object)->release(), 0u) << c.what;
        }
        EXPECT_EQ(liveObjects.load(), 0) << c.what;
    }
}

TEST_F(FactoryRegistry, RegistryGrowsInStepsAndKeepsOrder) {
    // 2 registered already; 23 more force two growth steps of 10.
    std::vector<TuidBytes> ids;
    // The loop number goes into the id, so each class is distinct and the order can be checked.
    for (uint32_t i = 0; i < 23; ++i)
        ids.push_back(makeTuid(0xBB000000 + i, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    for (uint32_t i = 0; i < ids.size(); ++i)
        ASSERT_TRUE(factory->registerClass(recordFor(ids[i], "More"), &createCounted, nullptr));
    ASSERT_EQ(factory->classCount(), 25);
    ClassRecord first;
    ClassRecord last;
    ASSERT_EQ(factory->describeClass(0, &first), kResultOk);
    // With 25 classes the last index is 24. Comparing both ends shows that growing neither lost
    // nor moved entries.
    ASSERT_EQ(factory->describeClass(24, &last), kResultOk);
    EXPECT_EQ(std::memcmp(first.classId, kCountedClass.data(), 16), 0);
    EXPECT_EQ(std::memcmp(last.classId, ids.back().data(), 16), 0);
}

TEST(FactoryRecords, WideRecordIsWidenedByteByByteAndBounded) {
    ClassRecordExtended r;
    std::memset(&r, 0, sizeof r);
    // A name that fills the whole field: the copy keeps a terminator inside.
    std::memset(r.name, 'n', sizeof r.name);
    copyFixedText(r.vendor, "V\xE9ndor"); // 0xE9 widens to U+00E9, no decoding
    copyFixedText(r.category, "TLiveService");
    r.classFlags = 7;
    const ClassRecordWide w = deriveWideRecord(r);
    for (int i = 0; i < 63; ++i)
        ASSERT_EQ(w.name[i], u'n') << i;
    EXPECT_EQ(w.name[63], 0);
    EXPECT_EQ(w.vendor[1], char16_t{0xE9});
    EXPECT_EQ(w.vendor[6], 0);
    EXPECT_STREQ(w.category, "TLiveService");
    EXPECT_EQ(w.classFlags, 7u);
}

TEST(FactoryRecords, FixedTextCopyZeroFillsAndTruncates) {
    char field[8];
    std::memset(field, 'x', sizeof field);
    copyFixedText(field, "abc");
    const char expectShort[8] = {'a', 'b', 'c', 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(field, expectShort, 8), 0);
    copyFixedText(field, "abcdefghijk");
    const char expectLong[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 0};
    EXPECT_EQ(std::memcmp(field, expectLong, 8), 0);
    copyFixedText(field, nullptr);
    const char zero[8] = {};
    EXPECT_EQ(std::memcmp(field, zero, 8), 0);
}

} // namespace
} // namespace Quillet::testing_support::module_tests
