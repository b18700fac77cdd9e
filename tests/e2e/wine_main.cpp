// The end-to-end scenario on the Windows build: kx-host.exe with
// kx_extension.dll under Wine, the console client native. Skipped (exit
// status 77) when the windows build's output or Wine is missing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/process.h"
#include "tests/e2e/host_process.h"

namespace {

constexpr int kSkipped = 77;

// One Wine server for the whole run, as tools/test-all.sh keeps one: each
// host then starts fast, and killing a host never takes the server along.
void keepWineServerAlive() {
    const char* home = std::getenv("HOME");
    const char* prefix = std::getenv("WINEPREFIX");
    const std::string prefixEntry =
        std::string("WINEPREFIX=") + (prefix != nullptr ? prefix : std::string(home ? home : "/tmp") + "/.wine-kx");
    const char* argv[] = {"wineserver", "-p", nullptr};
    const char* env[] = {prefixEntry.c_str(), nullptr};
    Quillet::platform::ChildProcess* server = Quillet::platform::processStart(argv, env, true);
    if (server != nullptr) {
        Quillet::platform::processWait(server, 10000, nullptr);
        Quillet::platform::processRelease(server);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::string why;
    if (!Quillet::testing_support::e2e_tests::windowsBuildPresent(&why)) {
        std::printf("SKIPPED: the Wine end-to-end run needs the windows build: %s\n", why.c_str());
        return kSkipped;
    }
    keepWineServerAlive();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
