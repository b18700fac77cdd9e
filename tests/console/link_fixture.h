// A console link to a fake module over loopback, with a clock the test
// moves by hand, so that the link's timers can be checked to the
// millisecond while frames still cross a real socket.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/console_link.h"
#include "platform/threads.h"
#include "tests/console/fake_module.h"
#include "tests/support/wait.h"

namespace Quillet::testing_support::console_tests {

using namespace Quillet::Console;

inline constexpr uint32_t kWaitMs = 3000; // upper bound for anything on loopback

class LinkFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(module.listening()); }

    // Creates the link on the manual clock; tweak may change the options.
    void makeLink(const std::function<void(LinkOptions&)>& tweak = {}) {
        LinkOptions options;
        options.port = module.port();
        options.clock = [this] { return clockMs; };
        if (tweak)
            tweak(options);
        link = std::make_unique<ConsoleLink>(options);
        link->addObserver([this](const LinkEvent& e) {
            if (e.kind == LinkEventKind::Note)
                notes.push_back(e.text);
        });
    }

    // Pumps both ends until done() or kWaitMs of real time; the manual
    // clock stands still meanwhile.
    bool pumpUntil(const std::function<bool()>& done, uint32_t timeoutMs = kWaitMs) {
        return testing_support::waitUntil(done, timeoutMs, [&] {
            module.pump(1);
            link->pump(1);
        });
    }

    // Lets frames cross for a while (for checks that nothing came).
    void settle(uint32_t realMs = 40) {
        pumpUntil([] { return false; }, realMs);
    }

    // Moves the manual clock and lets the link act on it.
    void advance(uint64_t ms) {
        clockMs += ms;
        settle(20);
    }

    // Starts the link and waits until the module has its first hello.
    bool connect() {
        link->start();
        return pumpUntil([this] { return link->isConnected() && module.hasConsole() && module.hellos >= 1; });
    }

    // Connects and answers the first hello, so the link counts as linked.
    bool connectLinked() {
        if (!connect())
            return false;
        module.sendHelloReply();
        return pumpUntil([this] { return link->linkState() == LinkState::Linked; });
    }

    FakeModule module;
    uint64_t clockMs = 100000;
    std::unique_ptr<ConsoleLink> link;
    std::vector<std::string> notes;
};

} // namespace Quillet::testing_support::console_tests
