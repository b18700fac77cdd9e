// Host names as kx-console --host takes them: addresses and names that the
// system resolves (from its hosts file: no lookup leaves the machine).
#include <gtest/gtest.h>
#include <string>
#include "platform/host_names.h"

namespace Quillet::testing_support::tools_tests {

using namespace Quillet::platform;

namespace {

TEST(HostNames, AddressesAndLocalNamesResolve) {
    const struct {
        const char* name;
        uint8_t address[4];
    } cases[] = {
        {"127.0.0.1", {127, 0, 0, 1}},
        {"10.20.30.40", {10, 20, 30, 40}},
        {"localhost", {127, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        uint8_t address[4] = {};
        std::string error;
        ASSERT_TRUE(resolveHostV4(c.name, address, &error)) << c.name << ": " << error;
        EXPECT_EQ(std::string(address, address + 4), std::string(c.address, c.address + 4)) << c.name;
    }
}

TEST(HostNames, ANameThatCannotResolveSaysWhy) {
    // A label longer than 63 characters is no valid name: the resolver
    // refuses it without asking a name server.
    for (const std::string& name : {std::string(), std::string(70, 'x') + ".invalid"}) {
        uint8_t address[4] = {1, 2, 3, 4};
        std::string error;
        EXPECT_FALSE(resolveHostV4(name, address, &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
        EXPECT_EQ(address[0], 1) << "unchanged";
    }
}

} // namespace
} // namespace Quillet::testing_support::tools_tests
