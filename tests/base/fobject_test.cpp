// FObject: the identifiers it answers, reference counting (also from several
// threads), class names and the notifications it delivers.
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>
#include "base/fobject.h"

namespace Quillet::testing_support::base_tests {
namespace {

// What a Probe saw, kept outside it so that it can be read after destruction.
struct ProbeRecord {
    int destroyed = 0;
    int32_t countInDestructor = 0;
    std::vector<int32_t> notified;
};

// The record is borrowed, not owned, and must outlive the probe because the destructor writes to
// it.
class Probe : public FObject {
public:
    explicit Probe(ProbeRecord* record) : record_(record) {}
    ~Probe() override {
        ++record_->destroyed;
        // When the last release leads here, the count reads kDestroyingCount rather than 0, which
        // is what keeps the addRef and release pair below from reaching zero again.
        record_->countInDestructor = referenceCount();
        // A temporary reference taken and dropped while being destroyed must
        // not start a second destruction.
        addRef();
        release();
    }
    void changeNotified(int32_t message) override { record_->notified.push_back(message); }

private:
    ProbeRecord* record_;
};

TEST(FObject, AnswersItsThreeIdentifiersWithItselfAndOneReference) {
    FObject object;
    const uint8_t* ids[] = {FUnknown::iid.data(), IDependent::iid.data(), FObject::classId().data()};
    int32_t expectedCount = 1;
    for (const uint8_t* id : ids) {
        void* out = nullptr;
        EXPECT_EQ(object.queryInterface(id, &out), kResultOk);
        EXPECT_EQ(out, static_cast<IDependent*>(&object));
        // Each answered query adds one reference, so the count runs 2, 3, 4 over the three
        // identifiers.
        EXPECT_EQ(object.referenceCount(), ++expectedCount);
    }
    // FUnknown and IDependent are one pointer: a single chain.
    EXPECT_EQ(static_cast<void*>(static_cast<FUnknown*>(&object)), static_cast<void*>(&object));
    // Gives back the three query references and stops at 1. The first reference must stay, since
    // the last release would destroy an object that lives on the stack.
    for (int i = 1; i < expectedCount; ++i)
        object.release();
    EXPECT_EQ(object.referenceCount(), 1);
}

TEST(FObject, UnansweredIdentifierGivesNullAndNoReference) {
    FObject object;
    FUID otherLoad; // what another load of the module would have generated
    ASSERT_TRUE(otherLoad.generate());
    const TuidBytes unrelated = makeTuid(0xDEADBEEF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
    const uint8_t* ids[] = {otherLoad.data(), unrelated.data(), nullptr};
    for (const uint8_t* id : ids) {
        void* out = &object; // must be overwritten with null
        EXPECT_EQ(object.queryInterface(id, &out), kNoInterface);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(object.referenceCount(), 1);
    }
    EXPECT_EQ(object.queryInterface(FUnknown::iid.data(), nullptr), kInvalidArgument);
    EXPECT_EQ(object.referenceCount(), 1);
}

TEST(FObject, ClassIdentifierIsGeneratedAtLoad) {
    EXPECT_FALSE(FObject::classId().isZero());
    // Comparing addresses shows that each call returns the same stored identifier, not a new one.
    EXPECT_EQ(&FObject::classId(), &FObject::classId());
}

TEST(FObject, ReleaseCountsDownAndLastReleaseDestroysOnce) {
    ProbeRecord record;
    auto* probe = new Probe(&record);
    // A new object starts with one reference, so the first addRef returns 2; both calls return the
    // count after the change.
    EXPECT_EQ(probe->addRef(), 2u);
    EXPECT_EQ(probe->addRef(), 3u);
    EXPECT_EQ(probe->release(), 2u);
    EXPECT_EQ(probe->release(), 1u);
    EXPECT_EQ(record.destroyed, 0);
    EXPECT_EQ(probe->release(), 0u);
    EXPECT_EQ(record.destroyed, 1);
    EXPECT_EQ(record.countInDestructor, FObject::kDestroyingCount);
}

TEST(FObject, ConcurrentReferencesDestroyExactlyOnce) {
    ProbeRecord record;
    auto* probe = new Probe(&record);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        probe->addRef(); // each thread's own reference
        threads.emplace_back([probe] {
            for (int i = 0; i < 10000; ++i) {
                probe->addRef();
                probe->release();
            }
            probe->release();
        });
    }
    probe->release(); // the creator's reference
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(record.destroyed, 1);
}

struct ClassNameCase {
    const char* name;
    bool includeBases;
    bool expected;
};

TEST(FObject, ClassNamesMatchWholeAndCaseSensitive) {
    // The near misses "FObjec" and "FObjectX" rule out a prefix match in either direction; empty
    // and null names match nothing.
    const ClassNameCase cases[] = {
        {"FObject", false, true}, {"FObject", true, true},   {"fobject", true, false}, {"FOBJECT", false, false},
        {"FObjec", true, false},  {"FObjectX", true, false}, {"", true, false},        {nullptr, true, false},
    };
    FObject object;
    EXPECT_STREQ(object.className(), "FObject");
    for (const auto& c : cases) {
        // Streaming a null char pointer is not defined, so the null row gets a readable label.
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(object.isClassOrBase(c.name, c.includeBases), c.expected);
        EXPECT_EQ(object.hasClassName(c.name), c.expected);
    }
}

TEST(FObject, NotificationsAreDeliveredAtOnce) {
    ProbeRecord record;
    {
        Probe probe(&record);
        probe.notifyChange(7);
        probe.notifyChangeDeferred(9);
        EXPECT_EQ(record.notified, (std::vector<int32_t>{7, 9}));
        probe.update(&probe, IDependent::kChanged); // does nothing
        EXPECT_EQ(probe.referenceCount(), 1);
    }
    EXPECT_EQ(record.destroyed, 1); // a stack object is destroyed by its owner
}

} // namespace
} // namespace Quillet::testing_support::base_tests
