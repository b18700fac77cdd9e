// FInterfacePtr: releasing what it holds at scope exit (also when an exception
// passes), querying, adopting, detaching and moving.
#include <gtest/gtest.h>
#include <stdexcept>
#include "base/finterfaceptr.h"
#include "base/fobject.h"

namespace Quillet::testing_support::base_tests {
namespace {

// The int is not owned and must outlive the object, because the destructor writes to it.
class Counted : public FObject {
public:
    explicit Counted(int* destroyed) : destroyed_(destroyed) {}
    ~Counted() override { ++*destroyed_; }

private:
    int* destroyed_;
};

TEST(FInterfacePtr, EmptyHolderDoesNothing) {
    FInterfacePtr<IDependent> empty;
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.get(), nullptr);
    empty.reset();
    EXPECT_EQ(empty.detach(), nullptr);
}

TEST(FInterfacePtr, ReleasesAdoptedReferenceAtScopeExit) {
    int destroyed = 0;
    auto* object = new Counted(&destroyed);
    object->addRef();
    {
        FInterfacePtr<FUnknown> held(object);
        EXPECT_EQ(held.get(), object);
        EXPECT_EQ(object->referenceCount(), 2);
    }
    EXPECT_EQ(object->referenceCount(), 1);
    { FInterfacePtr<FUnknown> last(object); }
    EXPECT_EQ(destroyed, 1);
}

TEST(FInterfacePtr, ReleasesWhenAnExceptionPasses) {
    int destroyed = 0;
    auto* object = new Counted(&destroyed);
    try {
        FInterfacePtr<FUnknown> held(object);
        throw std::runtime_error("leave the block");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(FInterfacePtr, QueryFromFillsOnlyOnSuccess) {
    int destroyed = 0;
    auto* object = new Counted(&destroyed);
    {
        FInterfacePtr<IDependent> dependent;
        // Unlike construction from a raw pointer, a successful query adds a reference: 1 becomes
        // 2.
        EXPECT_EQ(dependent.queryFrom(object), kResultOk);
        EXPECT_EQ(dependent.get(), static_cast<IDependent*>(object));
        EXPECT_EQ(object->referenceCount(), 2);

        // A failing query empties the holder (releasing what it held) and
        // takes no reference.
        const TuidBytes unknown = makeTuid(0x01020304, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14);
        EXPECT_EQ(dependent.queryFrom(object, unknown.data()), kNoInterface);
        EXPECT_FALSE(dependent);
        EXPECT_EQ(object->referenceCount(), 1);

        EXPECT_EQ(dependent.queryFrom(nullptr), kInvalidArgument);
        EXPECT_FALSE(dependent);
    }
    // The creator's own reference was never given to the holder, so it is released by hand.
    object->release();
    EXPECT_EQ(destroyed, 1);
}

TEST(FInterfacePtr, OutParameterAdoptDetachAndMove) {
    int destroyed = 0;
    auto* object = new Counted(&destroyed);
    FInterfacePtr<FUnknown> a;
    ASSERT_EQ(object->queryInterface(FUnknown::iid.data(), a.out()), kResultOk);
    EXPECT_EQ(object->referenceCount(), 2);
    // out() on a full holder releases the old reference first.
    ASSERT_EQ(object->queryInterface(FUnknown::iid.data(), a.out()), kResultOk);
    EXPECT_EQ(object->referenceCount(), 2);

    FInterfacePtr<FUnknown> b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), object);
    EXPECT_EQ(object->referenceCount(), 2);

    FInterfacePtr<FUnknown> c;
    c = std::move(b);
    EXPECT_EQ(c.get(), object);
    EXPECT_EQ(object->referenceCount(), 2);

    FUnknown* raw = c.detach();
    EXPECT_FALSE(c);
    EXPECT_EQ(object->referenceCount(), 2);
    c.adopt(raw); // takes the detached reference back
    c.adopt(nullptr);
    EXPECT_EQ(object->referenceCount(), 1);
    object->release();
    EXPECT_EQ(destroyed, 1);
}

} // namespace
} // namespace Quillet::testing_support::base_tests
