// Loading a module, finding an export, and the reasons a load fails.
#include <gtest/gtest.h>

#include <string>

#include "platform/library.h"

namespace Quillet::testing_support::platform_tests {

using namespace Quillet::platform;

namespace {

using AnswerFunction = int (*)(int);

// Opens a module through the platform layer, calls one of its exports and closes it, then checks
// that failed loads and null arguments give null or false. The good path keeps the order open,
// look up, call, close, since a function pointer is only usable while its module is loaded. A
// failed open also fills the caller's error string, which may be left out.
bool endsWith(const std::string& text, const std::string& suffix) {
    // The size test comes first: for a text shorter than the suffix the subtraction would wrap.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

TEST(PlatformLibrary, OpensFindsAndCloses) {
    const std::string path = KX_TEST_MODULE_PATH;
    EXPECT_TRUE(endsWith(path, libraryFileSuffix()));
    std::string error;
    LibraryHandle library = libraryOpen(path.c_str(), &error);
    ASSERT_NE(library, nullptr) << error;
    void* symbol = librarySymbol(library, "kxPlatformTestAnswer");
    ASSERT_NE(symbol, nullptr);
    const auto answer = reinterpret_cast<AnswerFunction>(symbol);
    EXPECT_EQ(answer(1), 43);
    EXPECT_EQ(librarySymbol(library, "kxNoSuchExport"), nullptr);
    EXPECT_EQ(librarySymbol(library, nullptr), nullptr);
    EXPECT_TRUE(libraryClose(library));
}

TEST(PlatformLibrary, MissingFileFailsWithAReadableReason) {
    const std::string path = std::string("kx_no_such_module") + libraryFileSuffix();
    std::string error;
    EXPECT_EQ(libraryOpen(path.c_str(), &error), nullptr);
    EXPECT_NE(error.find("kx_no_such_module"), std::string::npos) << error;
    // The path without its suffix has 17 characters; with a three-character suffix it has 20, so
    // the message needs at least 26.
    EXPECT_GT(error.size(), path.size() + 5) << "the reason, not just the name: " << error;
    EXPECT_EQ(libraryOpen(path.c_str(), nullptr), nullptr);
}

TEST(PlatformLibrary, NullArgumentsAreRefused) {
    std::string error;
    EXPECT_EQ(libraryOpen(nullptr, &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(librarySymbol(nullptr, "kxPlatformTestAnswer"), nullptr);
    EXPECT_FALSE(libraryClose(nullptr));
}

} // namespace
} // namespace Quillet::testing_support::platform_tests
