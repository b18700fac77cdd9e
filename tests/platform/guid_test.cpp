// Identifiers: random version-4 GUIDs, all different.
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "platform/guid.h"

namespace Quillet::testing_support::platform_tests {

using namespace Quillet::platform;

namespace {

TEST(PlatformGuid, VersionFourAndUnique) {
    std::set<std::array<uint8_t, 16>> seen;
    for (int i = 0; i < 2000; ++i) {
        std::array<uint8_t, 16> id{};
        ASSERT_TRUE(generateGuid(id.data()));
        // Data3 is little-endian, so its version nibble is byte 7's high one.
        EXPECT_EQ(id[7] >> 4, 4) << "identifier " << i;
        EXPECT_EQ(id[8] & 0xC0, 0x80) << "identifier " << i;
        EXPECT_TRUE(seen.insert(id).second) << "identifier " << i << " repeats";
    }
}

TEST(PlatformGuid, NullOutputFails) { EXPECT_FALSE(generateGuid(nullptr)); }

} // namespace
} // namespace Quillet::testing_support::platform_tests
