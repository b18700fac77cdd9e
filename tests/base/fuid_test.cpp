// FUID: zero and generated identifiers, the GUID byte layout and raw equality.
#include <gtest/gtest.h>
#include "base/fuid.h"

namespace Quillet::testing_support::base_tests {
namespace {

TEST(FUID, DefaultAndNullAreAllZeroAndEqual) {
    FUID byDefault;
    // The cast selects the constructor that takes a byte pointer; null gives the zero identifier
    // instead of being read.
    FUID fromNull(static_cast<const uint8_t*>(nullptr));
    EXPECT_TRUE(byDefault.isZero());
    EXPECT_TRUE(fromNull.isZero());
    EXPECT_TRUE(byDefault == fromNull);
}

TEST(FUID, GenerateGivesNewNonZeroIdentifiers) {
    FUID a, b;
    ASSERT_TRUE(a.generate());
    ASSERT_TRUE(b.generate());
    EXPECT_FALSE(a.isZero());
    EXPECT_FALSE(a == b);
    FUID copy(a);
    EXPECT_TRUE(copy == a);
}

TEST(FUID, IUnknownBytesEqualFUnknownIdentifier) {
    const uint8_t iunknown[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    FUID id(iunknown);
    EXPECT_TRUE(id.equals(FUnknown::iid.data()));
    EXPECT_TRUE(id == FUID(FUnknown::iid));
}

TEST(FUID, GuidLayoutIsLittleEndianGroupsThenBytes) {
    // The first three groups are stored lowest byte first, so 0x9ABC becomes BC 9A; the last eight
    // bytes keep their order.
    const TuidBytes t = makeTuid(0x12345678, 0x9ABC, 0xDEF0, 1, 2, 3, 4, 5, 6, 7, 8);
    const uint8_t expected[16] = {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(FUID(t).equals(expected));
}

TEST(FUID, EqualityIsRawAndNullEqualsNothing) {
    FUID zero;
    EXPECT_FALSE(zero.equals(nullptr));
    uint8_t bytes[16] = {};
    bytes[15] = 1; // differs only in the last byte
    EXPECT_FALSE(zero.equals(bytes));
    bytes[15] = 0;
    EXPECT_TRUE(zero.equals(bytes));
}

} // namespace
} // namespace Quillet::testing_support::base_tests
