// Where kx-host and kx-inspect look for the module.
#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include "platform/library.h"
#include "tools/module-report/module_location.h"

namespace Quillet::testing_support::tools_tests {

using namespace Quillet::tools;

namespace {

// Checks how the module's path is chosen: an explicit option first, then the variable's value,
// then the default places derived from the program's own path. Most cases compare strings for
// paths that need not exist; the installed-layout test creates real files, because
// defaultModulePath picks its candidate by what is on disk. kFile carries the platform's library
// suffix, so the expected defaults hold on each system.
const std::string kFile = std::string("kx_extension") + platform::libraryFileSuffix();

// A bare name gets "./" because dlopen would otherwise look it up in the library search path. A
// slash or a backslash counts as a folder, and an empty name stays empty.
TEST(ModuleLocation, ABareNameIsAFileInTheCurrentFolder) {
    const struct {
        const char* given;
        const char* meant;
        // clang-format off
    } cases[] = {
        {"kx_extension.so", "./kx_extension.so"},
        {"./kx_extension.so", "./kx_extension.so"},
        {"lib/kx_extension.so", "lib/kx_extension.so"},
        {"/opt/kx/kx_extension.so", "/opt/kx/kx_extension.so"},
        {"dir\\kx_extension.dll", "dir\\kx_extension.dll"},
        {"", ""},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(modulePathAsGiven(c.given), c.meant) << c.given;
}

TEST(ModuleLocation, TheOptionBeatsTheVariableWhichBeatsTheDefault) {
    EXPECT_EQ(chooseModulePath("given.so", "/from/variable.so", "/opt/kx/bin/kx-host"), "./given.so");
    EXPECT_EQ(chooseModulePath("", "/from/variable.so", "/opt/kx/bin/kx-host"), "/from/variable.so");
    EXPECT_EQ(chooseModulePath("", "variable.so", "/opt/kx/bin/kx-host"), "./variable.so");
    // An empty variable counts the same as an unset one.
    EXPECT_EQ(chooseModulePath("", "", "/opt/kx/bin/kx-host"), defaultModulePath("/opt/kx/bin/kx-host"));
    EXPECT_EQ(chooseModulePath("", nullptr, "/opt/kx/bin/kx-host"), defaultModulePath("/opt/kx/bin/kx-host"));
}

TEST(ModuleLocation, BesideTheProgramFirstThenTheInstalledFolder) {
    const std::vector<std::string> candidates = defaultModuleCandidates("/opt/kx/bin/kx-host");
    ASSERT_FALSE(candidates.empty());
    EXPECT_EQ(candidates.front(), "/opt/kx/bin/" + kFile);
    // Builds that install the module beside the programs may have a single candidate, so the
    // second is checked only when present.
    if (candidates.size() > 1) {
        EXPECT_EQ(candidates[1].find(".."), std::string::npos) << "a plain path: " << candidates[1];
    }
    // Nothing exists there: the load is to fail naming the first place.
    EXPECT_EQ(defaultModulePath("/opt/kx/bin/kx-host"), "/opt/kx/bin/" + kFile);
    EXPECT_EQ(defaultModuleCandidates("kx-host").front(), "./" + kFile);
}

TEST(ModuleLocation, TheInstalledLayoutIsFoundFromTheProgramsFolder) {
    const std::vector<std::string> candidates = defaultModuleCandidates("/p/bin/kx-host");
    if (candidates.size() < 2)
        GTEST_SKIP() << "this build installs the module beside the programs";
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() /
                          ("kx-location-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::remove_all(root);
    const std::string program = (root / "bin" / "kx-host").string();
    const std::vector<std::string> inRoot = defaultModuleCandidates(program);
    ASSERT_EQ(inRoot.size(), 2u);
    fs::create_directories(fs::path(inRoot[1]).parent_path());
    std::ofstream(inRoot[1]) << "module";
    EXPECT_EQ(defaultModulePath(program), inRoot[1]) << "only the installed one exists";
    fs::create_directories(root / "bin");
    std::ofstream(inRoot[0]) << "module";
    EXPECT_EQ(defaultModulePath(program), inRoot[0]) << "the one beside the program comes first";
    fs::remove_all(root);
}

TEST(ModuleLocation, TheRunningProgramKnowsItsOwnFile) {
    const std::string self = platform::executablePath();
    ASSERT_FALSE(self.empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(self)) << self;
    EXPECT_NE(self.find("kx_tools_tests"), std::string::npos) << self;
}

} // namespace
} // namespace Quillet::testing_support::tools_tests
